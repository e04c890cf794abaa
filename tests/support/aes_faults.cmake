# hlx_aes_faults: the fault-injecting AES backend, and hlx_platform_aes_faults:
# the real platform layer with that backend in place of hlx_aes.
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/faulty_backend.cmake")
hlx_add_faulty_backend(hlx_aes_faults REPLACES hlx_aes SOURCE "${CMAKE_CURRENT_LIST_DIR}/aes_faults.cpp")
