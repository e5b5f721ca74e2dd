#pragma once
// Lossless tiles of a sequential Huffman-coded JPEG, made by copying the picture's coded bits. Each tile's data is
// the source's own bit string for the blocks of its rectangle, with the tables of the source: only the first DC
// difference of each component at the start of every row of a tile (and after each restart marker) is coded
// again, against the tile's own previous block. Nothing is decoded into coefficient arrays and nothing is
// Huffman-coded again, so this is several times cheaper than copying coefficients (LosslessCutter's general way),
// and the tiles are bit for bit what that way would give, decoded.
//
// It takes only the usual kind of JPEG: one sequential scan of every component, 8-bit samples, Huffman coding,
// restart markers or not. Whatever else it meets (a table that is not complete, a code that is not in a table, data
// that ends early or goes on after the scan, markers out of order, a DC difference that the tile's tables cannot
// code) makes it answer false, and the caller cuts the picture the general way, which judges the data as libjpeg
// does. Every check is made before a tile would be wrong: a false answer leaves nothing that must be kept.
//
// Use: suits(), then prepare() with the tile columns, parseRow() for every row of coding units (MCUs) in turn and
// finish(); writeTile() for a tile whose rows are parsed may run on other threads meanwhile.

#include "engine/lossless/storedtile.h"

#include <QByteArray>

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

    // Whether the scan that jpeg_read_header() stopped at can be copied: sequential Huffman coding of 8-bit
    // samples, one scan holding every component, the full spectrum, every table it names defined.
    static bool suits(const jpeg_decompress_struct& cinfo);
    // About how much memory copying a picture that suits() takes, in bytes: the file (fileBytes, held by the
    // caller), its data once more, and what is kept of each row of coding units for `columns` columns of tiles.
    static std::size_t memoryNeeded(const jpeg_decompress_struct& cinfo, std::size_t fileBytes, int columns);
    // False when a file of fileBytes bytes is too short to hold the picture's blocks (each takes at least two
    // bits): such a picture is damaged, and copying cannot succeed.
    static bool couldHold(const jpeg_decompress_struct& cinfo, std::size_t fileBytes);

    // cinfo: the source after jpeg_read_header() (not used after prepare()); data: the whole file, which must
    // outlive the copier; scanStart: the offset of the scan's first coded byte.
    ScanCopier(const jpeg_decompress_struct& cinfo, const unsigned char* data, std::size_t length,
               std::size_t scanStart);
    ~ScanCopier();
    ScanCopier(const ScanCopier&) = delete;
    ScanCopier& operator=(const ScanCopier&) = delete;

    // Reads the scan's data (as far as the marker that ends it) and makes the tables. columnStarts: the stored
    // left edge, in pixels, of every column, on the coding-unit grid, in increasing order from 0: every tile's
    // left edge and every right edge inside the picture (so a tile runs over one or more whole columns, and
    // tiles may overlap). False when it cannot be copied (or columnStarts is not so).
    bool prepare(const std::vector<int>& columnStarts, const QByteArray& exif, const QByteArray& icc);

    // Rows of coding units, and their size in stored pixels.
    int unitRows() const;
    int unitWidth() const;
    int unitHeight() const;

    // Reads the next row of coding units; false when its data is not as a sound picture's would be.
    bool parseRow();
    // After the last row: true when the scan's data ends exactly there, as it should.
    bool finish() const;
    // After parseRow() answered false: true when that was because the data holds a bit string that is no code of
    // its table. Any decoder that reads the scan meets it there, so the picture is damaged for certain (libjpeg
    // says so only where it reads without its fast path; elsewhere it takes the string for a zero).
    bool badCode() const;

    // Writes the whole tile (a JPEG file) to file; its rows must be parsed. False when it cannot be copied after
    // all; write errors are left in the stream's error state. May run on several threads at once, also while
    // parseRow() reads later rows.
    bool writeTile(std::FILE* file, const Tile& tile) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace tessarine
