# The Windows SDK zip, CorvantisSDK-<version>-win64.zip: one top folder of the
# same name holding bin/, lib/ (both import libraries, the CMake package),
# include/hlx/, bindings/ and the docs. The kit is not in it: only the
# components listed here are packed, whatever else has install rules.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME "CorvantisSDK-${PROJECT_VERSION}-win64")
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_ARCHIVE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}")
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
# Unspecified: install rules that name no component (the library's own, so far).
set(CPACK_COMPONENTS_ALL runtime development bindings docs Unspecified)
# The DLL's DWARF debug information serves no Windows debugger: a release
# DLL without it is an eighth of the size.
set(CPACK_STRIP_FILES ON)
