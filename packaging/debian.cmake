# The Debian package of the native programs (cpack's DEB generator, through the package target):
# tarvex_VERSION_amd64.deb, installed by `apt-get install ./tarvex_VERSION_amd64.deb`, which
# brings what the programs link from Debian's own packages. It holds:
#   /usr/bin/tarvex-run, /usr/bin/tarvex-design
#   /usr/share/man/man1/tarvex-run.1.gz, tarvex-design.1.gz   (made in CMakeLists.txt)
#   /usr/share/doc/tarvex/README.md
#   /usr/share/doc/tarvex/changelog.gz   CHANGELOG.md, the name policy gives a native package's
#   /usr/share/doc/tarvex/copyright      machine-readable (copyright.in): what covers what
# Depends is computed from the binaries by dpkg-shlibdeps (libsndfile1, libc6, libstdc++6,
# libgcc-s1 with the versions their symbols need), never written here. The module is not in it:
# its host loads a 32-bit library from its own folder (the Windows archive, the Linux tarball).

set(TARVEX_PACKAGE_MAINTAINER "the Tarvex authors <tarvex@example.org>" CACHE STRING
    "The Debian package's Maintainer field")

add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  COMMAND ${TARVEX_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/CHANGELOG.md > ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  COMMENT "changelog.gz from CHANGELOG.md")
add_custom_target(tarvex_changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)

# The licence's text as the format's License paragraph holds it: each line indented by one space,
# an empty line as " .".
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE _license_lines)
set(TARVEX_LICENSE_TEXT "")
foreach(_line IN LISTS _license_lines)
  if(_line STREQUAL "")
    string(APPEND TARVEX_LICENSE_TEXT " .\n")
  else()
    string(APPEND TARVEX_LICENSE_TEXT " ${_line}\n")
  endif()
endforeach()
string(REGEX REPLACE "^ MIT License\n \\.\n" "" TARVEX_LICENSE_TEXT "${TARVEX_LICENSE_TEXT}")
string(REGEX REPLACE "\n$" "" TARVEX_LICENSE_TEXT "${TARVEX_LICENSE_TEXT}")
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${TARVEX_LICENSE_TEXT}")
set(TARVEX_COPYRIGHT_HOLDER "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^ Copyright \\(c\\) [^\n]*\n \\.\n" "" TARVEX_LICENSE_TEXT "${TARVEX_LICENSE_TEXT}")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/copyright.in ${CMAKE_CURRENT_BINARY_DIR}/copyright @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
              ${CMAKE_CURRENT_BINARY_DIR}/copyright
        DESTINATION ${TARVEX_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_SYSTEM_NAME amd64)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME tarvex_${PROJECT_VERSION}_amd64.deb)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARVEX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The synopsis, then the extended description (cpack puts the synopsis first and indents the
# lines).
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "integer up-sampler for sound files, the Tarvex effect's filter")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "tarvex-run raises the sample rate of sound files (any container libsndfile
reads) by a whole factor from 2 to 200, or to a named rate, with the
Hamming-windowed lowpass FIR filter of the Tarvex effect plug-in: the same
output bits as the plug-in gives its host. It converts single files, many
files into a folder, standard input and output, and measures the filter's
quality into an HTML report. tarvex-design prints the taps of a lowpass
design.")
