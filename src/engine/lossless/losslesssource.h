#pragma once
// The JPEG a lossless cut reads: its file, libjpeg's decompressor with the header read (up to the first scan), and
// the block grid that every cut must fall on.
//
// A picture the bit copier takes (ScanCopier::suits()) is never held whole: the copier reads its scan from the
// file as it goes (scanStream()). Any other picture, or one the copier declines, is cut from its coefficients,
// which libjpeg reads from the whole file in memory (holdWhole()): that way is bounded by the memory limit.
//
// Failures are CutFailures worded for the lossless cut: "No such file" (53), "Not a regular file", "Cannot read
// the picture: …" (70 or 5), "Not a JPEG picture (only JPEGs are cut losslessly)", "Damaged or unsupported JPEG
// data: <libjpeg's message>" (5), and "The picture is too big to cut losslessly" (7) when no way of cutting it
// fits in the memory limit.

#include "engine/base/cutfailure.h"
#include "engine/base/picturelimits.h"
#include "engine/jpeg/decompressor.h"
#include "engine/jpeg/jpegsource.h"
#include "services/fileops.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace tessarine {

class Pulse;

class LosslessSource {
public:
    // One component's share of a grid unit (iMCU), in blocks each way.
    struct ComponentBlocks {
        int h = 1;
        int v = 1;
    };

    // memoryLimit: what cutting from coefficients may take (the file held whole, and the coefficients).
    explicit LosslessSource(const QString& path, std::size_t memoryLimit = kMaxPictureBytes);
    LosslessSource(const LosslessSource&) = delete;
    LosslessSource& operator=(const LosslessSource&) = delete;

    jpeg_decompress_struct& cinfo() { return *m_decompressor->get(); }
    const jpeg_decompress_struct& cinfo() const { return *m_decompressor->get(); }
    const Decompressor& decompressor() const { return *m_decompressor; }
    JpegErrorManager* errors() { return m_decompressor->errors(); }
    const JpegErrorManager& errors() const { return std::as_const(*m_decompressor).errors(); }
    JpegSource& source() { return *m_source; }

    int orientation() const { return m_orientation; }
    const QByteArray& icc() const { return m_icc; }
    // The stored block grid: the size of a grid unit in pixels, and each component's blocks in it.
    int unitWidth() const { return m_unitWidth; }
    int unitHeight() const { return m_unitHeight; }
    const ComponentBlocks& blocks(int component) const { return m_blocks[component]; }

    // The file, standing at the first coded byte of the scan the header stopped at; null when it cannot be put
    // there. Not once the file is held whole.
    std::FILE* scanStream();
    // Whether cutting from coefficients fits in the memory limit.
    bool coefficientsFit() const;
    // Makes the decompressor read from the whole file in memory, its header read again, for libjpeg's coefficient
    // reading (done once; the decompressor is a new one then). Throws CutFailure: the file's failure, or when
    // cutting from coefficients does not fit, libjpeg's decoder's verdict (it reads a strip at a time): damaged
    // when it finds the picture so, too big otherwise. pulse beats meanwhile.
    void holdWhole(Pulse& pulse);
    bool heldWhole() const { return m_heldWhole; }

    // The failures of a lossless cut.
    static CutFailure damaged(const QString& detail);
    static CutFailure tooBig();
    // libjpeg's failure (caught by the error manager) as one of them.
    CutFailure libjpegFailure() const;

private:
    void openFile(const QString& path);
    void readHeader();
    std::size_t coefficientBytes() const;

    QString m_path;
    FileHandle m_file;
    std::uint64_t m_fileBytes = 0;
    std::uint64_t m_scanStart = 0;
    std::size_t m_memoryLimit;
    QByteArray m_bytes; // the whole file, once held
    bool m_heldWhole = false;
    std::unique_ptr<Decompressor> m_decompressor;
    std::unique_ptr<JpegSource> m_source;
    int m_orientation = 1;
    QByteArray m_icc;
    int m_unitWidth = 8;
    int m_unitHeight = 8;
    ComponentBlocks m_blocks[MAX_COMPONENTS];
};

} // namespace tessarine
