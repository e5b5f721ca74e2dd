#pragma once
// One input of the libFuzzer targets: a grid and a JPEG. The picture starts at the first start marker (FF D8)
// among the input's first three bytes; the bytes before it choose the grid: none, 2 x 3; one byte b,
// (1 + b / 16) x (1 + b % 16); two bytes r c, (1 + r % 16) x (1 + c % 16). An input with no start marker there
// is a grid of its first two bytes and a picture of the rest (which Tessarine must refuse).
//
// The promises both targets check, and what they do when one is broken: print it and abort, so that libFuzzer
// keeps the input.

#include "rawpicture.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>

namespace tessarine::fuzz {

struct FuzzCase {
    int rows = 2;
    int cols = 3;
    const unsigned char* picture = nullptr;
    std::size_t size = 0;

    static FuzzCase of(const unsigned char* data, std::size_t size);
};

// Pictures that claim more pixels than this (256 x 256; the seeds are smaller) are left out: a mutated header
// claims thousands of pixels each way, and decoding them would take most of the campaign's time (the tests cut
// large pictures).
constexpr std::size_t kMaxFuzzPixels = std::size_t(1) << 16;

class ScratchFolder;

// One run of a target: the input's case, its picture written to a scratch folder ("picture.jpg") beside an empty
// folder for the tiles ("tiles"). A picture that claims more than kMaxFuzzPixels gets no folder: the run is left
// out.
class FuzzRun {
public:
    FuzzRun(const unsigned char* data, std::size_t size);
    ~FuzzRun();
    FuzzRun(const FuzzRun&) = delete;
    FuzzRun& operator=(const FuzzRun&) = delete;

    bool leftOut() const { return !m_scratch; }
    const FuzzCase& input() const { return m_input; }
    const QString& picture() const { return m_picture; }
    const QString& tiles() const { return m_tiles; }

private:
    FuzzCase m_input;
    std::unique_ptr<ScratchFolder> m_scratch;
    QString m_picture;
    QString m_tiles;
};

[[noreturn]] void broken(const QString& promise, const QStringList& entries = {});

// A tile as libjpeg decodes it; a tile that cannot be read or decoded, or decodes with a warning, breaks a promise.
RawPicture decodeTile(const QString& name);

// The output folder holds exactly the tiles named (cut), or nothing (refused): no other file, no folder.
void checkAllOrNothing(const QString& folder, const QStringList& tiles, bool cut);

} // namespace tessarine::fuzz
