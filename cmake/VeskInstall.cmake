# Where `cmake --install` puts the two programs, their manual pages and the sysop's papers,
# and the one Debian package (`cpack -G DEB`) made from the same install.
include(GNUInstallDirs)

set(VESK_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/vesklist)
install(TARGETS vesklist vlcreate RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES man/vesklist.1 man/vlcreate.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md docs/SYSOP.md examples/LOCATE.RPT DESTINATION ${VESK_DOC_DIR})

set(CPACK_PACKAGE_NAME vesklist)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vesk List maintainers <vesklist@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS door listing a message network's sites, and its database builder")
set(CPACK_PACKAGE_DESCRIPTION
  "VESKLIST (vesklist) is a BBS door: the BBS host starts it for one caller on an ANSI\n\
terminal, who lists and searches the directory of the network's sites in eight\n\
orderings. VLCREATE (vlcreate) builds the door's database from the network's\n\
fixed-column site report LOCATE.RPT.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps names the runtime packages of what the programs link (libtelnet2, libc6,
# libstdc++6, libgcc-s1) with the versions this build needs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
