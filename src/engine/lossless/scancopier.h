#pragma once
// Lossless tiles of a sequential Huffman-coded JPEG, made by copying the picture's coded bits. Each tile's data is
// the source's own bit string for the blocks of its rectangle, with the tables of the source: only the first DC
// difference of each component at the start of every row of a tile (and after each restart marker) is coded
// again, against the tile's own previous block. Nothing is decoded into coefficient arrays and nothing is
// Huffman-coded again, so this is several times cheaper than copying coefficients (LosslessCutter's general way),
// and the tiles are bit for bit what that way would give, decoded.
//
// It streams: the scan is read from its file a chunk at a time, one row of coding units (MCUs) after another, and
// each row is added to the tiles it belongs to as soon as it is read; what the rows before read is then dropped.
// So it holds a row and a chunk of the scan, whatever the picture's size.
//
// It takes only the usual kind of JPEG: one sequential scan of every component, 8-bit samples, Huffman coding,
// restart markers or not. Whatever else it meets (a table that is not complete, a code that is not in a table, data
// that ends early or goes on after the scan, markers out of order, a DC difference that the tile's tables cannot
// code) makes it answer false, and the caller cuts the picture the general way, which judges the data as libjpeg
// does. Every check is made before a tile would be wrong: a false answer leaves nothing that must be kept.
//
// Use: suits(), then prepare() with the tile columns; parseRow() for every row of coding units in turn, each
// followed by add() for the tiles of its columns (begin() before a tile's first row, end() after its last), and
// finish() after the last row.

#include "engine/lossless/storedtile.h"
#include "engine/lossless/tileemitter.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace tessarine {

class ScanCopier {
public:
    // A tile's stored rectangle, on the coding-unit grid (its right and bottom edges may be the picture's).
    using Tile = StoredTile;
    // The scan is read from its file this many bytes at a time, unless the caller says otherwise.
    static constexpr std::size_t kChunk = std::size_t(256) << 10;

    // Whether the scan that jpeg_read_header() stopped at can be copied: sequential Huffman coding of 8-bit
    // samples, one scan holding every component, the full spectrum, every table it names defined.
    static bool suits(const jpeg_decompress_struct& cinfo);
    // False when a file of fileBytes bytes is too short to hold the picture's blocks (each takes at least two
    // bits): such a picture is damaged, and copying cannot succeed.
    static bool couldHold(const jpeg_decompress_struct& cinfo, std::uint64_t fileBytes);

    // cinfo: the source after jpeg_read_header() (not used after prepare()); file: the source, standing at the
    // scan's first coded byte, read chunkBytes at a time from prepare() on; it must outlive the copier.
    ScanCopier(const jpeg_decompress_struct& cinfo, std::FILE* file, std::size_t chunkBytes = kChunk);
    ~ScanCopier();
    ScanCopier(const ScanCopier&) = delete;
    ScanCopier& operator=(const ScanCopier&) = delete;

    // Makes the tables and starts reading the scan. columnStarts: the stored left edge, in pixels, of every column,
    // on the coding-unit grid, in increasing order from 0: every tile's left edge and every right edge inside the
    // picture. False when it cannot be copied (or columnStarts is not so).
    bool prepare(const std::vector<int>& columnStarts, const QByteArray& exif, const QByteArray& icc);

    // Rows of coding units, and their size in stored pixels.
    int unitRows() const;
    int unitWidth() const;
    int unitHeight() const;

    // Reads the next row of coding units (dropping what the rows before read: their tiles must have them by then);
    // false when its data is not as a sound picture's would be.
    bool parseRow();
    // After the last row: true when the scan's data ends exactly there, as it should.
    bool finish();
    // After the copier declined (parseRow(), finish() or a tile's copy answered false): reads the rest of the scan
    // and names the damage for which the picture must be refused, or returns nothing when it may be cut from its
    // coefficients instead. Damage is fill bytes before a stuffed zero anywhere in the scan (libjpeg reads them one
    // way or another depending on its buffering: EntropyCodedData), or a bit string that is no code of its table
    // in a scan otherwise sound as far as its markers go: any decoder that reads the scan meets that string (libjpeg
    // says so only where it reads without its fast path; elsewhere it takes the string for a zero).
    QString damage();

    // Where a tile lies (its column and rows); false when it is no tile of the columns prepared.
    bool place(const Tile& tile, TileEmitter::Place& where) const;
    // Starts a tile that lies at `where`.
    void begin(TileEmitter::Tile& out, const TileEmitter::Place& where) const;
    // Adds the row parsed last to a tile of column `column`; false when it cannot be copied after all.
    bool add(TileEmitter::Tile& out, int column) const;
    // Ends a tile after its last row.
    void end(TileEmitter::Tile& out) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace tessarine
