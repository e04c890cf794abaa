# The copyright file and changelog.Debian.gz that every Debian package
# carries in /usr/share/doc/<package>/, made here and staged into each .deb by
# DebianPackageFiles.cmake, so that the archives keep the SDK's own layout.
set(HLX_DEB_MAINTAINER "Corvantis SDK maintainers <sdk@corvantis.example>")
set(HLX_DEB_VERSION "${PROJECT_VERSION}-1")
string(TIMESTAMP HLX_DEB_YEAR "%Y" UTC)
# Debian's changelog date (RFC 2822), in English whatever the locale.
string(TIMESTAMP _day "%w" UTC)
string(TIMESTAMP _month "%m" UTC)
set(_day_names Sun Mon Tue Wed Thu Fri Sat)
set(_month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(GET _day_names ${_day} _day_name)
math(EXPR _month_index "${_month} - 1")
list(GET _month_names ${_month_index} _month_name)
string(TIMESTAMP _rest "%d ${_month_name} %Y %H:%M:%S +0000" UTC)
set(HLX_DEB_DATE "${_day_name}, ${_rest}")

set(CPACK_HLX_DEBIAN_DIR "${PROJECT_BINARY_DIR}/debian")
configure_file("${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in" "${CPACK_HLX_DEBIAN_DIR}/copyright"
               @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in" "${CPACK_HLX_DEBIAN_DIR}/changelog"
               @ONLY)
# gzip -9n: no name or time stamp inside, as lintian expects.
find_program(HLX_GZIP gzip REQUIRED)
execute_process(COMMAND "${HLX_GZIP}" -9nc "${CPACK_HLX_DEBIAN_DIR}/changelog"
                OUTPUT_FILE "${CPACK_HLX_DEBIAN_DIR}/changelog.Debian.gz" COMMAND_ERROR_IS_FATAL ANY)
