# `make deb`: a Debian package built by CPack from the install rules of cmake/Install.cmake.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvex)
set(CPACK_PACKAGE_VENDOR "The Quorvex developers")
set(QUORVEX_PACKAGE_MAINTAINER "The Quorvex developers <quorvex@localhost>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT ${QUORVEX_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "telephone directory desk with caller look-up")
# Debian wants the long description in lines of under 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Quorvex searches a regional telephone directory of residential subscribers\n"
  "and organisations, sorts, prints and exports the results, and dials numbers\n"
  "through the desk's dialer. ringbridge reads the caller's number from the\n"
  "modem on each incoming call and hands it to Quorvex, which looks it up at\n"
  "once. The directory is an SQLite file, a PostgreSQL database or any ODBC\n"
  "source. quorvex-dial, the desk's dialer, runs in the operator's session and\n"
  "dials through a modem or a softphone's click-to-dial command.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link come from dpkg-shlibdeps. The SQL drivers are plugins,
# loaded by name at run time, so no linker sees them: they are declared here, and so is the
# package that holds Qt's own Russian texts (the file, print and preview dialogs).
find_program(QUORVEX_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QUORVEX_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libqt6sql6-sqlite, libqt6sql6-psql, libqt6sql6-odbc, qt6-translations-l10n")
else()
  message(STATUS "dpkg-shlibdeps not found: the package declares its libraries by name")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6, libgcc-s1, libstdc++6, libqt6core6, libqt6gui6, libqt6widgets6, libqt6sql6, "
      "libqt6printsupport6, libqt6network6, libsqlite3-0, libpq5, libx11-6, "
      "libqt6sql6-sqlite, libqt6sql6-psql, libqt6sql6-odbc, qt6-translations-l10n")
  string(CONCAT CPACK_DEBIAN_PACKAGE_DEPENDS ${CPACK_DEBIAN_PACKAGE_DEPENDS})
endif()
# The SQLite ODBC driver lets an ODBC connection string reach an SQLite directory.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libsqliteodbc")

# `make package_source`: the sources alone, without build folders and version control.
set(CPACK_SOURCE_GENERATOR TXZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/build[^/]*/" "\\.swp$" "~$")

include(CPack)
