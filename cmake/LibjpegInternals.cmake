# libjpeg's internal interface (jpegint.h) is used in one file: src/engine/jpeg/deferredidct.cpp, which hands the
# re-encoding cut's inverse DCT over to the threads that encode the tiles, so that both cores are busy. That header
# is not part of libjpeg-turbo's public interface: its structures may change between releases while the shared
# library keeps its name. It is therefore compiled only against the releases listed here, checked for what the
# hand-over relies on:
#   - struct jpeg_inverse_dct: start_pass, then inverse_DCT[MAX_COMPONENTS] of inverse_DCT_method_ptr
#     (j_decompress_ptr, jpeg_component_info*, JCOEFPTR, JSAMPARRAY, JDIMENSION), and cinfo->idct pointing to it:
#     read in the release's jpegint.h, and held at compile time by deferredidct.cpp's static assertions;
#   - the single-pass coefficient controller (jdcoefct.c, decompress_onepass) calling cinfo->idct->inverse_DCT[]
#     afresh for every block while jpeg_read_raw_data decodes a row of MCUs straight into the caller's rows, and
#     the transforms reading only the decompressor's tables (quantisation, range limit), never its state: held by
#     test.sh, which cuts the same pictures with this build and with one built with the option OFF and finds the
#     tiles the same, byte for byte (tests/scripts/same-tiles.sh), and runs the cutting tests on both.
# Add a release only after both checks pass with it. With a release not on the list, or with
# -DTESSARINE_LIBJPEG_INTERNALS=OFF, the build uses libjpeg's public interface only: libjpeg transforms the blocks
# on the thread that decodes, and the tiles are the same, byte for byte. The Debian package's dependency on
# libjpeg-turbo is bounded to the releases listed (cmake/Packaging.cmake).
option(TESSARINE_LIBJPEG_INTERNALS
       "Use libjpeg-turbo's internal interface for the inverse-DCT hand-over (only with a release checked for it)" ON)
set(TESSARINE_LIBJPEG_CHECKED_VERSIONS 2.1.5)

# TESSARINE_LIBJPEG_INTERNALS_USED: whether this build uses it.
set(TESSARINE_LIBJPEG_INTERNALS_USED OFF)
if(NOT TESSARINE_LIBJPEG_INTERNALS)
  message(STATUS "libjpeg's internal interface: not used (TESSARINE_LIBJPEG_INTERNALS is OFF)")
elseif(NOT libjpeg-turbo_VERSION IN_LIST TESSARINE_LIBJPEG_CHECKED_VERSIONS)
  string(REPLACE ";" ", " _checked "${TESSARINE_LIBJPEG_CHECKED_VERSIONS}")
  message(WARNING "libjpeg-turbo ${libjpeg-turbo_VERSION} is not among the releases whose internal interface "
                  "Tessarine has checked (${_checked}): building with its public "
                  "interface only, as with -DTESSARINE_LIBJPEG_INTERNALS=OFF. The tiles are the same; the "
                  "re-encoding cut transforms its blocks on the thread that decodes.")
else()
  include(CheckIncludeFiles)
  get_target_property(CMAKE_REQUIRED_INCLUDES libjpeg-turbo::jpeg INTERFACE_INCLUDE_DIRECTORIES)
  check_include_files("stdio.h;jpeglib.h;jpegint.h" TESSARINE_HAVE_JPEGINT_H LANGUAGE CXX)
  unset(CMAKE_REQUIRED_INCLUDES)
  if(TESSARINE_HAVE_JPEGINT_H)
    set(TESSARINE_LIBJPEG_INTERNALS_USED ON)
    message(STATUS "libjpeg's internal interface: used for the inverse-DCT hand-over "
                   "(libjpeg-turbo ${libjpeg-turbo_VERSION}, a checked release)")
  else()
    message(WARNING "libjpeg-turbo ${libjpeg-turbo_VERSION} installs no jpegint.h: building with its public "
                    "interface only, as with -DTESSARINE_LIBJPEG_INTERNALS=OFF.")
  endif()
endif()
