#include "engine/lossless/scancopier.h"

#include "engine/lossless/bytesink.h"
#include "engine/lossless/dcencoder.h"
#include "engine/lossless/huffmandecoder.h"
#include "engine/lossless/huffmantable.h"
#include "engine/lossless/scandata.h"

#include <algorithm>
#include <atomic>

namespace tessarine {

namespace {

// Marker codes besides those jpeglib.h names.
constexpr int kSoi = 0xD8;
constexpr int kSof0 = 0xC0; // baseline
constexpr int kSof1 = 0xC1; // extended sequential
constexpr int kDht = 0xC4;
constexpr int kDqt = 0xDB;
constexpr int kSos = 0xDA;

// The zigzag order of a DQT marker's entries: entry i is the coefficient kZigzag[i] in natural order.
constexpr int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// What a row of a tile is made of, in order: runs of the source's bits, and DC differences coded anew.
struct Op {
    enum Kind : std::uint8_t { Copy, DcAfterTile, DcAfter };
    std::uint64_t begin = 0; // Copy: the source's bits [begin, end)
    std::uint64_t end = 0;
    // Dc ops: the block's DC value, coded as its difference from the DC value of the component's previous block
    // in the tile: the one the tile writer last wrote (DcAfterTile, at a tile row's start) or `previous` (DcAfter,
    // after a restart marker inside the row, where the source's difference was taken from zero).
    std::int32_t value = 0;
    std::int32_t previous = 0;
    Kind kind = Copy;
    std::uint8_t component = 0; // in scan order
};

// One row of coding units: the ops of each column of tiles, and the DC values its last blocks leave.
struct UnitRow {
    std::vector<Op> ops;
    std::vector<std::uint32_t> columnOps;  // ops of column j: [columnOps[j], columnOps[j + 1])
    std::vector<std::int32_t> lastDc;      // [column * components + component]
};

void appendMarker(QByteArray& out, int marker, const QByteArray& body)
{
    const int length = int(body.size()) + 2;
    out.append(char(0xFF)).append(char(marker)).append(char(length >> 8)).append(char(length & 0xFF)).append(body);
}

void appendWord(QByteArray& out, int value)
{
    out.append(char(value >> 8)).append(char(value & 0xFF));
}

} // namespace

struct ScanCopier::Impl {
    // The source's bytes and where its scan starts.
    const unsigned char* data = nullptr;
    std::size_t length = 0;
    std::size_t scanStart = 0;

    // What the header said, taken from libjpeg's header reader.
    int width = 0;
    int height = 0;
    int components = 0;      // in the frame
    int componentId[MAX_COMPONENTS] = {};
    int hSampling[MAX_COMPONENTS] = {};
    int vSampling[MAX_COMPONENTS] = {};
    int quantSlot[MAX_COMPONENTS] = {};
    int scanOrder[MAX_COMPONENTS] = {}; // frame index of the scan's components, in scan order
    int dcSlot[MAX_COMPONENTS] = {};    // by scan order
    int acSlot[MAX_COMPONENTS] = {};
    std::uint16_t quant[NUM_QUANT_TBLS][64] = {}; // natural order
    HuffmanTable dcTables[NUM_HUFF_TBLS];
    HuffmanTable acTables[NUM_HUFF_TBLS];
    unsigned int restartInterval = 0;
    J_COLOR_SPACE colorSpace = JCS_UNKNOWN;
    bool sawJfif = false;
    int jfifMajor = 1;
    int jfifMinor = 1;
    int densityUnit = 0;
    int xDensity = 1;
    int yDensity = 1;

    // The coding units.
    int unitWidth = 8;
    int unitHeight = 8;
    int unitsAcross = 0;
    int unitRows = 0;
    int blocksPerUnit = 0;
    std::uint8_t blockComponent[D_MAX_BLOCKS_IN_MCU] = {}; // in scan order
    bool firstOfComponent[D_MAX_BLOCKS_IN_MCU] = {};

    ScanData scan;

    HuffmanDecoder dcDecoders[NUM_HUFF_TBLS];
    HuffmanDecoder acDecoders[NUM_HUFF_TBLS];
    DcEncoder dcEncoders[NUM_HUFF_TBLS];

    std::vector<int> columnStarts; // in coding units, with unitsAcross at the end
    QByteArray head;                // from the start marker to the quantisation tables
    QByteArray scanHead;            // the Huffman tables and the scan header
    bool baseline = true;

    // Reading.
    std::vector<UnitRow> rows;
    std::atomic<int> rowsParsed{0}; // read by writeTile() on other threads
    std::uint64_t pos = 0;
    std::int32_t predictor[MAX_COMPONENTS] = {}; // by scan order
    std::uint64_t unitIndex = 0;
    std::size_t nextRestart = 0;
    bool badCode = false;

    void makeHeaders(const QByteArray& exif, const QByteArray& icc);
    bool readBlock(int component, std::int32_t& value, std::uint64_t& afterDc);
    bool readUnit();
    bool readUnitWithOps(UnitRow& row, std::uint64_t& runStart, Op::Kind kind, const std::int32_t* before);
};

bool ScanCopier::suits(const jpeg_decompress_struct& cinfo)
{
    if (cinfo.progressive_mode || cinfo.arith_code || cinfo.data_precision != 8)
        return false;
    if (cinfo.comps_in_scan != cinfo.num_components || cinfo.num_components < 1 ||
        cinfo.num_components > MAX_COMPONENTS)
        return false;
    if (cinfo.Ss != 0 || cinfo.Se != DCTSIZE2 - 1 || cinfo.Ah != 0 || cinfo.Al != 0)
        return false;
    for (int i = 0; i < cinfo.comps_in_scan; ++i) {
        const jpeg_component_info* comp = cinfo.cur_comp_info[i];
        if (!comp || comp->dc_tbl_no < 0 || comp->dc_tbl_no >= NUM_HUFF_TBLS || comp->ac_tbl_no < 0 ||
            comp->ac_tbl_no >= NUM_HUFF_TBLS || comp->quant_tbl_no < 0 || comp->quant_tbl_no >= NUM_QUANT_TBLS)
            return false;
        if (!cinfo.dc_huff_tbl_ptrs[comp->dc_tbl_no] || !cinfo.ac_huff_tbl_ptrs[comp->ac_tbl_no] ||
            !cinfo.quant_tbl_ptrs[comp->quant_tbl_no])
            return false;
        for (int j = 0; j < i; ++j)
            if (cinfo.cur_comp_info[j] == comp)
                return false; // a component named twice: every component must be in the scan once
    }
    return cinfo.image_width > 0 && cinfo.image_height > 0;
}

namespace {

// The picture's grid of coding units. One component is coded block by block whatever its sampling factors say;
// several in units of the largest factors.
struct UnitGrid {
    int width = 8; // pixels
    int height = 8;
    std::uint64_t across = 0;
    std::uint64_t rows = 0;
    std::uint64_t blocks = 0; // in all units
};

UnitGrid unitGridOf(const jpeg_decompress_struct& cinfo)
{
    UnitGrid g;
    const bool single = cinfo.num_components == 1;
    g.width = single ? 8 : cinfo.max_h_samp_factor * 8;
    g.height = single ? 8 : cinfo.max_v_samp_factor * 8;
    g.across = (std::uint64_t(cinfo.image_width) + std::uint64_t(g.width) - 1) / std::uint64_t(g.width);
    g.rows = (std::uint64_t(cinfo.image_height) + std::uint64_t(g.height) - 1) / std::uint64_t(g.height);
    for (int c = 0; c < cinfo.num_components; ++c)
        g.blocks += g.across * g.rows *
                    (single ? 1 : std::uint64_t(cinfo.comp_info[c].h_samp_factor * cinfo.comp_info[c].v_samp_factor));
    return g;
}

} // namespace

std::size_t ScanCopier::memoryNeeded(const jpeg_decompress_struct& cinfo, std::size_t fileBytes, int columns)
{
    const UnitGrid g = unitGridOf(cinfo);
    // Ops at each column's start and after each restart marker: a copy and a DC op per component, one copy more.
    const std::uint64_t restarts = cinfo.restart_interval ? g.across * g.rows / cinfo.restart_interval : 0;
    const std::uint64_t places = g.rows * std::uint64_t(std::max(columns, 1)) + restarts;
    const std::uint64_t perPlace = (2 * std::uint64_t(cinfo.num_components) + 1) * sizeof(Op) +
                                   std::uint64_t(cinfo.num_components) * sizeof(std::int32_t);
    return std::size_t(2 * std::uint64_t(fileBytes) + ScanData::kPad + places * perPlace + g.rows * sizeof(UnitRow));
}

bool ScanCopier::couldHold(const jpeg_decompress_struct& cinfo, std::size_t fileBytes)
{
    return std::uint64_t(fileBytes) * 4 >= unitGridOf(cinfo).blocks;
}

ScanCopier::ScanCopier(const jpeg_decompress_struct& cinfo, const unsigned char* data, std::size_t length,
                       std::size_t scanStart)
    : m(std::make_unique<Impl>())
{
    m->data = data;
    m->length = length;
    m->scanStart = scanStart;
    m->width = int(cinfo.image_width);
    m->height = int(cinfo.image_height);
    m->components = cinfo.num_components;
    const UnitGrid grid = unitGridOf(cinfo);
    m->unitWidth = grid.width;
    m->unitHeight = grid.height;
    m->unitsAcross = int(grid.across);
    m->unitRows = int(grid.rows);
    for (int c = 0; c < m->components; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        m->componentId[c] = comp.component_id;
        m->hSampling[c] = comp.h_samp_factor;
        m->vSampling[c] = comp.v_samp_factor;
        m->quantSlot[c] = comp.quant_tbl_no;
        if (cinfo.quant_tbl_ptrs[comp.quant_tbl_no])
            for (int k = 0; k < 64; ++k)
                m->quant[comp.quant_tbl_no][k] = cinfo.quant_tbl_ptrs[comp.quant_tbl_no]->quantval[k];
    }
    for (int i = 0; i < cinfo.comps_in_scan && i < MAX_COMPONENTS; ++i) {
        const jpeg_component_info* comp = cinfo.cur_comp_info[i];
        m->scanOrder[i] = comp->component_index;
        m->dcSlot[i] = comp->dc_tbl_no;
        m->acSlot[i] = comp->ac_tbl_no;
    }
    for (int t = 0; t < NUM_HUFF_TBLS; ++t) {
        m->dcTables[t] = HuffmanTable::of(cinfo.dc_huff_tbl_ptrs[t]);
        m->acTables[t] = HuffmanTable::of(cinfo.ac_huff_tbl_ptrs[t]);
    }
    m->restartInterval = cinfo.restart_interval;
    m->colorSpace = cinfo.jpeg_color_space;
    m->sawJfif = cinfo.saw_JFIF_marker;
    m->jfifMajor = cinfo.JFIF_major_version;
    m->jfifMinor = cinfo.JFIF_minor_version;
    m->densityUnit = cinfo.density_unit;
    m->xDensity = cinfo.X_density;
    m->yDensity = cinfo.Y_density;
}

ScanCopier::~ScanCopier() = default;

int ScanCopier::unitRows() const { return m->unitRows; }
int ScanCopier::unitWidth() const { return m->unitWidth; }
int ScanCopier::unitHeight() const { return m->unitHeight; }

void ScanCopier::Impl::makeHeaders(const QByteArray& exif, const QByteArray& icc)
{
    head.clear();
    head.append(char(0xFF)).append(char(kSoi));
    // The same colour-space markers libjpeg writes for the colour space, so that a decoder reads the tiles' colours
    // as the source's.
    if (colorSpace == JCS_GRAYSCALE || colorSpace == JCS_YCbCr) {
        QByteArray jfif("JFIF", 5);
        const bool copy = sawJfif && (jfifMajor == 1 || jfifMajor == 2);
        jfif.append(char(copy ? jfifMajor : 1)).append(char(copy ? jfifMinor : 1));
        jfif.append(char(sawJfif ? densityUnit : 0));
        appendWord(jfif, sawJfif ? xDensity : 1);
        appendWord(jfif, sawJfif ? yDensity : 1);
        jfif.append(char(0)).append(char(0));
        appendMarker(head, JPEG_APP0, jfif);
    } else if (colorSpace == JCS_RGB || colorSpace == JCS_CMYK || colorSpace == JCS_YCCK) {
        QByteArray adobe("Adobe", 5);
        appendWord(adobe, 100);
        appendWord(adobe, 0);
        appendWord(adobe, 0);
        adobe.append(char(colorSpace == JCS_YCCK ? 2 : 0));
        appendMarker(head, JPEG_APP0 + 14, adobe);
    }
    if (!exif.isEmpty())
        appendMarker(head, JPEG_APP0 + 1, exif);
    // The ICC profile in chunks, as jpeg_write_icc_profile() writes it.
    constexpr int kIccChunk = 65519;
    const int chunks = int((icc.size() + kIccChunk - 1) / kIccChunk);
    for (int i = 0; i < chunks; ++i) {
        QByteArray body("ICC_PROFILE", 12);
        body.append(char(i + 1)).append(char(chunks)).append(icc.mid(qsizetype(i) * kIccChunk, kIccChunk));
        appendMarker(head, JPEG_APP0 + 2, body);
    }
    bool slotDone[NUM_QUANT_TBLS] = {};
    for (int c = 0; c < components; ++c) {
        const int slot = quantSlot[c];
        if (slotDone[slot])
            continue;
        slotDone[slot] = true;
        const bool wide = std::any_of(quant[slot], quant[slot] + 64, [](std::uint16_t q) { return q > 255; });
        baseline = baseline && !wide && slot <= 1;
        QByteArray body;
        body.append(char((wide ? 0x10 : 0) | slot));
        for (int i = 0; i < 64; ++i) {
            if (wide)
                appendWord(body, quant[slot][kZigzag[i]]);
            else
                body.append(char(quant[slot][kZigzag[i]]));
        }
        appendMarker(head, kDqt, body);
    }

    scanHead.clear();
    bool dcDone[NUM_HUFF_TBLS] = {};
    bool acDone[NUM_HUFF_TBLS] = {};
    auto appendTable = [&](int cls, int slot, const HuffmanTable& t) {
        QByteArray body;
        body.append(char(cls << 4 | slot));
        for (int l = 1; l <= 16; ++l)
            body.append(char(t.bits[l]));
        body.append(reinterpret_cast<const char*>(t.values), t.count);
        appendMarker(scanHead, kDht, body);
    };
    QByteArray sos;
    sos.append(char(components));
    for (int i = 0; i < components; ++i) {
        baseline = baseline && dcSlot[i] <= 1 && acSlot[i] <= 1;
        if (!dcDone[dcSlot[i]]) {
            dcDone[dcSlot[i]] = true;
            appendTable(0, dcSlot[i], dcEncoders[dcSlot[i]].table());
        }
        if (!acDone[acSlot[i]]) {
            acDone[acSlot[i]] = true;
            appendTable(1, acSlot[i], acTables[acSlot[i]]);
        }
        sos.append(char(componentId[scanOrder[i]])).append(char(dcSlot[i] << 4 | acSlot[i]));
    }
    sos.append(char(0)).append(char(63)).append(char(0));
    appendMarker(scanHead, kSos, sos);
}

bool ScanCopier::prepare(const std::vector<int>& columnStarts, const QByteArray& exif, const QByteArray& icc)
{
    Impl& s = *m;
    const bool single = s.components == 1;
    s.blocksPerUnit = 0;
    for (int i = 0; i < s.components; ++i) {
        const int c = s.scanOrder[i];
        const int blocks = single ? 1 : s.hSampling[c] * s.vSampling[c];
        if (s.blocksPerUnit + blocks > D_MAX_BLOCKS_IN_MCU)
            return false;
        for (int b = 0; b < blocks; ++b) {
            s.blockComponent[s.blocksPerUnit] = std::uint8_t(i);
            s.firstOfComponent[s.blocksPerUnit] = b == 0;
            ++s.blocksPerUnit;
        }
    }
    for (int i = 0; i < s.components; ++i) {
        if (!s.dcDecoders[s.dcSlot[i]].build(s.dcTables[s.dcSlot[i]], true) ||
            !s.acDecoders[s.acSlot[i]].build(s.acTables[s.acSlot[i]], false))
            return false;
        s.dcEncoders[s.dcSlot[i]].build(s.dcTables[s.dcSlot[i]]);
    }
    s.columnStarts.clear();
    for (int x : columnStarts) {
        if (x % s.unitWidth != 0 || x >= s.width ||
            (!s.columnStarts.empty() && x / s.unitWidth <= s.columnStarts.back()))
            return false;
        s.columnStarts.push_back(x / s.unitWidth);
    }
    if (s.columnStarts.empty() || s.columnStarts.front() != 0)
        return false;
    s.columnStarts.push_back(s.unitsAcross);
    if (!s.scan.read(s.data, s.length, s.scanStart, s.restartInterval != 0))
        return false;
    s.makeHeaders(exif, icc);
    s.rows.assign(std::size_t(s.unitRows), UnitRow());
    return true;
}

// Reads one block: its DC difference (the component's DC value becomes `value`) and the codes of its AC
// coefficients, which are only skipped. `afterDc`: where its AC codes start. The bits are looked at through a
// 64-bit window that is moved on only when a code might no longer lie wholly inside it, which keeps the reading
// of one code from waiting for the memory read of the next window.
inline bool ScanCopier::Impl::readBlock(int component, std::int32_t& value, std::uint64_t& afterDc)
{
    constexpr int kLook = HuffmanDecoder::kLook;
    const unsigned char* b = scan.bytes();
    std::uint64_t p = pos;
    std::uint64_t w = peekBits(b, p);
    // The window holds 57 valid bits: a DC code with its value (at most 31 bits) fits at the start.
    const HuffmanDecoder& dc = dcDecoders[dcSlot[component]];
    const std::uint16_t entry = dc.look(w >> (64 - kLook));
    int codeLength = entry >> 8;
    int size = entry & 0xFF;
    if (codeLength == 0 && !dc.slow(w, codeLength, size)) {
        badCode = true;
        return false;
    }
    std::int32_t difference = 0;
    if (size != 0) {
        const auto raw = std::int32_t((w << codeLength) >> (64 - size));
        difference = raw < (std::int32_t(1) << (size - 1)) ? raw - (std::int32_t(1) << size) + 1 : raw;
    }
    unsigned used = unsigned(codeLength + size);
    afterDc = p + used;
    value = predictor[component] + difference;
    predictor[component] = value;

    // AC codes: only the code (at most 16 bits) must be inside the window; its value bits are skipped.
    const HuffmanDecoder& ac = acDecoders[acSlot[component]];
    for (int k = 1; k < 64;) {
        if (used > 57 - 16) {
            p += used;
            w = peekBits(b, p);
            used = 0;
        }
        const std::uint64_t v = w << used;
        HuffmanDecoder::Step step = ac.step(v >> (64 - kLook));
        if (step.bits == 0) {
            int acLength = 0;
            int symbol = 0;
            if (!ac.slow(v, acLength, symbol)) {
                badCode = true;
                return false;
            }
            step = HuffmanDecoder::stepOf(acLength, symbol);
        }
        used += step.bits;
        k += step.advance;
    }
    pos = p + used;
    return true;
}

inline bool ScanCopier::Impl::readUnit()
{
    for (int b = 0; b < blocksPerUnit; ++b) {
        std::int32_t dc;
        std::uint64_t afterDc;
        if (!readBlock(blockComponent[b], dc, afterDc))
            return false;
    }
    return true;
}

// Reads a unit whose first block of each component gets its DC difference coded anew in the tile: the bits
// before it are copied from runStart on, then comes the DC op; runStart ends after its DC code.
bool ScanCopier::Impl::readUnitWithOps(UnitRow& row, std::uint64_t& runStart, Op::Kind kind,
                                       const std::int32_t* before)
{
    for (int b = 0; b < blocksPerUnit; ++b) {
        const int c = blockComponent[b];
        const std::uint64_t dcStart = pos;
        std::int32_t dc;
        std::uint64_t afterDc;
        if (!readBlock(c, dc, afterDc))
            return false;
        if (firstOfComponent[b]) {
            if (dcStart > runStart)
                row.ops.push_back(Op{runStart, dcStart, 0, 0, Op::Copy, 0});
            row.ops.push_back(Op{0, 0, dc, before[c], kind, std::uint8_t(c)});
            runStart = afterDc;
        }
    }
    return true;
}

bool ScanCopier::parseRow()
{
    Impl& s = *m;
    if (s.rowsParsed >= s.unitRows)
        return false;
    UnitRow& row = s.rows[std::size_t(s.rowsParsed.load())];
    const int columns = int(s.columnStarts.size()) - 1;
    row.columnOps.assign(std::size_t(columns) + 1, 0);
    row.lastDc.assign(std::size_t(columns) * std::size_t(s.components), 0);
    const std::uint64_t restartInterval = s.restartInterval;
    for (int j = 0; j < columns; ++j) {
        row.columnOps[std::size_t(j)] = std::uint32_t(row.ops.size());
        std::uint64_t runStart = s.pos;
        for (int x = s.columnStarts[std::size_t(j)]; x < s.columnStarts[std::size_t(j) + 1]; ++x) {
            const bool restart = restartInterval != 0 && s.unitIndex != 0 && s.unitIndex % restartInterval == 0;
            std::int32_t before[MAX_COMPONENTS];
            std::copy(s.predictor, s.predictor + s.components, before);
            if (restart) {
                // The interval before must end in the last byte before its marker; the next starts after it.
                if (s.pos > runStart)
                    row.ops.push_back(Op{runStart, s.pos, 0, 0, Op::Copy, 0});
                const std::uint64_t aligned = (s.pos + 7) / 8 * 8;
                if (s.nextRestart >= s.scan.restarts().size() || aligned != s.scan.restarts()[s.nextRestart] * 8)
                    return false;
                ++s.nextRestart;
                s.pos = aligned;
                runStart = aligned;
                std::fill(s.predictor, s.predictor + s.components, 0);
            }
            bool read;
            if (x == s.columnStarts[std::size_t(j)])
                read = s.readUnitWithOps(row, runStart, Op::DcAfterTile, before);
            else if (restart)
                read = s.readUnitWithOps(row, runStart, Op::DcAfter, before);
            else
                read = s.readUnit();
            // Reading past the data of the interval (or of the scan) is what a damaged picture does.
            const std::uint64_t limit =
                (s.nextRestart < s.scan.restarts().size() ? s.scan.restarts()[s.nextRestart] : s.scan.size()) * 8;
            if (!read || s.pos > limit)
                return false;
            ++s.unitIndex;
        }
        if (s.pos > runStart)
            row.ops.push_back(Op{runStart, s.pos, 0, 0, Op::Copy, 0});
        for (int c = 0; c < s.components; ++c)
            row.lastDc[std::size_t(j) * std::size_t(s.components) + std::size_t(c)] = s.predictor[c];
    }
    row.columnOps[std::size_t(columns)] = std::uint32_t(row.ops.size());
    ++s.rowsParsed;
    return true;
}

bool ScanCopier::finish() const
{
    const Impl& s = *m;
    return s.rowsParsed == s.unitRows && s.nextRestart == s.scan.restarts().size() && (s.pos + 7) / 8 == s.scan.size();
}

bool ScanCopier::badCode() const
{
    return m->badCode;
}

bool ScanCopier::writeTile(std::FILE* file, const Tile& tile) const
{
    const Impl& s = *m;
    if (tile.x % s.unitWidth != 0 || tile.y % s.unitHeight != 0 || tile.width <= 0 || tile.height <= 0)
        return false;
    const auto column = std::find(s.columnStarts.begin(), s.columnStarts.end() - 1, tile.x / s.unitWidth);
    if (column == s.columnStarts.end() - 1)
        return false;
    const int j = int(column - s.columnStarts.begin());
    const int right = tile.x + tile.width;
    if (right != std::min(s.width, s.columnStarts[std::size_t(j) + 1] * s.unitWidth))
        return false;
    const int firstRow = tile.y / s.unitHeight;
    const int lastRow = tile.y + tile.height >= s.height ? s.unitRows : (tile.y + tile.height) / s.unitHeight;
    if ((tile.y + tile.height < s.height && (tile.y + tile.height) % s.unitHeight != 0) || tile.y + tile.height > s.height ||
        lastRow > s.rowsParsed)
        return false;

    ByteSink sink(file);
    sink.raw(s.head);
    QByteArray sof;
    sof.append(char(8));
    appendWord(sof, tile.height);
    appendWord(sof, tile.width);
    sof.append(char(s.components));
    for (int c = 0; c < s.components; ++c)
        sof.append(char(s.componentId[c])).append(char(s.hSampling[c] << 4 | s.vSampling[c])).append(char(s.quantSlot[c]));
    QByteArray frame;
    appendMarker(frame, s.baseline ? kSof0 : kSof1, sof);
    sink.raw(frame);
    sink.raw(s.scanHead);

    std::int32_t previous[MAX_COMPONENTS] = {};
    const unsigned char* source = s.scan.bytes();
    for (int r = firstRow; r < lastRow; ++r) {
        const UnitRow& row = s.rows[std::size_t(r)];
        for (std::uint32_t i = row.columnOps[std::size_t(j)]; i < row.columnOps[std::size_t(j) + 1]; ++i) {
            const Op& op = row.ops[i];
            if (op.kind == Op::Copy) {
                sink.copy(source, op.begin, op.end);
                continue;
            }
            const std::int64_t difference =
                std::int64_t(op.value) - (op.kind == Op::DcAfterTile ? previous[op.component] : op.previous);
            std::uint32_t magnitude = std::uint32_t(difference < 0 ? -difference : difference);
            if (difference < -2047 || difference > 2047)
                return false; // more than an 8-bit picture's DC can differ by
            const int size = magnitude == 0 ? 0 : 32 - __builtin_clz(magnitude);
            const DcEncoder& e = s.dcEncoders[s.dcSlot[op.component]];
            if (e.length(size) == 0)
                return false;
            sink.bits(e.code(size), e.length(size));
            if (size != 0)
                sink.bits(std::uint32_t(difference < 0 ? difference - 1 : difference), size);
        }
        for (int c = 0; c < s.components; ++c)
            previous[c] = row.lastDc[std::size_t(j) * std::size_t(s.components) + std::size_t(c)];
    }
    sink.padToByte();
    sink.flush();
    const char end[2] = {char(0xFF), char(JPEG_EOI)};
    std::fwrite(end, 1, 2, file);
    return true;
}

} // namespace tessarine
