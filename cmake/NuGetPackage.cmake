# CPack post-build script (Windows): Corvantis.Sdk.<version>.nupkg beside the
# zip, written here rather than by a NuGet client: a package is a zip of the
# .nuspec, [Content_Types].xml, _rels/.rels and the payload, and CMake writes
# zips offline on any build machine. It carries both native libraries: the
# DLL as the zip holds it, byte for byte (a second strip would stamp its own
# time into the PE header), and the .so of the linux preset
# (HLX_NATIVE_LIBRARY), stripped here. No .snupkg: that holds portable PDBs, and mcs writes Mono's .mdb.
# CPACK_HLX_NUGET_INPUTS (written at generate time) sets the HLX_NUGET_* paths.
include("${CPACK_HLX_NUGET_INPUTS}")
if(NOT EXISTS "${HLX_NUGET_LINUX_LIBRARY}")
  message(FATAL_ERROR "the NuGet package needs the Linux library ${HLX_NUGET_LINUX_LIBRARY}: "
                      "build the linux preset first, or set HLX_NATIVE_LIBRARY")
endif()
set(_templates "${CMAKE_CURRENT_LIST_DIR}/nuget")
set(_stage "${HLX_NUGET_STAGE}")
set(_nupkg "${CPACK_PACKAGE_DIRECTORY}/Corvantis.Sdk.${CPACK_PACKAGE_VERSION}.nupkg")
file(REMOVE_RECURSE "${_stage}")
file(REMOVE "${_nupkg}")
set(_lib lib/netstandard2.0)
set(_win runtimes/win-x64/native)
set(_linux runtimes/linux-x64/native)
file(MAKE_DIRECTORY "${_stage}/_rels" "${_stage}/${_lib}" "${_stage}/${_win}" "${_stage}/${_linux}")

string(TIMESTAMP HLX_YEAR "%Y" UTC)
configure_file("${_templates}/package-manifest.xml.in" "${_stage}/Corvantis.Sdk.nuspec" @ONLY)
configure_file("${_templates}/LICENSE.txt.in" "${_stage}/LICENSE.txt" @ONLY)
# configure_file COPYONLY follows symbolic links (libCorvantisSDK.so is one).
foreach(_pair
        "${_templates}/[Content_Types].xml|[Content_Types].xml"
        "${_templates}/_rels/.rels|_rels/.rels"
        "${HLX_NUGET_README}|README.md"
        "${HLX_NUGET_ASSEMBLY}|${_lib}/Corvantis.Sdk.dll"
        "${HLX_NUGET_DOCUMENTATION}|${_lib}/Corvantis.Sdk.xml"
        "${_templates}/Corvantis.Sdk.dll.config|${_lib}/Corvantis.Sdk.dll.config"
        "${HLX_NUGET_LINUX_LIBRARY}|${_linux}/libCorvantisSDK.so")
  string(REPLACE "|" ";" _pair "${_pair}")
  list(GET _pair 0 _from)
  list(GET _pair 1 _to)
  configure_file("${_from}" "${_stage}/${_to}" COPYONLY)
  list(APPEND _files "${_to}")
endforeach()
list(APPEND _files Corvantis.Sdk.nuspec LICENSE.txt "${_win}/CorvantisSDK.dll")

set(_zip "")
foreach(_package IN LISTS CPACK_PACKAGE_FILES)
  if(_package MATCHES "-win64\\.zip$")
    set(_zip "${_package}")
  endif()
endforeach()
if(NOT _zip)
  message(FATAL_ERROR "the NuGet package takes its DLL from the SDK zip, which was not made")
endif()
set(_unzipped "${_stage}.zip")
file(REMOVE_RECURSE "${_unzipped}")
file(ARCHIVE_EXTRACT INPUT "${_zip}" DESTINATION "${_unzipped}" PATTERNS "*/bin/CorvantisSDK.dll")
file(GLOB _dll "${_unzipped}/*/bin/CorvantisSDK.dll")
file(COPY_FILE "${_dll}" "${_stage}/${_win}/CorvantisSDK.dll")
file(REMOVE_RECURSE "${_unzipped}")

execute_process(COMMAND "${HLX_NUGET_ELF_STRIP}" "${_linux}/libCorvantisSDK.so"
                WORKING_DIRECTORY "${_stage}" RESULT_VARIABLE _failed)
if(_failed)
  message(FATAL_ERROR "${HLX_NUGET_ELF_STRIP} failed on libCorvantisSDK.so")
endif()

execute_process(COMMAND "${HLX_NUGET_CMAKE}" -E tar cf "${_nupkg}" --format=zip -- ${_files}
                WORKING_DIRECTORY "${_stage}" RESULT_VARIABLE _failed)
if(_failed)
  message(FATAL_ERROR "could not write ${_nupkg}")
endif()
message(STATUS "NuGet package: ${_nupkg} generated.")
# WriteSha256Sums.cmake, the next post-build script, lists it in SHA256SUMS.
list(APPEND CPACK_PACKAGE_FILES "${_nupkg}")
