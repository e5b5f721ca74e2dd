/*
 * Creates the libjpeg compress object with the error manager installed, caps libjpeg's memory at
 * the picture limit, and destroys the object.
 */
#include "engine/jpeg/compressor.h"

#include "engine/base/picturelimits.h"

namespace tessarine {

namespace {

bool createCompress(jpeg_compress_struct* cinfo, JpegErrorManager* err)
{
    // A libjpeg error during creation jumps back here, and the function returns false.
    if (setjmp(err->jump))
        return false;
    jpeg_create_compress(cinfo);
    return true;
}

} // namespace

Compressor::Compressor()
{
    installJpegErrorManager(reinterpret_cast<j_common_ptr>(&m_cinfo), &m_errors);
    if (!createCompress(&m_cinfo, &m_errors))
        throw JpegObjectFailure();
    m_cinfo.mem->max_memory_to_use = long(kMaxPictureBytes);
}

Compressor::~Compressor()
{
    jpeg_destroy_compress(&m_cinfo);
}

} // namespace tessarine
