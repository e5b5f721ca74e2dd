#include "engine/picture/rowsource.h"

#include "engine/base/exiforientation.h"
#include "engine/jpeg/jpegdecoder.h"
#include "engine/base/picturelimits.h"

#include <QColorSpace>
#include <QImage>

#include <algorithm>
#include <jpeglib.h>
#include <new>
#include <vector>

namespace tessarine {

RowSource::~RowSource() = default;

namespace {

// Opens the JPEG and starts decoding its rows. False with error (and tooBig when it would not fit in memory).
bool startRows(JpegDecoder& decoder, const QString& path, QString& error, bool& tooBig, Pulse* pulse)
{
    decoder.setPulse(pulse);
    try {
        decoder.open(path);
        decoder.start();
        return true;
    } catch (const CutFailure& failure) {
        error = failure.detail();
        tooBig = failure.cause() == CutFailure::Cause::TooBig;
        return false;
    }
}

// A JPEG whose displayed rows come in file order: decoded as the rows are read.
class StreamedJpeg : public RowSource {
public:
    bool open(const QString& path, QString& error, bool& tooBig, Pulse* pulse)
    {
        if (!startRows(m_decoder, path, error, tooBig, pulse))
            return false;
        const JpegHeader& h = m_decoder.header();
        m_width = h.width;
        m_height = h.height;
        m_components = m_decoder.components();
        m_colorSpace = m_decoder.outputColorSpace();
        std::copy(std::begin(h.hSampling), std::end(h.hSampling), m_hSampling);
        std::copy(std::begin(h.vSampling), std::end(h.vSampling), m_vSampling);
        m_icc = h.icc;
        m_mirrored = h.orientation == 2;
        return true;
    }

    int read(unsigned char** rows, int count) override
    {
        int n = 0;
        try {
            n = m_decoder.readRows(rows, count);
        } catch (const CutFailure& failure) {
            m_error = failure.detail();
            return -1;
        }
        if (m_mirrored)
            for (int i = 0; i < n; ++i)
                mirror(rows[i]);
        return n;
    }

private:
    void mirror(unsigned char* row) const
    {
        const int c = m_components;
        for (int l = 0, r = m_width - 1; l < r; ++l, --r)
            std::swap_ranges(row + l * c, row + l * c + c, row + r * c);
    }

    JpegDecoder m_decoder;
    bool m_mirrored = false;
};

// A JPEG turned by its EXIF orientation: decoded whole, then read out as displayed.
class TurnedJpeg : public RowSource {
public:
    bool open(const QString& path, QString& error, bool& tooBig, Pulse* pulse)
    {
        JpegDecoder decoder;
        if (!startRows(decoder, path, error, tooBig, pulse))
            return false;
        const JpegHeader& h = decoder.header();
        m_storedWidth = h.width;
        m_storedHeight = h.height;
        m_components = decoder.components();
        m_orientation = h.orientation;
        const std::size_t stride = std::size_t(h.width) * std::size_t(m_components);
        if (stride * std::size_t(h.height) > kMaxPictureBytes) {
            tooBig = true;
            error = QStringLiteral("The picture is too big to turn in memory.");
            return false;
        }
        try {
            m_pixels.resize(stride * std::size_t(h.height));
        } catch (const std::bad_alloc&) {
            tooBig = true;
            error = QStringLiteral("Out of memory");
            return false;
        }
        constexpr int kRowsAtOnce = 32;
        unsigned char* rows[kRowsAtOnce];
        for (int y = 0; y < h.height;) {
            const int want = std::min(kRowsAtOnce, h.height - y);
            for (int i = 0; i < want; ++i)
                rows[i] = m_pixels.data() + std::size_t(y + i) * stride;
            int n = 0;
            try {
                n = decoder.readRows(rows, want);
            } catch (const CutFailure& failure) {
                error = failure.detail();
                tooBig = failure.cause() == CutFailure::Cause::TooBig;
                return false;
            }
            if (n <= 0) {
                error = QStringLiteral("The picture ended early.");
                return false;
            }
            y += n;
        }
        const bool swap = OrientationSwapsAxes(h.orientation);
        m_width = swap ? h.height : h.width;
        m_height = swap ? h.width : h.height;
        for (int c = 0; c < 4; ++c) {
            m_hSampling[c] = swap ? h.vSampling[c] : h.hSampling[c];
            m_vSampling[c] = swap ? h.hSampling[c] : h.vSampling[c];
        }
        m_icc = h.icc;
        m_colorSpace = decoder.outputColorSpace();
        return true;
    }

    int read(unsigned char** rows, int count) override
    {
        const int n = std::min(count, m_height - m_next);
        const int c = m_components;
        for (int i = 0; i < n; ++i, ++m_next) {
            int sx0 = 0, sy0 = 0, sx1 = 0, sy1 = 0;
            StoredPixelOf(m_orientation, 0, m_next, m_storedWidth, m_storedHeight, sx0, sy0);
            StoredPixelOf(m_orientation, 1, m_next, m_storedWidth, m_storedHeight, sx1, sy1);
            const std::ptrdiff_t step = (std::ptrdiff_t(sy1 - sy0) * m_storedWidth + (sx1 - sx0)) * c;
            const unsigned char* from = m_pixels.data() + (std::ptrdiff_t(sy0) * m_storedWidth + sx0) * c;
            unsigned char* to = rows[i];
            for (int x = 0; x < m_width; ++x, from += step, to += c)
                std::copy(from, from + c, to);
        }
        return n;
    }

private:
    std::vector<unsigned char> m_pixels;
    int m_storedWidth = 0;
    int m_storedHeight = 0;
    int m_orientation = 1;
    int m_next = 0;
};

// A picture of another format, decoded by Qt when it was loaded.
class ImageRows : public RowSource {
public:
    bool open(const QImage& image, QString& error, bool& tooBig)
    {
        const bool gray = image.isGrayscale();
        m_image = image.convertToFormat(gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
        if (m_image.isNull()) {
            tooBig = true;
            error = QStringLiteral("Out of memory");
            return false;
        }
        m_width = m_image.width();
        m_height = m_image.height();
        m_components = gray ? 1 : 3;
        m_colorSpace = gray ? JCS_GRAYSCALE : JCS_RGB;
        if (image.colorSpace().isValid())
            m_icc = image.colorSpace().iccProfile();
        return true;
    }

    int read(unsigned char** rows, int count) override
    {
        const int n = std::min(count, m_height - m_next);
        for (int i = 0; i < n; ++i, ++m_next)
            std::copy_n(m_image.constScanLine(m_next), rowBytes(), rows[i]);
        return n;
    }

private:
    QImage m_image;
    int m_next = 0;
};

} // namespace

std::unique_ptr<RowSource> RowSource::open(const PictureHolder& holder, QString& error, bool& tooBig, Pulse* pulse)
{
    error.clear();
    tooBig = false;
    try {
        switch (holder.kind()) {
        case PictureHolder::Kind::Jpeg:
            if (OrientationKeepsRowOrder(holder.exifOrientation())) {
                auto source = std::make_unique<StreamedJpeg>();
                if (source->open(holder.path(), error, tooBig, pulse))
                    return source;
            } else {
                auto source = std::make_unique<TurnedJpeg>();
                if (source->open(holder.path(), error, tooBig, pulse))
                    return source;
            }
            return nullptr;
        case PictureHolder::Kind::Image: {
            auto source = std::make_unique<ImageRows>();
            if (source->open(holder.image(), error, tooBig))
                return source;
            return nullptr;
        }
        case PictureHolder::Kind::Empty:
            break;
        }
    } catch (const std::bad_alloc&) {
        tooBig = true;
        error = QStringLiteral("Out of memory");
        return nullptr;
    }
    error = QStringLiteral("No picture is loaded.");
    return nullptr;
}

} // namespace tessarine
