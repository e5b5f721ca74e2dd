#pragma once
// Encodes one tile with libjpeg into its TileFile, fed a few rows at a time; the JPEG stream is gathered in a
// buffer of bounded size and appended to the file whenever that fills (no file stays open, see TileFile). The
// tile takes the colour space, component sampling and ICC profile it is given and carries no other metadata (no
// EXIF, no thumbnail).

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

class TileEncoder {
public:
    // The tile's file is made in the picture's staging folders, which must outlive the encoder.
    TileEncoder(const QString& finalPath, StagingFolders& staging);
    ~TileEncoder();
    TileEncoder(const TileEncoder&) = delete;
    TileEncoder& operator=(const TileEncoder&) = delete;

    // Each returns a WriteStatus (0 when all went well). After a failure the encoder is finished: its temporary
    // file is gone and further calls fail.
    int begin(const TileFormat& format);
    // Rows of format.width x components samples each.
    int write(unsigned char** rows, int count);
    // One row of MCUs: planes[c] holds vSampling[c] x 8 rows of component c (rows below the tile repeat its
    // last row), each at least the tile's padded component width.
    int writePlanes(unsigned char*** planes);
    // Completes the JPEG stream and writes out its last bytes (still under the temporary name). The encoder's
    // memory is freed; only the file's names are kept.
    int finish();
    // Renames the finished file to the tile's name (the temporary file is removed when that fails).
    int commit();
    // Removes the tile that commit() put in place.
    void withdraw();

    const QString& finalPath() const { return m_file.finalPath(); }

private:
    struct State;
    int failed(int status);
    TileFile m_file;
    std::unique_ptr<State> m_state;
};

} // namespace tessarine
