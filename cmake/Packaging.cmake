# `cpack -G DEB` in the build folder makes a Debian package that installs into /usr. Its dependencies are read
# from the built programs by dpkg-shlibdeps, and bounded for libjpeg-turbo (below); ImageMagick (the second
# splitting method) is recommended.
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

# A build that uses libjpeg's internal interface (cmake/LibjpegInternals.cmake) runs right only with the
# libjpeg-turbo releases checked for it: the package depends on the package of the libjpeg it was built against,
# within those releases (the Debian revisions of each included). dpkg-shlibdeps's own bound is kept beside it.
function(tessarine_bound_libjpeg_dependency)
  find_program(_dpkg_query dpkg-query)
  get_target_property(_library libjpeg-turbo::jpeg LOCATION)
  if(NOT _dpkg_query OR NOT _library)
    message(STATUS "Debian package: no bound on libjpeg-turbo (no dpkg-query, or libjpeg's file not known)")
    return()
  endif()
  file(REAL_PATH "${_library}" _library)
  execute_process(COMMAND ${_dpkg_query} -S "${_library}" OUTPUT_VARIABLE _owner RESULT_VARIABLE _failed
                  ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX REPLACE "[:,].*" "" _package "${_owner}")
  if(_failed OR NOT _package)
    message(STATUS "Debian package: no bound on libjpeg-turbo (${_library} belongs to no Debian package)")
    return()
  endif()
  execute_process(COMMAND ${_dpkg_query} -W --showformat=\${Version} ${_package} OUTPUT_VARIABLE _installed
                  ERROR_QUIET)
  string(REGEX MATCH "^[0-9]+:" _epoch "${_installed}")
  set(_versions ${TESSARINE_LIBJPEG_CHECKED_VERSIONS})
  list(SORT _versions COMPARE NATURAL)
  list(GET _versions 0 _lowest)
  list(GET _versions -1 _highest)
  # Below the release after the highest checked one: x.y.(z+1)~ comes before every revision of it.
  string(REGEX MATCH "[0-9]+$" _patch "${_highest}")
  math(EXPR _patch "${_patch} + 1")
  string(REGEX REPLACE "[0-9]+$" "${_patch}" _next "${_highest}")
  set(_bound "${_package} (>= ${_epoch}${_lowest}), ${_package} (<< ${_epoch}${_next}~)")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${_bound}" PARENT_SCOPE)
  message(STATUS "Debian package: depends on ${_bound} (the releases checked for libjpeg's internal interface)")
endfunction()
if(TESSARINE_LIBJPEG_INTERNALS_USED)
  tessarine_bound_libjpeg_dependency()
endif()
include(CPack)
