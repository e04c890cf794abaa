# hlx_add_faulty_backend(<target> REPLACES <backend> SOURCE <file> [WRAPS_REAL])
# Builds <target> from <file> and hlx_platform_<name>: the real platform layer
# with <target> in place of <backend> (hlx_aes_faults gives
# hlx_platform_aes_faults). With WRAPS_REAL, <file> includes the real
# backend's source, named by the macro HLX_REAL_BACKEND, and renames the one
# operation it stands in for, so that everything else stays the real thing.
include_guard(GLOBAL)

function(hlx_add_faulty_backend target)
  cmake_parse_arguments(F "WRAPS_REAL" "REPLACES;SOURCE" "" ${ARGN})
  add_library(${target} STATIC "${F_SOURCE}")
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${target} PRIVATE hlx_backend_base)
  if(F_WRAPS_REAL)
    get_target_property(_sources ${F_REPLACES} SOURCES)
    get_target_property(_dir ${F_REPLACES} SOURCE_DIR)
    get_target_property(_libraries ${F_REPLACES} LINK_LIBRARIES)
    list(GET _sources 0 _real)
    target_compile_definitions(${target} PRIVATE "HLX_REAL_BACKEND=\"${_dir}/${_real}\"")
    target_link_libraries(${target} PRIVATE ${_libraries})
  endif()

  get_target_property(_backends hlx_platform INTERFACE_LINK_LIBRARIES)
  list(TRANSFORM _backends REPLACE "^${F_REPLACES}$" ${target})
  string(REGEX REPLACE "^hlx_" "hlx_platform_" _platform ${target})
  add_library(${_platform} INTERFACE)
  target_link_libraries(${_platform} INTERFACE ${_backends})
endfunction()
