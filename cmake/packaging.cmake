# The Debian package: `cpack -G DEB` in a build folder packs what
# `cmake --install` puts there, under /usr, with the dependencies that
# dpkg-shlibdeps finds for the programs.
set(TESSERA_PACKAGE_MAINTAINER "tessera developers <tessera@localhost>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessera)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "tessera developers")
set(CPACK_PACKAGE_CONTACT ${TESSERA_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "picture converter for the Commodore VIC-20 character-mode screen")
set(CPACK_PACKAGE_DESCRIPTION
    "tessera turns a 224 x 283 true-colour P6 picture into a full-screen picture for\n"
    "the VIC-20's character mode: a 9,074-byte screen file (colour registers,\n"
    "bitmap and cell colours) and a preview in the 16 display colours.\n"
    "tessera-view draws a screen file as a PNG or PPM picture, with its border.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TESSERA_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
