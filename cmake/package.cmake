# cpack -G DEB: a Debian package of what `cmake --install` puts in place.
set(QUENDRIX_PACKAGE_CONTACT "QUENDRIx maintainers <root@localhost>" CACHE STRING
    "The Maintainer of the Debian package")
set(CPACK_PACKAGE_NAME quendrix)
set(CPACK_PACKAGE_CONTACT "${QUENDRIX_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sysop-chat door for a BBS on Linux")
set(CPACK_PACKAGE_DESCRIPTION
    "QUENDRIx asks a BBS caller why they want the sysop, pages the sysop and opens a\nsplit-screen chat, then hands the caller back to the BBS. Callers come over telnet,\nan inherited socket, stdio or a modem on a serial port.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
# The run-time libraries (ncursesw, and OpenSSL's libssl3 for the web console's TLS) as
# dpkg-shlibdeps finds them in the binary; Boost and the JSON library are headers only.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# /upload sends files with lrzsz's sz.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS lrzsz)
include(CPack)
