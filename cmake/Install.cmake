# What `cmake --install` (and `make install PREFIX=... DESTDIR=...`) puts where. Every
# destination is relative, so the prefix can be chosen at install time.
include(GNUInstallDirs)
# Installing and packaging take what the build folder holds and never build: `make install`
# and `make deb` build first, and the packaging tests must not compile a tree that others
# are editing.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The programs go into one bin folder: ringbridge starts the quorvex beside it.
install(TARGETS quorvex ringbridge quorvex-mkdb quorvex-dial
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The dialer runs per operator, as a systemd user unit (systemd looks in lib/systemd/user of
# /usr and /usr/local alike; the unit names the program without a folder, which systemd
# finds in either bin folder).
install(FILES ${PROJECT_SOURCE_DIR}/data/quorvex-dial.service
        DESTINATION lib/systemd/user)

# Desktop integration: the menu entry, its icon and the software-centre description.
install(FILES ${PROJECT_SOURCE_DIR}/data/quorvex.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/quorvex.svg
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/data/io.quorvex.Quorvex.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)

# Manual pages, compressed as Debian installs them. They are compressed when CMake
# configures, so installing never needs a build step; -n keeps the result reproducible.
set(quorvex_man_pages quorvex.1 ringbridge.1 quorvex-mkdb.1 quorvex-dial.1)
find_program(QUORVEX_GZIP gzip)
foreach(page ${quorvex_man_pages})
  set(source ${PROJECT_SOURCE_DIR}/data/${page})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  if(QUORVEX_GZIP)
    set(compressed ${PROJECT_BINARY_DIR}/man/${page}.gz)
    file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
    execute_process(COMMAND ${QUORVEX_GZIP} -9 -n -c ${source}
                    OUTPUT_FILE ${compressed} RESULT_VARIABLE gzip_result)
    if(NOT gzip_result EQUAL 0)
      message(FATAL_ERROR "cannot compress ${source}")
    endif()
    install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    install(FILES ${source} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()

# Documentation: the help topics (also compiled into the shell), the modem guide, the
# schema that quorvex-mkdb and other directory sources follow.
set(QUORVEX_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/quorvex)
file(GLOB quorvex_help_topics CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/help/*.html)
install(FILES ${quorvex_help_topics} DESTINATION ${QUORVEX_INSTALL_DOCDIR}/help)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/caller-id.md
              ${PROJECT_SOURCE_DIR}/docs/migrating.md ${PROJECT_SOURCE_DIR}/docs/dialing.md
              ${PROJECT_SOURCE_DIR}/docs/deployment.md
              ${PROJECT_SOURCE_DIR}/docs/schema.sql
        DESTINATION ${QUORVEX_INSTALL_DOCDIR})
