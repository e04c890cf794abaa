# Read by CPack once per generator. The archives group the components (the
# SDK in one tree, the service in another; bin/, lib/, include/ at the top,
# like the Windows zip); Debian splits them into the library, its
# development files and the service.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL runtime development service)
  set(CPACK_COMPONENTS_GROUPING IGNORE)
  # Each component's description starts with its own summary line.
  unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
  set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/DebianPackageFiles.cmake")
endif()
