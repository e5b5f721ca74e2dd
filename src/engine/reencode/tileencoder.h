#pragma once
// Encodes one tile with libjpeg into its TileFile, fed a few rows at a time; the JPEG stream is gathered in a
// buffer of bounded size and appended to the file whenever that fills (no file stays open, see TileFile). The
// tile takes the colour space, component sampling and ICC profile it is given and carries no other metadata (no
// EXIF, no thumbnail).

#include "engine/output/tilebatch.h"
#include "engine/output/tilefile.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace tessarine {

struct TileFormat {
    int width = 0;
    int height = 0;
    int components = 3;
    int colorSpace = 0;       // J_COLOR_SPACE of the rows handed in; the tile is written in the same space
                              // (JCS_RGB rows are written as YCbCr, JCS_RGB planes as RGB)
    int hSampling[4] = {};    // 0: libjpeg's default (2x2 luma, 4:2:0) for that component
    int vSampling[4] = {};
    int quality = 85;         // 0..255; the encoder uses 1..100
    bool planes = false;      // fed with writePlanes() in the file's own samples (colorSpace, hSampling and
                              // vSampling must then be those of the samples)
    QByteArray icc;           // written into the tile when not empty
};

// Throws CutFailure 6 "Overflow" (Cause::Request) for a quality outside 0..255, the range a tile's quality is
// taken from.
void CheckTileQuality(int quality);

class TileEncoder {
public:
    // The tile of `cell` (from 0; -1 for a picture saved alone), whose file is made in the picture's staging
    // folders, which must outlive the encoder.
    TileEncoder(const QString& finalPath, int cell, StagingFolders& staging);
    ~TileEncoder();
    TileEncoder(const TileEncoder&) = delete;
    TileEncoder& operator=(const TileEncoder&) = delete;

    // Each throws CutFailure::tileWrite(cell, status, errno) when the tile cannot be written (see WriteStatus);
    // the encoder is finished then: its temporary file is gone and further calls fail.
    void begin(const TileFormat& format);
    // Rows of format.width x components samples each.
    void write(unsigned char** rows, int count);
    // One row of MCUs: planes[c] holds vSampling[c] x 8 rows of component c (rows below the tile repeat its
    // last row), each at least the tile's padded component width.
    void writePlanes(unsigned char*** planes);
    // Completes the JPEG stream and writes out its last bytes (still under the temporary name). The encoder's
    // memory is freed; only the file is kept.
    void finish();
    // Hands the finished tile over to `batch`, to be renamed to the tile's name with the picture's other tiles.
    void handTo(TileBatch& batch);

    int cell() const { return m_cell; }
    const QString& finalPath() const { return m_file.finalPath(); }

private:
    struct State;
    [[noreturn]] void fail(int status);
    // fail() with the status of libjpeg's failure.
    [[noreturn]] void failInLibjpeg();
    TileFile m_file;
    int m_cell;
    std::unique_ptr<State> m_state;
};

} // namespace tessarine
