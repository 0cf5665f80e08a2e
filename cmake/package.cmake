# The manual pages and changelogs compressed as Debian wants them (gzip -9n: no name, no time,
# so the same sources give the same bytes), the copyright and changelogs in the doc directory,
# and cpack -G DEB: a Debian package of what `cmake --install` puts in place.
set(quendrix_compressed)
function(quendrix_gzip source name)
  set(out ${CMAKE_BINARY_DIR}/compressed/${name}.gz)
  add_custom_command(OUTPUT ${out}
                     COMMAND gzip -9n -c ${source} > ${out}
                     DEPENDS ${source} VERBATIM)
  list(APPEND quendrix_compressed ${out})
  set(quendrix_compressed ${quendrix_compressed} PARENT_SCOPE)
endfunction()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/compressed)
quendrix_gzip(${CMAKE_SOURCE_DIR}/docs/quendrix.1 quendrix.1)
quendrix_gzip(${CMAKE_SOURCE_DIR}/docs/quendrix-sz.1 quendrix-sz.1)
quendrix_gzip(${CMAKE_SOURCE_DIR}/docs/quendrix-web.1 quendrix-web.1)
quendrix_gzip(${CMAKE_SOURCE_DIR}/CHANGELOG changelog)
quendrix_gzip(${CMAKE_SOURCE_DIR}/cmake/debian/changelog changelog.Debian)
add_custom_target(quendrix_compressed_docs ALL DEPENDS ${quendrix_compressed})

install(FILES ${CMAKE_BINARY_DIR}/compressed/quendrix.1.gz ${CMAKE_BINARY_DIR}/compressed/quendrix-sz.1.gz
              ${CMAKE_BINARY_DIR}/compressed/quendrix-web.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md cmake/debian/copyright ${CMAKE_BINARY_DIR}/compressed/changelog.gz
              ${CMAKE_BINARY_DIR}/compressed/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The builder's name and address as Debian's tools take them (DEBFULLNAME, DEBEMAIL), else a
# placeholder to replace with -DQUENDRIX_MAINTAINER.
if(DEFINED ENV{DEBEMAIL})
  set(quendrix_contact "$ENV{DEBEMAIL}")
  if(DEFINED ENV{DEBFULLNAME} AND NOT quendrix_contact MATCHES "<")
    set(quendrix_contact "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  endif()
else()
  set(quendrix_contact "QUENDRIx developers <quendrix@example.org>")
endif()
set(QUENDRIX_MAINTAINER "${quendrix_contact}" CACHE STRING "The Maintainer of the Debian package")

set(CPACK_PACKAGE_NAME quendrix)
set(CPACK_PACKAGE_CONTACT "${QUENDRIX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sysop-chat door for a BBS on Linux")
set(CPACK_PACKAGE_DESCRIPTION
    "QUENDRIx asks a BBS caller why they want the sysop, pages the sysop and opens\na split-screen chat, then hands the caller back to the BBS. Callers come over\ntelnet, an inherited socket, stdio or a modem on a serial port.")
# The first revision of the package of this version; its entry heads cmake/debian/changelog.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
# The run-time libraries (ncursesw, and OpenSSL's libssl3 for quendrix-web's TLS) as
# dpkg-shlibdeps finds them in the binaries; Boost and the JSON library are headers only.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# /upload sends files with lrzsz's sz.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS lrzsz)
# What the page alerts of examples/alerts run.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "curl, python3, mosquitto-clients, libnotify-bin, default-mta | mail-transport-agent")
include(CPack)
