// libFuzzer target: the picture's pixels decoded twice, once with Tessarine's own reader of the Huffman codes (as
// --verify reads the tiles) and once with libjpeg's. The promise checked: whenever the own reader decodes the
// picture without a failure, libjpeg does too, to the same rows, sample for sample (the own reader may refuse
// more: it sees every bit string that is no code). The grid bytes of FuzzCase are not used. See README.md.

#include "fuzzcase.h"

#include "engine/base/cutfailure.h"
#include "engine/jpeg/jpegdecoder.h"

#include <cstdint>
#include <optional>
#include <vector>

using namespace tessarine;
using namespace tessarine::fuzz;

namespace {

// Every row, or nothing when the decoder fails.
std::optional<std::vector<unsigned char>> decodeAll(const QString& path, bool own, bool* taken = nullptr)
{
    JpegDecoder decoder;
    decoder.setOwnCodeReading(own);
    try {
        decoder.open(path);
        decoder.start();
        if (taken)
            *taken = decoder.readsOwnCodes();
        const std::size_t rowBytes = std::size_t(decoder.header().width) * std::size_t(decoder.components());
        std::vector<unsigned char> pixels(rowBytes * std::size_t(decoder.header().height));
        for (int y = 0; y < decoder.header().height; ++y) {
            unsigned char* row = pixels.data() + std::size_t(y) * rowBytes;
            if (decoder.readRows(&row, 1) != 1)
                return std::nullopt;
        }
        return pixels;
    } catch (const CutFailure&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const FuzzRun run(data, size);
    if (run.leftOut())
        return 0;
    bool taken = false;
    const auto own = decodeAll(run.picture(), true, &taken);
    if (!taken || !own)
        return 0;
    const auto plain = decodeAll(run.picture(), false);
    if (!plain)
        broken(QStringLiteral("the own code reader decoded a picture that libjpeg refuses"));
    if (*plain != *own)
        broken(QStringLiteral("the own code reader's rows differ from libjpeg's"));
    return 0;
}
