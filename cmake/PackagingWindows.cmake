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

# Corvantis.Sdk.<version>.nupkg beside the zip (NuGetPackage.cmake), before
# SHA256SUMS is written. Its Linux library is the linux preset's, built by
# scripts/test.sh before this one.
if(TARGET corvantis_sdk_dotnet)
  set(HLX_NATIVE_LIBRARY "${PROJECT_SOURCE_DIR}/build/linux/lib/libCorvantisSDK.so" CACHE FILEPATH
      "libCorvantisSDK.so built for Linux x86_64, carried by the NuGet package")
  set(HLX_REPOSITORY_URL "https://git.corvantis.example/corvantis-sdk.git" CACHE STRING
      "the source repository the NuGet package names")
  find_program(HLX_ELF_STRIP strip)
  get_target_property(_assembly corvantis_sdk_dotnet HLX_ASSEMBLY)
  string(REGEX REPLACE "\\.dll$" ".xml" _documentation "${_assembly}")
  set(CPACK_HLX_NUGET_INPUTS "${PROJECT_BINARY_DIR}/nuget/inputs.cmake")
  set(CPACK_HLX_REPOSITORY_URL "${HLX_REPOSITORY_URL}")
  file(GENERATE OUTPUT "${CPACK_HLX_NUGET_INPUTS}" CONTENT "\
set(HLX_NUGET_STAGE \"${PROJECT_BINARY_DIR}/nuget/stage\")
set(HLX_NUGET_CMAKE \"${CMAKE_COMMAND}\")
set(HLX_NUGET_README \"${PROJECT_SOURCE_DIR}/README.md\")
set(HLX_NUGET_ASSEMBLY \"${_assembly}\")
set(HLX_NUGET_DOCUMENTATION \"${_documentation}\")
set(HLX_NUGET_LINUX_LIBRARY \"${HLX_NATIVE_LIBRARY}\")
set(HLX_NUGET_ELF_STRIP \"${HLX_ELF_STRIP}\")
")
  set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/NuGetPackage.cmake"
                               ${CPACK_POST_BUILD_SCRIPTS})
endif()
