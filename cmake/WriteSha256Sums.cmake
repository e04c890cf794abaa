# CPack post-build script: SHA256SUMS beside the packages, in the format
# `sha256sum -c SHA256SUMS` checks (the hash, two spaces, the file name).
# CPack runs it once per generator: the lines of packages made earlier in the
# same run stay, those of the packages just made are replaced, and those of
# files no longer there go.
set(_sums_file "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS")
set(_names "")
foreach(_file IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(_name "${_file}" NAME)
  list(APPEND _names "${_name}")
endforeach()
set(_sums "")
if(EXISTS "${_sums_file}")
  file(STRINGS "${_sums_file}" _lines)
  foreach(_line IN LISTS _lines)
    string(REGEX REPLACE "^[0-9a-f]+  " "" _name "${_line}")
    if(NOT _name IN_LIST _names AND EXISTS "${CPACK_PACKAGE_DIRECTORY}/${_name}")
      string(APPEND _sums "${_line}\n")
    endif()
  endforeach()
endif()
foreach(_file IN LISTS CPACK_PACKAGE_FILES)
  file(SHA256 "${_file}" _hash)
  get_filename_component(_name "${_file}" NAME)
  string(APPEND _sums "${_hash}  ${_name}\n")
endforeach()
file(WRITE "${_sums_file}" "${_sums}")
