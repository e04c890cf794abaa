# Compile options shared by every target of the project.
add_library(hlx_warnings INTERFACE)
if(MSVC)
  target_compile_options(hlx_warnings INTERFACE /W4 /permissive-)
else()
  target_compile_options(hlx_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                                -Wno-sign-conversion)
endif()
