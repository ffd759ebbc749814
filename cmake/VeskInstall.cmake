# Where `cmake --install` puts the four programs, their manual pages and the sysop's papers,
# and the one Debian package (`cpack -G DEB`) made from the same install, in the form
# Debian's checker, lintian, accepts.
include(GNUInstallDirs)

# Who answers for the package: its Maintainer field, the changelog's signature and the
# copyright file's contact. The default is a placeholder (a .invalid address reaches no
# one); whoever publishes the package sets a real role address.
set(VESK_DEB_MAINTAINER "Vesk List maintainers (to be set) <maintainers@vesklist.invalid>"
    CACHE STRING "The Debian package's maintainer, \"Name <address>\": set before publishing")

set(VESK_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/vesklist)
set(VESK_PACKAGE_DIR ${PROJECT_BINARY_DIR}/packaging)

# The copyright file's holder and licence text come from LICENSE, the licence's one place:
# Debian's form wants the text in a stand-alone paragraph, each line indented, an empty
# line as " .". LICENSE itself is not installed: the copyright file is where Debian looks.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.+)$")
  message(FATAL_ERROR "LICENSE: no copyright line followed by the licence's text")
endif()
set(VESK_COPYRIGHT "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" license_text)
string(REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REPLACE "\n" "\n " license_text "${license_text}")
set(VESK_LICENSE_TEXT " ${license_text}")
configure_file(packaging/copyright ${VESK_PACKAGE_DIR}/copyright @ONLY)

# Manual pages and the changelog go compressed, as Debian has them; gzip -9n leaves out the
# name and the time, so every build gives the same bytes.
configure_file(packaging/changelog ${VESK_PACKAGE_DIR}/changelog @ONLY)
set(compressed)
foreach(source man/vesklist.1 man/vlcreate.1 man/vlexport.1 man/vlprobe.1 ${VESK_PACKAGE_DIR}/changelog)
  get_filename_component(name ${source} NAME)
  set(output ${VESK_PACKAGE_DIR}/${name}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -9n <\"$0\" >\"$1\"" ${source} ${output}
    DEPENDS ${source} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} VERBATIM)
  list(APPEND compressed ${output})
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${compressed})

install(TARGETS vesklist vlcreate vlexport vlprobe RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${VESK_PACKAGE_DIR}/vesklist.1.gz ${VESK_PACKAGE_DIR}/vlcreate.1.gz
              ${VESK_PACKAGE_DIR}/vlexport.1.gz ${VESK_PACKAGE_DIR}/vlprobe.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md docs/SYSOP.md docs/vlexport.schema.json ${VESK_PACKAGE_DIR}/changelog.gz
              ${VESK_PACKAGE_DIR}/copyright
        DESTINATION ${VESK_DOC_DIR})
install(FILES examples/LOCATE.RPT examples/vlcreate.cron examples/vlcreate.service
              examples/vlcreate.timer examples/NODELIST.198 examples/NODEDIFF.205
              examples/NODELIST.Z98 examples/NODEDIFF.Z05
              examples/vlcreate-nodediff.cron examples/vlcreate-nodediff.service
              examples/vlcreate-nodediff.timer examples/vlprobe.cron
        DESTINATION ${VESK_DOC_DIR}/examples)

set(CPACK_PACKAGE_NAME vesklist)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VESK_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS door listing a message network's sites, its builder, exporter and prober")
# Lines of at most 79 characters: each is shown after a blank, and lintian counts to 80.
set(CPACK_PACKAGE_DESCRIPTION
  "VESKLIST (vesklist) is a BBS door: the BBS host starts it for one caller on an\n\
ANSI terminal, who lists and searches the directory of the network's sites in\n\
eight orderings and steps through them one by one. It runs on a pseudo-terminal\n\
or an inherited telnet socket, from a DORINFO*.DEF, DOOR.SYS or DOOR32.SYS.\n\
VLCREATE (vlcreate) builds the door's database from the network's fixed-column\n\
site report LOCATE.RPT, replacing it whole under running doors. VLEXPORT\n\
(vlexport) publishes the database as a self-contained web page, JSON and CSV.\n\
VLPROBE (vlprobe), run from cron, tries every site's telnet address and records\n\
which boards answer, for the door and the exports to show.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps names the runtime packages of what the programs link (libtelnet2, libssl3,
# libminizip1, zlib1g, libc-ares2, libc6, libstdc++6, libgcc-s1) with the versions this build needs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
