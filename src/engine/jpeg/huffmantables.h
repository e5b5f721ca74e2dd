#pragma once
// The Huffman tables of a scan, by slot: the source's tables as its DHT markers held them, decoders for reading
// the scan's codes, and the DC encoders that code a tile's first DC differences anew.

#include "engine/jpeg/dcencoder.h"
#include "engine/jpeg/huffmandecoder.h"
#include "engine/jpeg/huffmantable.h"
#include "engine/jpeg/scancomponents.h"

namespace tessarine {

class HuffmanTables {
public:
    // Takes every table libjpeg's header reader kept.
    explicit HuffmanTables(const jpeg_decompress_struct& cinfo);

    // Makes the decoders and the DC encoders of the tables the scan's components name; false for a table libjpeg
    // would refuse.
    bool build(const ScanComponents& components);

    const HuffmanDecoder& dcDecoder(int slot) const { return m_dcDecoders[slot]; }
    const HuffmanDecoder& acDecoder(int slot) const { return m_acDecoders[slot]; }
    const DcEncoder& dcEncoder(int slot) const { return m_dcEncoders[slot]; }
    const HuffmanTable& acTable(int slot) const { return m_acTables[slot]; }

private:
    HuffmanTable m_dcTables[NUM_HUFF_TBLS];
    HuffmanTable m_acTables[NUM_HUFF_TBLS];
    HuffmanDecoder m_dcDecoders[NUM_HUFF_TBLS];
    HuffmanDecoder m_acDecoders[NUM_HUFF_TBLS];
    DcEncoder m_dcEncoders[NUM_HUFF_TBLS];
};

} // namespace tessarine
