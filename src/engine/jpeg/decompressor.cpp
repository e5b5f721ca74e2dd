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
    m_cinfo.client_data = nullptr; // libjpeg leaves it as it finds it; the code readers that use it look for it free
    if (!createDecompress(&m_cinfo, &m_errors))
        throw JpegObjectFailure();
    m_cinfo.mem->max_memory_to_use = long(kMaxPictureBytes);
    // libjpeg calls the monitor before every step of reading its input, so it sees every scan's header.
    m_monitor.pub.progress_monitor = [](j_common_ptr cinfo) {
        auto* monitor = reinterpret_cast<Monitor*>(cinfo->progress);
        monitor->scanned |= componentsOfScan(*reinterpret_cast<j_decompress_ptr>(cinfo));
        if (monitor->pulse)
            monitor->pulse->beat();
    };
    m_cinfo.progress = &m_monitor.pub;
}

Decompressor::~Decompressor()
{
    jpeg_destroy_decompress(&m_cinfo);
}

void Decompressor::beatWhileDecoding(Pulse* pulse)
{
    m_monitor.pulse = pulse;
}

unsigned int Decompressor::componentsOfScan(const jpeg_decompress_struct& cinfo)
{
    unsigned int mask = 0;
    for (int i = 0; i < cinfo.comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
        const jpeg_component_info* comp = cinfo.cur_comp_info[i];
        if (comp && comp->component_index >= 0 && comp->component_index < MAX_COMPONENTS)
            mask |= 1u << comp->component_index;
    }
    return mask;
}

bool Decompressor::everyComponentScanned() const
{
    // The scan read last counts as well (libjpeg may have read it whole in one step).
    const unsigned int scanned = m_monitor.scanned | componentsOfScan(m_cinfo);
    for (int c = 0; c < m_cinfo.num_components && c < MAX_COMPONENTS; ++c)
        if (!(scanned & (1u << c)))
            return false;
    return true;
}

CutFailure Decompressor::failure(const QString& path) const
{
    if (m_errors.outOfMemory)
        return CutFailure::tooBig(path, QString::fromLocal8Bit(m_errors.message));
    return CutFailure::unreadable(path, QString::fromLocal8Bit(m_errors.message));
}

} // namespace tessarine
