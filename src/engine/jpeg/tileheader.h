#pragma once
// The one writer of marker segments: the markers of a copied tile (or of a picture joined from such tiles) before
// its coded data: the start marker, the colour-space marker libjpeg writes for the source's colour space (JFIF or
// Adobe), the EXIF orientation and the ICC profile given, the source's quantisation tables, the frame header with
// the tile's size, the Huffman tables (the DC ones as DcEncoder completes them) and the scan header. Baseline when
// every table allows it, extended sequential otherwise. marker() and huffmanMarker() make single segments.

#include "engine/jpeg/huffmantables.h"
#include "engine/jpeg/scancomponents.h"

#include <QByteArray>

namespace tessarine {

class TileHeader {
public:
    // Takes what the tiles repeat of the source's header (cinfo after jpeg_read_header()).
    TileHeader(const jpeg_decompress_struct& cinfo, const ScanComponents& components);

    // False when a component names no quantisation table: no tile can be made then.
    bool valid() const { return m_complete; }

    // Makes the markers around the frame header, once the tables are built; exif and icc are the bodies of those
    // markers, empty for none.
    void make(const QByteArray& exif, const QByteArray& icc, const HuffmanTables& tables);
    // Only the markers before the frame header (head()), for a writer that codes its own scan.
    void makeHead(const QByteArray& exif, const QByteArray& icc);

    // From the start marker to the quantisation tables.
    const QByteArray& head() const { return m_head; }
    // The frame header of a tile of width x height pixels.
    QByteArray frame(int width, int height) const;
    // The Huffman tables and the scan header.
    const QByteArray& scanHead() const { return m_scanHead; }
    // The DQT markers alone: tiles with the same ones were quantised alike.
    const QByteArray& quantisation() const { return m_quant; }

    // A marker segment: 0xFF, the code, the length and the body.
    static QByteArray marker(int code, const QByteArray& body);
    // The DHT marker of one table; cls 0 for DC, 1 for AC.
    static QByteArray huffmanMarker(int cls, int slot, const HuffmanTable& table);

private:
    const ScanComponents& m_components;
    QByteArray m_colour; // the JFIF or Adobe marker; empty for none
    QByteArray m_quant;  // the DQT markers
    bool m_baseline = true;
    bool m_complete = true;
    QByteArray m_head;
    QByteArray m_scanHead;
};

} // namespace tessarine
