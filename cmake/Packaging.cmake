# `cpack -G DEB` in the build folder makes a Debian package that installs into /usr. Its dependencies are read
# from the built programs by dpkg-shlibdeps; ImageMagick (the second splitting method) is recommended.
set(CPACK_PACKAGE_NAME tessarine)
set(CPACK_PACKAGE_VENDOR "The Tessarine developers")
set(CPACK_PACKAGE_CONTACT "The Tessarine developers <${TESSARINE_SUPPORT_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Cut JPEG pictures into equal tiles")
set(CPACK_PACKAGE_DESCRIPTION "Tessarine cuts JPEG pictures into a grid of equal tiles, named after the picture \
with a running number. It has a window for building a list of pictures and a command-line splitter, \
tessarine-split, with lossless tiles, the source's own quality and a JSON manifest, and tessarine-join, which \
joins the tiles of a manifest back into one picture (lossless tiles without decoding, to the source's pixels).")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS imagemagick)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
set(CPACK_STRIP_FILES ON)
include(CPack)
