# cmake --install lays out bin/ (the DLL), lib/ (import library or .so),
# include/hlx/ and a CMake package, so that a host project can write
#   find_package(CorvantisSDK REQUIRED)
#   target_link_libraries(host PRIVATE CorvantisSDK::CorvantisSDK)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

target_include_directories(CorvantisSDK INTERFACE "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>")
# Components: runtime is what a host ships (the DLL, or the .so with its
# soname link); development is what it builds with (the unversioned .so link,
# import libraries, headers, the CMake package and pkg-config file).
install(TARGETS CorvantisSDK EXPORT CorvantisSDKTargets
        RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT runtime
        LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT runtime
                NAMELINK_COMPONENT development
        ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT development)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/include/hlx" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}"
        COMPONENT development)
# The import library for MSVC hosts (MinGW build), beside libCorvantisSDK.dll.a.
get_target_property(_msvc_implib CorvantisSDK HLX_MSVC_IMPORT_LIBRARY)
if(_msvc_implib)
  install(FILES "${_msvc_implib}" DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT development)
endif()

set(_package_dir "${CMAKE_INSTALL_LIBDIR}/cmake/CorvantisSDK")
install(EXPORT CorvantisSDKTargets NAMESPACE CorvantisSDK:: DESTINATION "${_package_dir}"
        COMPONENT development)
configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/CorvantisSDKConfig.cmake.in"
                              "${PROJECT_BINARY_DIR}/CorvantisSDKConfig.cmake"
                              INSTALL_DESTINATION "${_package_dir}"
                              PATH_VARS CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file("${PROJECT_BINARY_DIR}/CorvantisSDKConfigVersion.cmake"
                                  COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/CorvantisSDKConfig.cmake"
              "${PROJECT_BINARY_DIR}/CorvantisSDKConfigVersion.cmake"
        DESTINATION "${_package_dir}" COMPONENT development)

# pkg-config, for Linux hosts that do not build with CMake.
if(NOT WIN32)
  set(_pc_dir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
  file(RELATIVE_PATH HLX_PC_TO_PREFIX "/prefix/${_pc_dir}" "/prefix")
  configure_file("${CMAKE_CURRENT_LIST_DIR}/corvantis-sdk.pc.in"
                 "${PROJECT_BINARY_DIR}/corvantis-sdk.pc" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/corvantis-sdk.pc" DESTINATION "${_pc_dir}"
          COMPONENT development)
endif()
