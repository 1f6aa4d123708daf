# Install rules and packages. Two layouts from the same programs:
#  - component "system", the .deb: programs in /usr/lib/autostudy (read-only; data then goes to
#    the user's data folder), the launcher /usr/bin/autostudy, menu entry, icon, copyright,
#    changelog;
#  - component "portable", the .tar.gz: the program folder as it runs, autostudy and update.exe
#    with DaTa beside them, plus a script that adds the menu entry for the current user.
# scripts/package builds both with CPack.

set(PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(SIGNED_UPDATER ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/update.exe)

install(TARGETS autostudy RUNTIME DESTINATION lib/autostudy COMPONENT system)
install(PROGRAMS ${SIGNED_UPDATER} DESTINATION lib/autostudy COMPONENT system)
# The launcher is a link: the program finds update.exe beside its real file.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
file(CREATE_LINK ../lib/autostudy/autostudy ${CMAKE_BINARY_DIR}/packaging/autostudy SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/packaging/autostudy DESTINATION bin COMPONENT system)
install(FILES ${PACKAGING_DIR}/autostudy.desktop DESTINATION share/applications COMPONENT system)
install(FILES ${PACKAGING_DIR}/autostudy.svg DESTINATION share/icons/hicolor/scalable/apps
  COMPONENT system)
install(FILES ${PACKAGING_DIR}/copyright DESTINATION share/doc/autostudy COMPONENT system)
# Debian keeps the changelog and the manual page compressed, reproducibly (no name, no time).
foreach(file changelog autostudy.1)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${file}.gz
    COMMAND gzip -9nc ${PACKAGING_DIR}/${file} > ${CMAKE_BINARY_DIR}/packaging/${file}.gz
    DEPENDS ${PACKAGING_DIR}/${file})
endforeach()
add_custom_target(packaging_files ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  ${CMAKE_BINARY_DIR}/packaging/autostudy.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION share/doc/autostudy
  COMPONENT system)
install(FILES ${CMAKE_BINARY_DIR}/packaging/autostudy.1.gz DESTINATION share/man/man1
  COMPONENT system)

install(TARGETS autostudy RUNTIME DESTINATION . COMPONENT portable)
install(PROGRAMS ${SIGNED_UPDATER} ${PACKAGING_DIR}/install-desktop-entry DESTINATION .
  COMPONENT portable)
install(FILES ${PACKAGING_DIR}/autostudy.desktop ${PACKAGING_DIR}/autostudy.svg DESTINATION .
  COMPONENT portable)
install(DIRECTORY DESTINATION DaTa COMPONENT portable)

set(CPACK_PACKAGE_NAME autostudy)
set(CPACK_PACKAGE_VENDOR "autostudy developers")
set(CPACK_PACKAGE_CONTACT "autostudy developers <autostudy@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "works through online continuing-education courses")
set(CPACK_PACKAGE_DESCRIPTION
  "autostudy shows a medical e-learning platform in an embedded browser and, once\n"
  "the user has signed in, plays each course video until its target and submits\n"
  "its practice test. It checks its update service at every start.")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The browser kit is carried inside the program and loaded at run time, so the libraries it
# needs are not seen in the program itself: scripts/package computes them from the kit and
# passes them in CPACK_DEBIAN_PACKAGE_DEPENDS.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei, qt6-translations-l10n")
set(CPACK_ARCHIVE_FILE_NAME autostudy-${PROJECT_VERSION}-linux-x86_64)
set(CPACK_PACKAGE_FILE_NAME autostudy-${PROJECT_VERSION}-linux-x86_64)
include(CPack)
