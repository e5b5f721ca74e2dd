// libFuzzer target: Tessarine's one reader of Huffman-coded scans (engine/jpeg/entropycodeddata.h and
// huffmanblockreader.h, which the lossless cut copies with and the join decodes tiles with) held against libjpeg's
// jpeg_read_coefficients on every input. The promise checked: whenever the reader takes the picture's scan whole
// (every block decoded, the restart markers in turn, the end marker right after the last unit), libjpeg reads the
// picture without a failure or a warning about its data, to the same coefficients, both when its whole input is in
// its buffer (its fast Huffman decoder reads wherever 512 bytes a block are left) and when it gets one byte at a
// time (its byte-by-byte reading only). The reader may refuse more than libjpeg: a scan libjpeg reads two ways (fill
// bytes before a stuffed zero), bytes left over before a marker, a run of zeros past a block's end, a bit string
// that is no code (which libjpeg's fast decoder takes for a zero). Beside the decoding, the copier's reading of the
// same blocks (codes skipped) must end every block where the decoding does, with the same DC difference.
//
// The grid bytes of FuzzCase choose the size of the chunks the reader reads its file in (rows x cols bytes, 1 to
// 256), so that chunk ends fall anywhere. See README.md.

#include "fuzzcase.h"

#include "engine/jpeg/entropycodeddata.h"
#include "engine/jpeg/huffmanblockreader.h"
#include "engine/jpeg/huffmandecoder.h"
#include "engine/jpeg/huffmantable.h"
#include "engine/jpeg/zigzag.h"
#include "engine/lossless/scancopier.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

using namespace tessarine;
using namespace tessarine::fuzz;

namespace {

// Every component's blocks, their coefficients in natural order, row by row over the blocks libjpeg holds (whole
// coding units across and down).
struct Coefficients {
    std::vector<int> across; // blocks a row, by component
    std::vector<std::vector<JCOEF>> blocks;

    bool operator==(const Coefficients&) const = default;
};

struct Errors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool warned;
    bool readingHeader;
};

void onFailure(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<Errors*>(cinfo->err)->jump, 1); }

// As RawPicture: warnings about metadata, or bytes passed over between the header's markers, say nothing about the
// coded data; every other warning does.
void onMessage(j_common_ptr cinfo, int level)
{
    auto* errors = reinterpret_cast<Errors*>(cinfo->err);
    const int code = cinfo->err->msg_code;
    if (level != -1 || code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM || code == JWRN_BOGUS_ICC ||
        (code == JWRN_EXTRANEOUS_DATA && errors->readingHeader))
        return;
    errors->warned = true;
}

// A source that hands libjpeg one byte at a time, so that its Huffman decoder never takes its fast path; past the
// data, an end marker, as libjpeg's own sources give.
struct ByteSource {
    jpeg_source_mgr pub;
    const unsigned char* data;
    std::size_t size;
    std::size_t next;
};

const JOCTET kEnd[2] = {0xFF, JPEG_EOI};

boolean fillOneByte(j_decompress_ptr cinfo)
{
    auto* source = reinterpret_cast<ByteSource*>(cinfo->src);
    if (source->next >= source->size) {
        source->pub.next_input_byte = kEnd;
        source->pub.bytes_in_buffer = sizeof kEnd;
    } else {
        source->pub.next_input_byte = source->data + source->next++;
        source->pub.bytes_in_buffer = 1;
    }
    return TRUE;
}

void skipBytes(j_decompress_ptr cinfo, long count)
{
    while (count > 0) {
        if (cinfo->src->bytes_in_buffer == 0)
            fillOneByte(cinfo);
        const auto step = std::min<std::size_t>(std::size_t(count), cinfo->src->bytes_in_buffer);
        cinfo->src->next_input_byte += step;
        cinfo->src->bytes_in_buffer -= step;
        count -= long(step);
    }
}

void noOp(j_decompress_ptr) {}

// libjpeg's coefficients, held in `out`; false on a failure or a warning about the data. The decode itself, with no
// C++ object of its own between the jump point and libjpeg.
bool readCoefficients(jpeg_decompress_struct* cinfo, Errors* errors, ByteSource* byteSource, const unsigned char* data,
                      std::size_t size, Coefficients* out)
{
    if (setjmp(errors->jump))
        return false;
    if (byteSource) {
        *byteSource = ByteSource{{}, data, size, 0};
        byteSource->pub.init_source = noOp;
        byteSource->pub.fill_input_buffer = fillOneByte;
        byteSource->pub.skip_input_data = skipBytes;
        byteSource->pub.resync_to_restart = jpeg_resync_to_restart;
        byteSource->pub.term_source = noOp;
        cinfo->src = &byteSource->pub;
    } else {
        jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    }
    errors->readingHeader = true;
    jpeg_read_header(cinfo, TRUE);
    errors->readingHeader = false;
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(cinfo);
    out->across.assign(std::size_t(cinfo->num_components), 0);
    out->blocks.assign(std::size_t(cinfo->num_components), {});
    for (int c = 0; c < cinfo->num_components; ++c) {
        const jpeg_component_info& comp = cinfo->comp_info[c];
        const auto across = std::size_t((comp.width_in_blocks + JDIMENSION(comp.h_samp_factor) - 1) /
                                        JDIMENSION(comp.h_samp_factor) * JDIMENSION(comp.h_samp_factor));
        const JDIMENSION down = (comp.height_in_blocks + JDIMENSION(comp.v_samp_factor) - 1) /
                                JDIMENSION(comp.v_samp_factor) * JDIMENSION(comp.v_samp_factor);
        out->across[std::size_t(c)] = int(across);
        std::vector<JCOEF>& blocks = out->blocks[std::size_t(c)];
        blocks.resize(across * down * DCTSIZE2);
        for (JDIMENSION y = 0; y < down; ++y) {
            JBLOCKARRAY row = (*cinfo->mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(cinfo), arrays[c], y,
                                                                  1, FALSE);
            std::copy_n(&row[0][0][0], across * DCTSIZE2, blocks.data() + y * across * DCTSIZE2);
        }
    }
    jpeg_finish_decompress(cinfo);
    return !errors->warned;
}

std::optional<Coefficients> libjpegCoefficients(const unsigned char* data, std::size_t size, bool byteByByte)
{
    jpeg_decompress_struct cinfo{};
    Errors errors{};
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = onFailure;
    errors.pub.emit_message = onMessage;
    jpeg_create_decompress(&cinfo);
    ByteSource byteSource{};
    Coefficients out;
    const bool read = readCoefficients(&cinfo, &errors, byteByByte ? &byteSource : nullptr, data, size, &out);
    jpeg_destroy_decompress(&cinfo);
    if (!read)
        return std::nullopt;
    return out;
}

// The header as libjpeg reads it, held for the reader's run.
class Header {
public:
    Header(const unsigned char* data, std::size_t size)
    {
        cinfo.err = jpeg_std_error(&errors.pub);
        errors.pub.error_exit = onFailure;
        errors.pub.emit_message = onMessage;
        jpeg_create_decompress(&cinfo);
        m_read = read(data, size);
    }
    ~Header() { jpeg_destroy_decompress(&cinfo); }
    Header(const Header&) = delete;
    Header& operator=(const Header&) = delete;

    bool read() const { return m_read; }
    // Where the scan's coded data starts.
    std::size_t scanStart = 0;
    jpeg_decompress_struct cinfo{};

private:
    bool read(const unsigned char* data, std::size_t size)
    {
        if (setjmp(errors.jump))
            return false;
        jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
        jpeg_read_header(&cinfo, TRUE);
        scanStart = size - cinfo.src->bytes_in_buffer;
        return true;
    }

    Errors errors{};
    bool m_read = false;
};

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The scan read by the one reader, as the join decodes a tile: the coefficients, or nothing when it refuses the
// scan. Beside it, the copier's reading of the same blocks, which must agree.
std::optional<Coefficients> readerCoefficients(const Header& header, const unsigned char* data, std::size_t size,
                                               std::size_t chunk)
{
    const jpeg_decompress_struct& cinfo = header.cinfo;
    HuffmanDecoder dc[MAX_COMPS_IN_SCAN];
    HuffmanDecoder ac[MAX_COMPS_IN_SCAN];
    for (int i = 0; i < cinfo.comps_in_scan; ++i) {
        const jpeg_component_info* comp = cinfo.cur_comp_info[i];
        if (!dc[i].build(HuffmanTable::of(cinfo.dc_huff_tbl_ptrs[comp->dc_tbl_no]), true) ||
            !ac[i].build(HuffmanTable::of(cinfo.ac_huff_tbl_ptrs[comp->ac_tbl_no]), false))
            return std::nullopt;
    }
    Coefficients out;
    out.across.assign(std::size_t(cinfo.num_components), 0);
    out.blocks.assign(std::size_t(cinfo.num_components), {});
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        const int across = int((comp.width_in_blocks + JDIMENSION(comp.h_samp_factor) - 1) /
                               JDIMENSION(comp.h_samp_factor)) *
                           comp.h_samp_factor;
        const int down = int((comp.height_in_blocks + JDIMENSION(comp.v_samp_factor) - 1) /
                             JDIMENSION(comp.v_samp_factor)) *
                         comp.v_samp_factor;
        out.across[std::size_t(c)] = across;
        out.blocks[std::size_t(c)].assign(std::size_t(across) * std::size_t(down) * DCTSIZE2, 0);
    }
    // A scan of one component codes its blocks one by one (as many as show); one of several, in coding units.
    const bool interleaved = cinfo.comps_in_scan > 1;
    const jpeg_component_info& first = *cinfo.cur_comp_info[0];
    const int unitsAcross = interleaved ? int((cinfo.image_width + 8 * JDIMENSION(cinfo.max_h_samp_factor) - 1) /
                                              (8 * JDIMENSION(cinfo.max_h_samp_factor)))
                                        : int(first.width_in_blocks);
    const int unitsDown = interleaved ? int((cinfo.image_height + 8 * JDIMENSION(cinfo.max_v_samp_factor) - 1) /
                                            (8 * JDIMENSION(cinfo.max_v_samp_factor)))
                                      : int(first.height_in_blocks);
    int blocksInUnit = 0;
    for (int i = 0; i < cinfo.comps_in_scan; ++i)
        blocksInUnit += interleaved ? cinfo.cur_comp_info[i]->h_samp_factor * cinfo.cur_comp_info[i]->v_samp_factor : 1;

    const std::unique_ptr<std::FILE, FileClose> file(
        fmemopen(const_cast<unsigned char*>(data + header.scanStart), size - header.scanStart, "rb"));
    if (!file)
        return std::nullopt;
    EntropyCodedData scan;
    scan.start(file.get(), cinfo.restart_interval != 0, chunk);
    HuffmanBlockReader decoder(scan);
    HuffmanBlockReader copier(scan);
    std::int32_t predictor[MAX_COMPS_IN_SCAN] = {};
    std::int16_t zigzag[DCTSIZE2];
    std::uint64_t unit = 0;
    for (int y = 0; y < unitsDown; ++y) {
        const std::uint64_t read = decoder.position() / 8;
        if (read >= chunk) {
            scan.drop(read, decoder.restartsPassed());
            decoder.rebase(read);
            copier.rebase(read);
        }
        for (int x = 0; x < unitsAcross; ++x, ++unit) {
            if (!scan.need(decoder.position() / 8 + std::uint64_t(blocksInUnit) * 256 + 8))
                return std::nullopt;
            if (cinfo.restart_interval != 0 && unit != 0 && unit % cinfo.restart_interval == 0) {
                const bool passed = decoder.passRestart();
                if (copier.passRestart() != passed)
                    broken(QStringLiteral("the copier and the decoder disagree about a restart marker"));
                if (!passed)
                    return std::nullopt;
                std::fill(predictor, predictor + cinfo.comps_in_scan, 0);
            }
            for (int i = 0; i < cinfo.comps_in_scan; ++i) {
                const jpeg_component_info& comp = *cinfo.cur_comp_info[i];
                const int h = interleaved ? comp.h_samp_factor : 1;
                const int v = interleaved ? comp.v_samp_factor : 1;
                const int across = out.across[std::size_t(comp.component_index)];
                for (int b = 0; b < h * v; ++b) {
                    std::fill(zigzag, zigzag + DCTSIZE2, 0);
                    const std::int32_t before = predictor[i];
                    const bool decoded = decoder.decodeBlock(dc[i], ac[i], predictor[i], zigzag);
                    std::int32_t difference = 0;
                    std::uint64_t afterDc = 0;
                    const bool skipped = copier.readBlock(dc[i], ac[i], difference, afterDc);
                    if (!decoded)
                        return std::nullopt;
                    if (!skipped || copier.position() != decoder.position() ||
                        std::int32_t(std::uint32_t(before) + std::uint32_t(difference)) != predictor[i])
                        broken(QStringLiteral("the copier reads a block otherwise than the decoder"));
                    const std::size_t row = std::size_t(y * v + b / h);
                    const std::size_t column = std::size_t(x * h + b % h);
                    JCOEF* block = out.blocks[std::size_t(comp.component_index)].data() +
                                   (row * std::size_t(across) + column) * DCTSIZE2;
                    for (int k = 0; k < DCTSIZE2; ++k)
                        block[kZigzag[k]] = zigzag[k];
                }
            }
            if (!decoder.inside())
                return std::nullopt;
        }
    }
    scan.need(decoder.position() / 8 + 2);
    if (!decoder.atEnd())
        return std::nullopt;
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const FuzzCase input = FuzzCase::of(data, size);
    const Header header(input.picture, input.size);
    if (!header.read() || !ScanCopier::suits(header.cinfo) ||
        std::size_t(header.cinfo.image_width) * header.cinfo.image_height > kMaxFuzzPixels)
        return 0;
    const auto chunk = std::size_t(input.rows * input.cols);
    const auto own = readerCoefficients(header, input.picture, input.size, chunk);
    if (!own)
        return 0;
    const auto whole = libjpegCoefficients(input.picture, input.size, false);
    const auto byteByByte = libjpegCoefficients(input.picture, input.size, true);
    if (!whole || !byteByByte)
        broken(QStringLiteral("the scan reader took a scan that libjpeg refuses or warns about"));
    if (*whole != *own)
        broken(QStringLiteral("the scan reader's coefficients differ from libjpeg's (whole input buffered)"));
    if (*byteByByte != *own)
        broken(QStringLiteral("the scan reader's coefficients differ from libjpeg's (one byte at a time)"));
    return 0;
}
