# README.md and CHANGES.md at the top of the install prefix (the archives'
# top folder), as component "docs".
set(HLX_INSTALL_DOCS_DIR "." CACHE STRING "Where README.md and CHANGES.md are installed")
install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/CHANGES.md"
        DESTINATION "${HLX_INSTALL_DOCS_DIR}" COMPONENT docs)
