/*
 * Builds the marker segments that go before a tile's coded data. The constructor turns the
 * source's header into the colour-space marker and the DQT markers once; makeHead() puts the start
 * marker, colour, EXIF, ICC and DQT markers into head(), and make() also builds the DHT markers
 * and scan header into scanHead(). m_baseline is shared state: quantMarkers() clears it for 16-bit
 * tables or slots above 1, make() clears it for Huffman slots above 1, and frame() reads it to
 * choose SOF0 or SOF1, so frame() reflects the Huffman slots only once make() has run.
 */
#include "engine/jpeg/tileheader.h"

#include "engine/jpeg/zigzag.h"

#include <algorithm>

namespace tessarine {

namespace {

// Marker codes besides those jpeglib.h names.
constexpr int kSoi = 0xD8;
constexpr int kSof0 = 0xC0; // baseline
constexpr int kSof1 = 0xC1; // extended sequential
constexpr int kDht = 0xC4;
constexpr int kDqt = 0xDB;
constexpr int kSos = 0xDA;

void appendMarker(QByteArray& out, int marker, const QByteArray& body)
{
    // The length counts its own two bytes but not the 0xFF and the code; a 65-byte 8-bit DQT body
    // gives 67 (0x0043).
    const int length = int(body.size()) + 2;
    out.append(char(0xFF)).append(char(marker)).append(char(length >> 8)).append(char(length & 0xFF)).append(body);
}

void appendWord(QByteArray& out, int value)
{
    out.append(char(value >> 8)).append(char(value & 0xFF));
}

// The same colour-space marker libjpeg writes for the colour space, so that a decoder reads the tiles' colours as
// the source's.
QByteArray colourMarker(const jpeg_decompress_struct& cinfo)
{
    QByteArray marker;
    const J_COLOR_SPACE space = cinfo.jpeg_color_space;
    if (space == JCS_GRAYSCALE || space == JCS_YCbCr) {
        const bool saw = cinfo.saw_JFIF_marker;
        const int major = cinfo.JFIF_major_version;
        // The size of 5 keeps the terminating zero, which is part of the identifier.
        QByteArray jfif("JFIF", 5);
        // A JFIF version other than 1.x or 2.x is written as 1.01, and so is a source without a
        // JFIF marker.
        const bool copy = saw && (major == 1 || major == 2);
        jfif.append(char(copy ? major : 1)).append(char(copy ? cinfo.JFIF_minor_version : 1));
        jfif.append(char(saw ? cinfo.density_unit : 0));
        appendWord(jfif, saw ? cinfo.X_density : 1);
        appendWord(jfif, saw ? cinfo.Y_density : 1);
        // A thumbnail width and height of zero mean no thumbnail follows.
        jfif.append(char(0)).append(char(0));
        appendMarker(marker, JPEG_APP0, jfif);
    } else if (space == JCS_RGB || space == JCS_CMYK || space == JCS_YCCK) {
        QByteArray adobe("Adobe", 5);
        // The version word of 100 and two zero flag words are followed by the transform byte: 2
        // for YCCK, 0 for no transform.
        appendWord(adobe, 100);
        appendWord(adobe, 0);
        appendWord(adobe, 0);
        adobe.append(char(space == JCS_YCCK ? 2 : 0));
        appendMarker(marker, JPEG_APP0 + 14, adobe);
    }
    return marker;
}

// The DQT marker of every table a component names, once each; baseline ends false for one that a baseline frame
// cannot hold, complete for a component that names no table.
QByteArray quantMarkers(const jpeg_decompress_struct& cinfo, const ScanComponents& components, bool& baseline,
                        bool& complete)
{
    QByteArray markers;
    bool slotDone[NUM_QUANT_TBLS] = {};
    for (int c = 0; c < components.count; ++c) {
        const int slot = components.frame[c].quantSlot;
        // A slot out of range, or one with no table, leaves the markers incomplete (see valid()).
        if (slot < 0 || slot >= NUM_QUANT_TBLS || !cinfo.quant_tbl_ptrs[slot]) {
            complete = false;
            continue;
        }
        // Components that share a slot, often Cb and Cr, get one DQT between them.
        if (slotDone[slot])
            continue;
        slotDone[slot] = true;
        std::uint16_t quant[64] = {}; // natural order
        std::copy(cinfo.quant_tbl_ptrs[slot]->quantval, cinfo.quant_tbl_ptrs[slot]->quantval + 64, quant);
        // An entry above 255 needs 16-bit precision (0x10 in the first byte), which a baseline
        // frame forbids, as it does slots 2 and 3.
        const bool wide = std::any_of(quant, quant + 64, [](std::uint16_t q) { return q > 255; });
        baseline = baseline && !wide && slot <= 1;
        QByteArray body;
        body.append(char((wide ? 0x10 : 0) | slot));
        // DQT stores entries in zigzag order, so the i-th byte is taken from the natural position
        // kZigzag[i].
        for (int i = 0; i < 64; ++i) {
            if (wide)
                appendWord(body, quant[kZigzag[i]]);
            else
                body.append(char(quant[kZigzag[i]]));
        }
        appendMarker(markers, kDqt, body);
    }
    return markers;
}

// The ICC profile in chunks, as jpeg_write_icc_profile() writes it.
void appendIcc(QByteArray& out, const QByteArray& icc)
{
    constexpr int kIccChunk = 65519;
    // Each chunk holds at most 65519 bytes, so a 70000-byte profile gives chunks of 65519 and 4481
    // bytes, and an empty one writes no marker at all.
    const int chunks = int((icc.size() + kIccChunk - 1) / kIccChunk);
    for (int i = 0; i < chunks; ++i) {
        QByteArray body("ICC_PROFILE", 12);
        // Sequence numbers count from 1, and each chunk also carries the total count.
        body.append(char(i + 1)).append(char(chunks)).append(icc.mid(qsizetype(i) * kIccChunk, kIccChunk));
        appendMarker(out, JPEG_APP0 + 2, body);
    }
}

void appendHuffmanTable(QByteArray& out, int cls, int slot, const HuffmanTable& table)
{
    QByteArray body;
    // The class goes in the high nibble, the slot in the low one.
    body.append(char(cls << 4 | slot));
    // The code counts for lengths 1 to 16 are followed by the table's count of values.
    for (int l = 1; l <= 16; ++l)
        body.append(char(table.bits[l]));
    body.append(reinterpret_cast<const char*>(table.values), table.count);
    appendMarker(out, kDht, body);
}

} // namespace

TileHeader::TileHeader(const jpeg_decompress_struct& cinfo, const ScanComponents& components)
    : m_components(components), m_colour(colourMarker(cinfo))
{
    // m_baseline and m_complete start true, so this call can only turn them false.
    m_quant = quantMarkers(cinfo, components, m_baseline, m_complete);
}

QByteArray TileHeader::marker(int code, const QByteArray& body)
{
    QByteArray out;
    appendMarker(out, code, body);
    return out;
}

QByteArray TileHeader::huffmanMarker(int cls, int slot, const HuffmanTable& table)
{
    QByteArray out;
    appendHuffmanTable(out, cls, slot, table);
    return out;
}

void TileHeader::makeHead(const QByteArray& exif, const QByteArray& icc)
{
    // The head is rebuilt from empty on every call, so calling this again with other EXIF or ICC
    // bodies replaces the earlier ones.
    m_head.clear();
    m_head.append(char(0xFF)).append(char(kSoi));
    m_head.append(m_colour);
    if (!exif.isEmpty())
        appendMarker(m_head, JPEG_APP0 + 1, exif);
    appendIcc(m_head, icc);
    m_head.append(m_quant);
}

void TileHeader::make(const QByteArray& exif, const QByteArray& icc, const HuffmanTables& tables)
{
    makeHead(exif, icc);
    m_scanHead.clear();
    // Each DC and AC slot is defined once, even when several components share it.
    bool dcDone[NUM_HUFF_TBLS] = {};
    bool acDone[NUM_HUFF_TBLS] = {};
    QByteArray sos;
    sos.append(char(m_components.count));
    for (int i = 0; i < m_components.count; ++i) {
        const ScanComponents::Scan& scan = m_components.scan[i];
        // Baseline also allows only Huffman slots 0 and 1.
        m_baseline = m_baseline && scan.dcSlot <= 1 && scan.acSlot <= 1;
        if (!dcDone[scan.dcSlot]) {
            dcDone[scan.dcSlot] = true;
            appendHuffmanTable(m_scanHead, 0, scan.dcSlot, tables.dcEncoder(scan.dcSlot).table());
        }
        if (!acDone[scan.acSlot]) {
            acDone[scan.acSlot] = true;
            appendHuffmanTable(m_scanHead, 1, scan.acSlot, tables.acTable(scan.acSlot));
        }
        sos.append(char(m_components.frame[scan.frameIndex].id)).append(char(scan.dcSlot << 4 | scan.acSlot));
    }
    // Spectral range 0 to 63 with no successive approximation: a single sequential scan.
    sos.append(char(0)).append(char(63)).append(char(0));
    appendMarker(m_scanHead, kSos, sos);
}

QByteArray TileHeader::frame(int width, int height) const
{
    QByteArray sof;
    // The sample precision is always 8 bits.
    sof.append(char(8));
    appendWord(sof, height);
    appendWord(sof, width);
    sof.append(char(m_components.count));
    for (int c = 0; c < m_components.count; ++c) {
        const ScanComponents::Frame& f = m_components.frame[c];
        sof.append(char(f.id)).append(char(f.hSampling << 4 | f.vSampling)).append(char(f.quantSlot));
    }
    QByteArray marker;
    // The marker is SOF0 only while every quantisation and Huffman table seen so far allowed
    // baseline.
    appendMarker(marker, m_baseline ? kSof0 : kSof1, sof);
    return marker;
}

} // namespace tessarine
