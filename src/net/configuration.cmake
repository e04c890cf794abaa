target_sources(hlx_portable PRIVATE configuration.cpp)

# File backend: CreateDirectoryA and CRT text streams on Windows, POSIX
# elsewhere.
if(WIN32)
  add_library(hlx_files STATIC config_files_win.cpp)
  target_link_libraries(hlx_files PUBLIC advapi32)
else()
  add_library(hlx_files STATIC config_files_posix.cpp)
endif()
target_link_libraries(hlx_files PRIVATE hlx_backend_base)
target_link_libraries(hlx_platform INTERFACE hlx_files)
