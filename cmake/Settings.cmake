# Build settings: the values the library has built in. Each reaches the code
# only through the generated header hlx_build_settings.h.

set(HLX_PAYLOAD_KEY_HEX "8E21D4A07B5C49F3A6D02E9B1F47C3A8" CACHE STRING
    "Payload cipher key: 32 hexadecimal digits (AES-128)")
set(HLX_PAYLOAD_IV_HEX "3a5f0c7e91d24b68a0e4f1c2d9b87e15" CACHE STRING
    "Payload cipher initialisation vector: 32 hexadecimal digits")
set(HLX_DEFAULT_SHOT_SERVER "localhost" CACHE STRING
    "Shot service host used when the configuration file names none")
if(WIN32)
  set(_hlx_default_config_dir "C:\\ProgramData\\Corvantis\\")
else()
  set(_hlx_default_config_dir "/var/lib/corvantis/")
endif()
set(HLX_CONFIG_DIR "${_hlx_default_config_dir}" CACHE STRING
    "Folder of CorvantisSDK.xml, ending with a path separator")
set(HLX_SDK_VALIDATION_TOKEN "" CACHE STRING
    "Service token sent with every shot (never printed)")
mark_as_advanced(HLX_SDK_VALIDATION_TOKEN)

foreach(_var HLX_PAYLOAD_KEY_HEX HLX_PAYLOAD_IV_HEX)
  if(NOT "${${_var}}" MATCHES "^[0-9A-Fa-f]+$")
    message(FATAL_ERROR "${_var} must be 32 hexadecimal digits, got '${${_var}}'")
  endif()
  string(LENGTH "${${_var}}" _len)
  if(NOT _len EQUAL 32)
    message(FATAL_ERROR "${_var} must be 32 hexadecimal digits, got ${_len} characters")
  endif()
endforeach()
if("${HLX_DEFAULT_SHOT_SERVER}" STREQUAL "")
  message(FATAL_ERROR "HLX_DEFAULT_SHOT_SERVER must not be empty")
endif()
if("${HLX_CONFIG_DIR}" STREQUAL "")
  message(FATAL_ERROR "HLX_CONFIG_DIR must not be empty")
endif()

# Turns a value into the body of a C string literal.
function(hlx_c_literal out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

hlx_c_literal(HLX_PAYLOAD_KEY_HEX_C "${HLX_PAYLOAD_KEY_HEX}")
hlx_c_literal(HLX_PAYLOAD_IV_HEX_C "${HLX_PAYLOAD_IV_HEX}")
hlx_c_literal(HLX_DEFAULT_SHOT_SERVER_C "${HLX_DEFAULT_SHOT_SERVER}")
hlx_c_literal(HLX_CONFIG_DIR_C "${HLX_CONFIG_DIR}")
hlx_c_literal(HLX_SDK_VALIDATION_TOKEN_C "${HLX_SDK_VALIDATION_TOKEN}")

set(HLX_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/hlx_build_settings.h.in"
               "${HLX_GENERATED_DIR}/hlx_build_settings.h" @ONLY)
