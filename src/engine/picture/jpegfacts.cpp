/*
 * Reads a JPEG's layout and saved quality without decoding its pixels. A decoder failure becomes
 * an empty optional, so callers test the result instead of catching.
 */
#include "engine/picture/jpegfacts.h"

#include "engine/base/cutfailure.h"
#include "engine/jpeg/jpegdecoder.h"
#include "engine/jpeg/sourcequality.h"

namespace tessarine {

std::optional<JpegLayout> ReadJpegLayout(const QString& path)
{
    try {
        JpegDecoder decoder;
        decoder.open(path);
        const JpegHeader& h = decoder.header();
        return JpegLayout{QSize(h.width, h.height), QSize(h.unitWidth, h.unitHeight), h.orientation};
    } catch (const CutFailure&) {
        return std::nullopt;
    }
}

std::optional<int> SavedJpegQuality(const QString& path)
{
    return SourceQuality::ofFile(path);
}

} // namespace tessarine
