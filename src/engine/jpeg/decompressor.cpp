#include "engine/jpeg/decompressor.h"

#include "engine/base/picturelimits.h"
#include "engine/base/pulse.h"

namespace tessarine {

namespace {

bool createDecompress(jpeg_decompress_struct* cinfo, JpegErrorManager* err)
{
    if (setjmp(err->jump))
        return false;
    jpeg_create_decompress(cinfo);
    return true;
}

} // namespace

Decompressor::Decompressor()
{
    installJpegErrorManager(reinterpret_cast<j_common_ptr>(&m_cinfo), &m_errors);
    if (!createDecompress(&m_cinfo, &m_errors))
        throw JpegObjectFailure();
    m_cinfo.mem->max_memory_to_use = long(kMaxPictureBytes);
}

Decompressor::~Decompressor()
{
    jpeg_destroy_decompress(&m_cinfo);
}

void Decompressor::beatWhileDecoding(Pulse* pulse)
{
    if (!pulse) {
        m_cinfo.progress = nullptr;
        return;
    }
    m_monitor.pulse = pulse;
    m_monitor.pub.progress_monitor = [](j_common_ptr cinfo) {
        reinterpret_cast<Monitor*>(cinfo->progress)->pulse->beat();
    };
    m_cinfo.progress = &m_monitor.pub;
}

CutFailure Decompressor::failure(const QString& path) const
{
    if (m_errors.outOfMemory)
        return CutFailure::tooBig(path, QString::fromLocal8Bit(m_errors.message));
    return CutFailure::unreadable(path, QString::fromLocal8Bit(m_errors.message));
}

} // namespace tessarine
