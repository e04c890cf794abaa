# hlx_aes_faults: the fault-injecting AES backend, and hlx_platform_aes_faults:
# the real platform layer with that backend in place of hlx_aes.
include_guard(GLOBAL)

add_library(hlx_aes_faults STATIC "${CMAKE_CURRENT_LIST_DIR}/aes_faults.cpp")
target_include_directories(hlx_aes_faults PUBLIC "${PROJECT_SOURCE_DIR}/tests")
target_link_libraries(hlx_aes_faults PRIVATE hlx_backend_base)

get_target_property(_hlx_backends hlx_platform INTERFACE_LINK_LIBRARIES)
list(TRANSFORM _hlx_backends REPLACE "^hlx_aes$" hlx_aes_faults)
add_library(hlx_platform_aes_faults INTERFACE)
target_link_libraries(hlx_platform_aes_faults INTERFACE ${_hlx_backends})
