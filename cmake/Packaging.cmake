# Install rules and packages. Two layouts from the same programs:
#  - component "system", the .deb: programs in /usr/lib/autostudy (read-only; data then goes to
#    the user's data folder), the launcher /usr/bin/autostudy, menu entry, icon, AppStream entry,
#    copyright, changelog;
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

# The AppStream entry is named after the home page's host, labels reversed as AppStream ids go
# ("https://autostudy.example.org/" gives org.example.autostudy), and dated like the changelog's
# newest entry; the maintainer's name is its developer.
string(REGEX REPLACE "^[a-zA-Z]+://([^/:]+).*$" "\\1" homepage_host "${AUTOSTUDY_HOMEPAGE}")
string(REPLACE "." ";" host_labels "${homepage_host}")
list(GET host_labels 0 first_label)
list(REVERSE host_labels)
list(JOIN host_labels "." AUTOSTUDY_APPSTREAM_ID)
if(NOT first_label STREQUAL "autostudy")
  string(APPEND AUTOSTUDY_APPSTREAM_ID ".autostudy")
endif()
string(REGEX REPLACE " *<.*$" "" AUTOSTUDY_DEVELOPER_NAME "${AUTOSTUDY_MAINTAINER}")
file(STRINGS ${PACKAGING_DIR}/changelog.in newest_trailer REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- .*  " "" newest_date "${newest_trailer}")
execute_process(COMMAND date -u -d "${newest_date}" +%F
  OUTPUT_VARIABLE AUTOSTUDY_RELEASE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${PACKAGING_DIR}/autostudy.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/packaging/${AUTOSTUDY_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${AUTOSTUDY_APPSTREAM_ID}.metainfo.xml
  DESTINATION share/metainfo COMPONENT system)

# Debian keeps the changelog and the manual page compressed, reproducibly (no name, no time).
configure_file(${PACKAGING_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
foreach(source ${CMAKE_BINARY_DIR}/packaging/changelog ${PACKAGING_DIR}/autostudy.1)
  get_filename_component(file ${source} NAME)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${file}.gz
    COMMAND gzip -9nc ${source} > ${CMAKE_BINARY_DIR}/packaging/${file}.gz
    DEPENDS ${source})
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
set(CPACK_PACKAGE_VENDOR "${AUTOSTUDY_DEVELOPER_NAME}")
set(CPACK_PACKAGE_CONTACT "${AUTOSTUDY_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${AUTOSTUDY_HOMEPAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "works through online continuing-education courses")
# One paragraph, one text: CPack indents each of its lines as the control file's continuation.
set(CPACK_PACKAGE_DESCRIPTION "\
autostudy shows a medical e-learning platform in an embedded browser and,\n\
once the user has signed in, plays each course video until its target and\n\
submits its practice test. It checks its update service at every start and\n\
tells the user by desktop notifications when a training ends or needs them.")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Without a Chinese font every label, log line and the site itself show as boxes. The browser
# kit is carried inside the program and loaded at run time, so the libraries it needs are not
# seen in the program itself: scripts/package computes them from the kit and adds them here.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_ARCHIVE_FILE_NAME autostudy-${PROJECT_VERSION}-linux-x86_64)
set(CPACK_PACKAGE_FILE_NAME autostudy-${PROJECT_VERSION}-linux-x86_64)
include(CPack)
