# shot-service in a package of its own (component service): the program and
# its systemd unit, which the package installs but does not enable. Left out
# of a plain `cmake --install`, so that an SDK prefix holds no kit.
if(NOT TARGET shot-service)
  return()
endif()
install(TARGETS shot-service RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT service
        EXCLUDE_FROM_ALL)
install(FILES "${PROJECT_SOURCE_DIR}/service/systemd/shot-service.service"
        DESTINATION lib/systemd/system COMPONENT service EXCLUDE_FROM_ALL)
