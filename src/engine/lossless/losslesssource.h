#pragma once
// The JPEG a lossless cut reads: the whole file in memory, libjpeg's decompressor over it with the header read
// (up to the first scan), and the block grid that every cut must fall on.
//
// Failures are CutFailures worded for the lossless cut: "No such file" (53), "Not a regular file", "Cannot read
// the picture: …" (70 or 5), "Not a JPEG picture (only JPEGs are cut losslessly)", "Damaged or unsupported JPEG
// data: <libjpeg's message>" (5), and "The picture is too big to cut losslessly" (7) when neither way of cutting
// it fits in kMaxPictureBytes.

#include "engine/base/cutfailure.h"
#include "engine/jpeg/decompressor.h"
#include "engine/jpeg/jpegsource.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace tessarine {

class LosslessSource {
public:
    // One component's share of a grid unit (iMCU), in blocks each way.
    struct ComponentBlocks {
        int h = 1;
        int v = 1;
    };

    explicit LosslessSource(const QString& path);
    LosslessSource(const LosslessSource&) = delete;
    LosslessSource& operator=(const LosslessSource&) = delete;

    jpeg_decompress_struct& cinfo() { return *m_decompressor->get(); }
    const jpeg_decompress_struct& cinfo() const { return *m_decompressor->get(); }
    const Decompressor& decompressor() const { return *m_decompressor; }
    JpegErrorManager* errors() { return m_decompressor->errors(); }
    const JpegErrorManager& errors() const { return std::as_const(*m_decompressor).errors(); }
    JpegSource& source() { return *m_source; }
    const QByteArray& bytes() const { return m_bytes; }

    int orientation() const { return m_orientation; }
    const QByteArray& icc() const { return m_icc; }
    // The stored block grid: the size of a grid unit in pixels, and each component's blocks in it.
    int unitWidth() const { return m_unitWidth; }
    int unitHeight() const { return m_unitHeight; }
    const ComponentBlocks& blocks(int component) const { return m_blocks[component]; }
    // Where the coded data of the scan the header stopped at starts in bytes(); npos before that is known.
    std::size_t scanStart() const;

    // The failures of a lossless cut.
    static CutFailure damaged(const QString& detail);
    static CutFailure tooBig();
    // libjpeg's failure (caught by the error manager) as one of them.
    CutFailure libjpegFailure() const;

private:
    void readFile(const QString& path);
    void readHeader();
    void checkSize() const;

    QByteArray m_bytes;
    std::unique_ptr<Decompressor> m_decompressor;
    std::unique_ptr<JpegSource> m_source;
    int m_orientation = 1;
    QByteArray m_icc;
    int m_unitWidth = 8;
    int m_unitHeight = 8;
    ComponentBlocks m_blocks[MAX_COMPONENTS];
};

} // namespace tessarine
