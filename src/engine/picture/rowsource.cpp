/*
 * Turns a held picture into displayed rows read top to bottom through a common RowSource
 * interface. open() picks one of three sources from the holder's kind and EXIF orientation. The
 * streamed source decodes rows as they are read and flips them when mirrored. The turned source
 * decodes the whole picture into memory and walks it along each displayed row. The image source
 * copies rows that are already decoded. Each source sets the shared size, component, colour-space
 * and ICC fields in its own open() before any read().
 */
#include "engine/picture/rowsource.h"

#include "engine/base/exiforientation.h"
#include "engine/jpeg/jpegdecoder.h"
#include "engine/base/picturelimits.h"
#include "engine/base/cutfailure.h"

#include <algorithm>
#include <jpeglib.h>
#include <new>
#include <vector>

namespace tessarine {

RowSource::~RowSource() = default;

namespace {

// Opens the JPEG and starts decoding its rows; throws CutFailure.
void startRows(JpegDecoder& decoder, const QString& path, Pulse* pulse)
{
    // The pulse is set before opening, so any work that open or start does can beat it.
    decoder.setPulse(pulse);
    decoder.open(path);
    decoder.start();
}

// A JPEG whose displayed rows come in file order: decoded as the rows are read.
class StreamedJpeg : public RowSource {
public:
    void open(const QString& path, Pulse* pulse)
    {
        startRows(m_decoder, path, pulse);
        const JpegHeader& h = m_decoder.header();
        m_width = h.width;
        m_height = h.height;
        m_components = m_decoder.components();
        m_colorSpace = m_decoder.outputColorSpace();
        std::copy(std::begin(h.hSampling), std::end(h.hSampling), m_hSampling);
        std::copy(std::begin(h.vSampling), std::end(h.vSampling), m_vSampling);
        m_icc = h.icc;
        // Orientation 2 needs only each row reversed, so rows keep file order and are flipped as
        // they are read.
        m_mirrored = h.orientation == 2;
    }

    int read(unsigned char** rows, int count) override
    {
        // Only the n rows actually decoded are flipped; the rest of the buffer is left untouched.
        const int n = m_decoder.readRows(rows, count);
        if (m_mirrored)
            for (int i = 0; i < n; ++i)
                mirror(rows[i]);
        return n;
    }

private:
    void mirror(unsigned char* row) const
    {
        const int c = m_components;
        // Swaps whole pixels of c samples from both ends inward. With a width of 5, the pairs
        // (0,4) and (1,3) swap and pixel 2 stays.
        for (int l = 0, r = m_width - 1; l < r; ++l, --r)
            std::swap_ranges(row + l * c, row + l * c + c, row + r * c);
    }

    JpegDecoder m_decoder;
    bool m_mirrored = false;
};

// A JPEG turned by its EXIF orientation: decoded whole, then read out as displayed.
class TurnedJpeg : public RowSource {
public:
    void open(const QString& path, Pulse* pulse)
    {
        JpegDecoder decoder;
        startRows(decoder, path, pulse);
        const JpegHeader& h = decoder.header();
        m_storedWidth = h.width;
        m_storedHeight = h.height;
        m_components = decoder.components();
        m_orientation = h.orientation;
        const std::size_t stride = std::size_t(h.width) * std::size_t(m_components);
        // The size is checked before resizing, so an oversized picture reports "too big" with its
        // own message rather than through bad_alloc.
        if (stride * std::size_t(h.height) > kMaxPictureBytes)
            throw CutFailure::tooBig(path, QStringLiteral("The picture is too big to turn in memory."));
        m_pixels.resize(stride * std::size_t(h.height));
        constexpr int kRowsAtOnce = 32;
        unsigned char* rows[kRowsAtOnce];
        // y advances by what the decoder returns, which may be fewer than asked; a non-positive
        // count means the file ended before its stated height.
        for (int y = 0; y < h.height;) {
            const int want = std::min(kRowsAtOnce, h.height - y);
            for (int i = 0; i < want; ++i)
                rows[i] = m_pixels.data() + std::size_t(y + i) * stride;
            const int n = decoder.readRows(rows, want);
            if (n <= 0)
                throw CutFailure::unreadable(path, QStringLiteral("The picture ended early."));
            y += n;
        }
        // When the orientation swaps the axes, the displayed width and height and each component's
        // sampling factors swap too.
        const bool swap = OrientationSwapsAxes(h.orientation);
        m_width = swap ? h.height : h.width;
        m_height = swap ? h.width : h.height;
        for (int c = 0; c < 4; ++c) {
            m_hSampling[c] = swap ? h.vSampling[c] : h.hSampling[c];
            m_vSampling[c] = swap ? h.hSampling[c] : h.vSampling[c];
        }
        m_icc = h.icc;
        m_colorSpace = decoder.outputColorSpace();
    }

    int read(unsigned char** rows, int count) override
    {
        // The count is clamped to the rows left, so a read after the last row returns 0.
        const int n = std::min(count, m_height - m_next);
        const int c = m_components;
        for (int i = 0; i < n; ++i, ++m_next) {
            int sx0 = 0, sy0 = 0, sx1 = 0, sy1 = 0;
            StoredPixelOf(m_orientation, 0, m_next, m_storedWidth, m_storedHeight, sx0, sy0);
            StoredPixelOf(m_orientation, 1, m_next, m_storedWidth, m_storedHeight, sx1, sy1);
            // Two neighbouring displayed pixels give the stored-pixel stride for the whole row. If
            // one displayed column moves one stored row down, step is m_storedWidth * c. The copy
            // below relies on this stride staying the same along the row.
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
    void open(const QString& path, const OtherPicture* picture)
    {
        // A null picture, or rows() returning none, leaves m_rows empty, and that is reported as
        // out of memory.
        if (picture)
            m_rows = picture->rows();
        if (!m_rows)
            throw CutFailure::tooBig(path, QStringLiteral("Out of memory"));
        m_width = m_rows->width();
        m_height = m_rows->height();
        m_components = m_rows->components();
        // A single component is taken as grey; anything else is taken as RGB.
        m_colorSpace = m_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
        m_icc = m_rows->icc();
    }

    int read(unsigned char** rows, int count) override
    {
        const int n = std::min(count, m_height - m_next);
        for (int i = 0; i < n; ++i, ++m_next)
            std::copy_n(m_rows->row(m_next), rowBytes(), rows[i]);
        return n;
    }

private:
    std::unique_ptr<OtherPictureRows> m_rows;
    int m_next = 0;
};

} // namespace

std::unique_ptr<RowSource> RowSource::open(const PictureHolder& holder, Pulse* pulse)
{
    // A bad_alloc from any source's open() becomes a "too big" CutFailure for the holder's path.
    try {
        switch (holder.kind()) {
        case PictureHolder::Kind::Jpeg:
            // Orientations that keep row order stream; all others are decoded whole so they can be
            // turned.
            if (OrientationKeepsRowOrder(holder.exifOrientation())) {
                auto source = std::make_unique<StreamedJpeg>();
                source->open(holder.path(), pulse);
                return source;
            } else {
                auto source = std::make_unique<TurnedJpeg>();
                source->open(holder.path(), pulse);
                return source;
            }
        case PictureHolder::Kind::Image: {
            auto source = std::make_unique<ImageRows>();
            source->open(holder.path(), holder.picture());
            return source;
        }
        case PictureHolder::Kind::Empty:
            break;
        }
    } catch (const std::bad_alloc&) {
        throw CutFailure::tooBig(holder.path(), QStringLiteral("Out of memory"));
    }
    // Reached only for Kind::Empty, which breaks out of the switch.
    throw CutFailure::unreadable(holder.path(), QStringLiteral("No picture is loaded."));
}

} // namespace tessarine
