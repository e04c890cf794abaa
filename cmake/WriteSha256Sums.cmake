# CPack post-build script: SHA256SUMS beside the packages, in the format
# `sha256sum -c SHA256SUMS` checks (the hash, two spaces, the file name).
set(_sums "")
foreach(_file IN LISTS CPACK_PACKAGE_FILES)
  file(SHA256 "${_file}" _hash)
  get_filename_component(_name "${_file}" NAME)
  string(APPEND _sums "${_hash}  ${_name}\n")
endforeach()
file(WRITE "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS" "${_sums}")
