# The Debian package: `cpack -G DEB` in a build folder packs what
# `cmake --install` puts there, under /usr, with the dependencies that
# dpkg-shlibdeps finds for the programs, and the copyright file and the
# changelog that Debian policy asks of every package in
# /usr/share/doc/tessera.

# The maintainer, read when configuring: the cache variable when it is set;
# else DEBFULLNAME and DEBEMAIL (or EMAIL), as Debian's own tools (dch) read
# them, DEBEMAIL possibly as "Name <address>"; else a placeholder, which
# lintian rightly refuses (maintainer-address-is-on-localhost).
set(TESSERA_PACKAGE_MAINTAINER "" CACHE STRING
    "Maintainer field of the Debian package, \"Name <address>\" (empty: from DEBFULLNAME and DEBEMAIL)")
set(placeholder_maintainer "tessera developers <tessera@localhost>")
set(TESSERA_MAINTAINER "${TESSERA_PACKAGE_MAINTAINER}")
# The placeholder counts as unset: it was the variable's default once, and a
# build folder configured then keeps it in its cache.
if(TESSERA_MAINTAINER STREQUAL "" OR TESSERA_MAINTAINER STREQUAL placeholder_maintainer)
  set(maintainer_name "$ENV{DEBFULLNAME}")
  set(maintainer_address "$ENV{DEBEMAIL}")
  if(maintainer_address STREQUAL "")
    set(maintainer_address "$ENV{EMAIL}")
  endif()
  if(maintainer_address MATCHES "^(.*[^ ]) *<([^<>]+)>$")
    if(maintainer_name STREQUAL "")
      set(maintainer_name "${CMAKE_MATCH_1}")
    endif()
    set(maintainer_address "${CMAKE_MATCH_2}")
  endif()
  if(NOT maintainer_name STREQUAL "" AND NOT maintainer_address STREQUAL "")
    set(TESSERA_MAINTAINER "${maintainer_name} <${maintainer_address}>")
  else()
    set(TESSERA_MAINTAINER "${placeholder_maintainer}")
  endif()
endif()
message(STATUS "Package maintainer: ${TESSERA_MAINTAINER}")

# /usr/share/doc/tessera/copyright, in Debian's machine-readable format, with
# the licence's text taken from LICENSE, so that the two cannot part.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)\n")
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) YEAR HOLDER\"")
endif()
set(copyright_holder "${CMAKE_MATCH_1}")
string(FIND "${licence}" "Permission is hereby granted" grant)
if(grant LESS 0)
  message(FATAL_ERROR "LICENSE is not the MIT licence this file expects")
endif()
string(SUBSTRING "${licence}" ${grant} -1 licence_text)
string(STRIP "${licence_text}" licence_text)
# The format's continuation lines: one blank in front, "." for an empty line.
string(REGEX REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
string(REPLACE "\n" "\n " licence_text "${licence_text}")
set(TESSERA_DOC_FILES ${CMAKE_CURRENT_BINARY_DIR}/doc/copyright)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/copyright.new
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: tessera\n"
  "\n"
  "Files: *\n"
  "Copyright: ${copyright_holder}\n"
  "License: Expat\n"
  "\n"
  "License: Expat\n"
  " ${licence_text}\n")
# Rewritten only when it changes, so that a new configure builds nothing anew.
configure_file(${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/copyright.new ${CMAKE_CURRENT_BINARY_DIR}/doc/copyright COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

# /usr/share/doc/tessera/changelog.gz: a native package's changelog, in
# Debian's format, its date the source's (cmake/source_date.cmake). A new
# release puts its entry on top of cmake/changelog.in.
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog @ONLY)
if(TESSERA_GZIP)
  add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz
    COMMAND ${TESSERA_GZIP} -9 -n -c ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog > ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog
    VERBATIM)
  add_custom_target(package_docs ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz)
  list(APPEND TESSERA_DOC_FILES ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz)
else()
  list(APPEND TESSERA_DOC_FILES ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog)
endif()
install(FILES ${TESSERA_DOC_FILES} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessera)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "tessera developers")
set(CPACK_PACKAGE_CONTACT ${TESSERA_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "picture converter for the Commodore VIC-20 character-mode screen")
set(CPACK_PACKAGE_DESCRIPTION
    "tessera turns a 224 x 283 true-colour P6 picture into a full-screen picture for\n"
    "the VIC-20's character mode: a 9,074-byte screen file (colour registers,\n"
    "bitmap and cell colours) and a preview in the 16 display colours.\n"
    "tessera-view draws a screen file as a PNG or PPM picture, with its border.\n"
    "tessera-frames converts a sequence of frames with the one set of screen\n"
    "colours that is best for them all, or one set per scene;\n"
    "tessera-convert-folder converts a whole folder of pictures.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TESSERA_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The package's file times (and its archive members') are the source date,
# not the build's: cpack clamps them to SOURCE_DATE_EPOCH, which this file,
# read by cpack as it starts, sets unless the caller has, so that the same
# source gives the same package byte for byte.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/CPackProjectConfig.cmake
  "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n"
  "  set(ENV{SOURCE_DATE_EPOCH} ${TESSERA_SOURCE_DATE_EPOCH})\n"
  "endif()\n")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/CPackProjectConfig.cmake)

include(CPack)
