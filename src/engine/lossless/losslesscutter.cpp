#include "engine/lossless/losslesscutter.h"

#include "engine/base/exiforientation.h"
#include "engine/jpeg/jpegdecoder.h"
#include "engine/jpeg/jpegerrormanager.h"
#include "engine/base/picturelimits.h"
#include "engine/base/pulse.h"
#include "engine/lossless/scancopier.h"
#include "engine/output/stagingfolders.h"
#include "engine/output/tilestaging.h"
#include "engine/output/writeprotection.h"
#include "services/failure.h"

#include <QFile>
#include <QFileInfo>

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <numeric>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tessarine {

namespace {

// The source is handed to libjpeg from memory in chunks of this size; pulse() runs between them, and the tiles of
// the rows read so far are handed to the writers.
constexpr std::size_t kChunk = std::size_t(256) << 10;

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

// The memory source: the file's bytes in chunks, then (for a file cut short) a fake end marker with libjpeg's
// premature-end warning, which Tessarine's error manager makes fatal. When `suspending`, every other call
// suspends libjpeg (returns FALSE), so that jpeg_read_coefficients() comes back after each chunk; the bytes not yet
// consumed stay in the buffer, as libjpeg's suspension rules require.
struct ChunkSource {
    jpeg_source_mgr pub;
    const JOCTET* data = nullptr;
    std::size_t length = 0;
    std::size_t offset = 0;
    Pulse* pulse = nullptr;
    bool suspending = false;
    bool suspendNext = false;
};

void initSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<ChunkSource*>(cinfo->src);
    if (src->suspending && src->suspendNext) {
        src->suspendNext = false;
        return FALSE;
    }
    if (src->pulse)
        src->pulse->beat();
    if (src->offset >= src->length) {
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->pub.next_input_byte = kEndOfImage;
        src->pub.bytes_in_buffer = 2;
        return TRUE;
    }
    const std::size_t n = std::min(kChunk, src->length - src->offset);
    src->pub.next_input_byte = src->data + src->offset;
    src->pub.bytes_in_buffer = n;
    src->offset += n;
    src->suspendNext = src->suspending;
    return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count)
{
    // Skipping may not suspend.
    auto* src = reinterpret_cast<ChunkSource*>(cinfo->src);
    const bool suspending = std::exchange(src->suspending, false);
    while (count > long(src->pub.bytes_in_buffer)) {
        count -= long(src->pub.bytes_in_buffer);
        fillInput(cinfo);
    }
    if (count > 0) {
        src->pub.next_input_byte += count;
        src->pub.bytes_in_buffer -= std::size_t(count);
    }
    src->suspending = suspending;
}

void termSource(j_decompress_ptr) {}

// An EXIF block that holds nothing but the orientation (big-endian TIFF, one IFD entry).
QByteArray orientationExif(int orientation)
{
    const char head[] = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                                0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, char(orientation), 0, 0, 0, 0, 0, 0};
    return QByteArray(head, sizeof head);
}

std::size_t roundUp(std::size_t value, std::size_t step)
{
    return (value + step - 1) / step * step;
}

// One component's geometry in the block grid: how many blocks one grid unit (iMCU) holds each way.
struct ComponentGrid {
    int hBlocks = 1;
    int vBlocks = 1;
};

// What a tile is: its stored rectangle (on the block grid), its file and what goes into it.
struct TileJob {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    FILE* file = nullptr;
    const JOCTET* icc = nullptr;
    unsigned int iccLength = 0;
    const JOCTET* exif = nullptr;
    unsigned int exifLength = 0;
};

// The coefficient arrays, known from the moment libjpeg asks for them (see recordArray), so that rows already read
// can be used while the rest is still being read.
struct ArrayRecorder {
    jvirt_barray_ptr arrays[MAX_COMPONENTS] = {};
    JDIMENSION blocksPerRow[MAX_COMPONENTS] = {};
    JDIMENSION rows[MAX_COMPONENTS] = {};
    int count = 0;
    bool rangesFound = false; // the ranges of its blocks were looked for (see arrayRanges)
    jvirt_barray_ptr (*request)(j_common_ptr, int, boolean, JDIMENSION, JDIMENSION, JDIMENSION) = nullptr;
};

} // namespace

struct LosslessCutter::State {
    QByteArray bytes;
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    ChunkSource source;
    bool created = false;
    int orientation = 1;
    QByteArray icc;
    int unitWidth = 8;  // the stored block grid
    int unitHeight = 8;
    ComponentGrid components[MAX_COMPONENTS];
    ArrayRecorder recorder;
    bool coefficientsRead = false; // by the first writeTiles()

    ~State()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }

    bool transposed() const { return OrientationSwapsAxes(orientation); }
};

namespace {

// Reads the header and the markers Tessarine keeps. Only plain data between setjmp and the libjpeg calls.
bool readHeader(jpeg_decompress_struct* cinfo, JpegErrorManager* err, int* orientation, JOCTET** icc,
                unsigned int* iccLength)
{
    if (setjmp(err->jump))
        return false;
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(cinfo, TRUE);
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1) {
            const int o = ExifOrientation(m->data, m->data_length);
            if (o != 1) {
                *orientation = o;
                break;
            }
        }
    }
    jpeg_read_icc_profile(cinfo, icc, iccLength);
    return true;
}

// The decompressor asks its memory manager for one coefficient array per component; this stand-in for that
// request (a memory-manager method an application may replace) keeps them, in component order.
jvirt_barray_ptr recordArray(j_common_ptr cinfo, int pool, boolean preZero, JDIMENSION blocksPerRow,
                             JDIMENSION rows, JDIMENSION maxAccess)
{
    auto* recorder = static_cast<ArrayRecorder*>(cinfo->client_data);
    jvirt_barray_ptr array = recorder->request(cinfo, pool, preZero, blocksPerRow, rows, maxAccess);
    if (recorder->count < MAX_COMPONENTS) {
        recorder->blocksPerRow[recorder->count] = blocksPerRow;
        recorder->rows[recorder->count] = rows;
        recorder->arrays[recorder->count++] = array;
    }
    return array;
}

// The coefficient arrays of a large picture are tens of megabytes that the reader touches once, page by page, and
// each first touch of a page costs a page fault on the reading thread. libjpeg keeps each array (held in memory) in
// one block, row after row: where the rows read so far show that, the blocks' ranges are handed to the other
// thread, which has the kernel fill in their pages ahead of the reader (MADV_POPULATE_WRITE leaves what is there
// as it is). Only a help: nothing is done where the layout is another.
struct MemoryRange {
    std::uintptr_t begin = 0;
    std::size_t length = 0;
};

bool arrayRanges(jpeg_decompress_struct* src, JpegErrorManager* err, const ArrayRecorder* recorder,
                 std::vector<MemoryRange>* ranges)
{
    if (setjmp(err->jump))
        return false;
    for (int c = 0; c < recorder->count; ++c) {
        const JDIMENSION defined = std::min<JDIMENSION>(src->input_iMCU_row * JDIMENSION(src->comp_info[c].v_samp_factor),
                                                        recorder->rows[c]);
        if (defined < 2)
            continue;
        const std::size_t rowBytes = std::size_t(recorder->blocksPerRow[c]) * sizeof(JBLOCK);
        const auto first = reinterpret_cast<std::uintptr_t>(
            (*src->mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(src), recorder->arrays[c], 0, 1, FALSE)[0]);
        const auto last = reinterpret_cast<std::uintptr_t>((*src->mem->access_virt_barray)(
            reinterpret_cast<j_common_ptr>(src), recorder->arrays[c], defined - 1, 1, FALSE)[0]);
        if (last == first + (defined - 1) * rowBytes)
            ranges->push_back({first, recorder->rows[c] * rowBytes});
    }
    return true;
}

// Has the kernel fill in the pages of the ranges (a hint: failures are ignored).
void populate(const std::vector<MemoryRange>& ranges)
{
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    for (const MemoryRange& r : ranges) {
        const std::uintptr_t begin = r.begin / page * page;
        const std::uintptr_t end = (r.begin + r.length + page - 1) / page * page;
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
    }
}

// One step of reading the coefficients: 1 when all are read, 0 when libjpeg suspended after a chunk, -1 on
// failure. Only plain data between setjmp and the libjpeg calls.
int readStep(jpeg_decompress_struct* cinfo, JpegErrorManager* err)
{
    if (setjmp(err->jump))
        return -1;
    return jpeg_read_coefficients(cinfo) ? 1 : 0;
}

// The source's blocks by row: rows[c][y] is block row y of component c. Filled on the reading thread as rows
// are read, so that the threads that write tiles never call into the source's libjpeg object.
struct SourceRows {
    std::vector<JBLOCKROW> rows[MAX_COMPONENTS];
    JDIMENSION filled[MAX_COMPONENTS] = {};
};

// Takes the pointers of the block rows of the first `iMCURows` rows of grid units (all rows when that is more).
bool publishRows(jpeg_decompress_struct* src, JpegErrorManager* err, const jvirt_barray_ptr* arrays,
                 JDIMENSION iMCURows, SourceRows* out)
{
    if (setjmp(err->jump))
        return false;
    for (int c = 0; c < src->num_components; ++c) {
        const jpeg_component_info& comp = src->comp_info[c];
        const JDIMENSION height = comp.height_in_blocks;
        if (out->rows[c].size() != height)
            out->rows[c].resize(height);
        const JDIMENSION ready = std::min<JDIMENSION>(height, iMCURows * JDIMENSION(comp.v_samp_factor));
        for (JDIMENSION y = out->filled[c]; y < ready; ++y)
            out->rows[c][y] = (*src->mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(src), arrays[c], y, 1,
                                                               FALSE)[0];
        out->filled[c] = std::max(out->filled[c], ready);
    }
    return true;
}

// Writes one tile from the source's blocks. A baseline Huffman source lends its AC tables (every AC symbol of a
// tile's blocks occurs in the source, so they are complete and near optimal for the tile); the DC differences
// change at a tile's edges, so DC uses the complete standard tables. Otherwise (progressive, arithmetic coding, or
// copyTables false) the tables are made for the tile. Only plain data between setjmp and the libjpeg calls.
bool writeTile(const jpeg_decompress_struct* src, const SourceRows* blocks, const ComponentGrid* grids, int unitWidth,
               int unitHeight, jpeg_compress_struct* dst, JpegErrorManager* err, const TileJob* job, bool copyTables)
{
    if (setjmp(err->jump))
        return false;
    jpeg_stdio_dest(dst, job->file);
    jpeg_copy_critical_parameters(const_cast<j_decompress_ptr>(src), dst);
    dst->image_width = JDIMENSION(job->width);
    dst->image_height = JDIMENSION(job->height);
    if (src->progressive_mode)
        jpeg_simple_progression(dst);
    else if (copyTables && !src->arith_code)
        for (int c = 0; c < src->num_components; ++c) {
            const int slot = src->comp_info[c].ac_tbl_no;
            const JHUFF_TBL* table = src->ac_huff_tbl_ptrs[slot];
            if (!table) {
                copyTables = false;
                break;
            }
            if (!dst->ac_huff_tbl_ptrs[slot])
                dst->ac_huff_tbl_ptrs[slot] = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(dst));
            std::memcpy(dst->ac_huff_tbl_ptrs[slot]->bits, table->bits, sizeof table->bits);
            std::memcpy(dst->ac_huff_tbl_ptrs[slot]->huffval, table->huffval, sizeof table->huffval);
            dst->ac_huff_tbl_ptrs[slot]->sent_table = FALSE;
            dst->comp_info[c].ac_tbl_no = slot;
        }
    dst->optimize_coding = !copyTables || src->arith_code ? TRUE : FALSE;
    jvirt_barray_ptr dstCoefficients[MAX_COMPONENTS];
    JDIMENSION widthInBlocks[MAX_COMPONENTS];
    JDIMENSION heightInBlocks[MAX_COMPONENTS];
    for (int c = 0; c < src->num_components; ++c) {
        const ComponentGrid& g = grids[c];
        widthInBlocks[c] = JDIMENSION((std::size_t(job->width) * std::size_t(g.hBlocks) + unitWidth - 1) /
                                      std::size_t(unitWidth));
        heightInBlocks[c] = JDIMENSION((std::size_t(job->height) * std::size_t(g.vBlocks) + unitHeight - 1) /
                                       std::size_t(unitHeight));
        const int hSamp = src->comp_info[c].h_samp_factor;
        const int vSamp = src->comp_info[c].v_samp_factor;
        dstCoefficients[c] = (*dst->mem->request_virt_barray)(
            reinterpret_cast<j_common_ptr>(dst), JPOOL_IMAGE, TRUE, JDIMENSION(roundUp(widthInBlocks[c], hSamp)),
            JDIMENSION(roundUp(heightInBlocks[c], vSamp)), JDIMENSION(vSamp));
    }
    jpeg_write_coefficients(dst, dstCoefficients);
    if (job->exif)
        jpeg_write_marker(dst, JPEG_APP0 + 1, job->exif, job->exifLength);
    if (job->icc)
        jpeg_write_icc_profile(dst, job->icc, job->iccLength);
    for (int c = 0; c < src->num_components; ++c) {
        const JDIMENSION x0 = JDIMENSION(job->x / unitWidth * grids[c].hBlocks);
        const JDIMENSION y0 = JDIMENSION(job->y / unitHeight * grids[c].vBlocks);
        for (JDIMENSION row = 0; row < heightInBlocks[c]; ++row) {
            JBLOCKARRAY to = (*dst->mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(dst),
                                                             dstCoefficients[c], row, 1, TRUE);
            std::memcpy(to[0], blocks->rows[c][y0 + row] + x0, widthInBlocks[c] * sizeof(JBLOCK));
        }
    }
    jpeg_finish_compress(dst);
    return true;
}

// `what` says whose data libjpeg refused: "Damaged or unsupported JPEG data" (the source's) or "Cannot write a
// tile" (a tile's).
Failure jpegFailure(const JpegErrorManager& err, const QString& what)
{
    if (err.outOfMemory)
        return Failure(FailureNumber::OutOfMemory, QStringLiteral("The picture is too big to cut losslessly"));
    return Failure(FailureNumber::InvalidCall, what + QStringLiteral(": ") + QString::fromLocal8Bit(err.message));
}

bool createCompress(jpeg_compress_struct* dst, JpegErrorManager* err)
{
    if (setjmp(err->jump))
        return false;
    jpeg_create_compress(dst);
    return true;
}

// One thread's tile writer: its own libjpeg object and its own staged files.
struct TileWriter {
    jpeg_compress_struct cinfo;
    JpegErrorManager err;
    bool created = false;
    TileStaging staging;

    explicit TileWriter(StagingFolders& folders) : staging(folders)
    {
        installJpegErrorManager(reinterpret_cast<j_common_ptr>(&cinfo), &err);
    }
    ~TileWriter()
    {
        if (created)
            jpeg_destroy_compress(&cinfo);
    }

    // Writes the tile of job to a staged file for name; throws Failure.
    void write(const jpeg_decompress_struct& src, const SourceRows& blocks, const ComponentGrid* grids,
               int unitWidth, int unitHeight, TileJob job, const QString& name)
    {
        if (!created) {
            if (!createCompress(&cinfo, &err))
                throw jpegFailure(err, QStringLiteral("Cannot write a tile"));
            created = true;
            cinfo.mem->max_memory_to_use = long(kMaxPictureBytes);
        }
        job.file = staging.open(name);
        bool written = writeTile(&src, &blocks, grids, unitWidth, unitHeight, &cinfo, &err, &job, true);
        if (!written && err.code == JERR_HUFF_MISSING_CODE) {
            // A source table that lacks a symbol after all: the tile is written again with tables of its own.
            jpeg_abort_compress(&cinfo);
            staging.restart();
            written = writeTile(&src, &blocks, grids, unitWidth, unitHeight, &cinfo, &err, &job, false);
        }
        if (!written) {
            jpeg_abort_compress(&cinfo);
            if (err.savedErrno != 0 && err.code == JERR_FILE_WRITE)
                throw Failure::fromErrno(err.savedErrno, QStringLiteral("Cannot write ") + name);
            throw jpegFailure(err, QStringLiteral("Cannot write a tile"));
        }
        staging.close();
    }
};

// True when a progressive picture's scans brought every coefficient to full precision: one whose later scans are
// missing (cut short and closed with an end marker) reads without a warning.
bool scansComplete(const jpeg_decompress_struct& cinfo)
{
    if (!cinfo.progressive_mode || !cinfo.coef_bits)
        return true;
    for (int c = 0; c < cinfo.num_components; ++c)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (cinfo.coef_bits[c][k] != 0)
                return false;
    return true;
}

// Writes the tiles of a picture that ScanCopier can copy, all or nothing, and commits them: true when done, false
// when the copier cannot copy this picture after all (nothing of it is left then; the caller cuts it the general
// way, which judges the data as libjpeg does). A code that is in none of the picture's tables is damage for certain:
// that picture is refused. The calling thread reads the rows of coding units, beating the
// pulse, while a helper writes every tile whose rows are read; then both write. Throws the first write failure.
bool copyCodedBits(const jpeg_decompress_struct& cinfo, const ChunkSource& source, const QByteArray& icc,
                   const QByteArray& exif, const std::vector<TileJob>& jobs, const std::vector<int>& columns,
                   const std::vector<int>& order, const QStringList& names, Pulse& beat)
{
    const JOCTET* next = source.pub.next_input_byte;
    if (!next || next < source.data || next > source.data + source.length)
        return false;
    ScanCopier copier(cinfo, source.data, source.length, std::size_t(next - source.data));
    if (!copier.prepare(columns, exif, icc))
        return false;

    std::mutex mutex;
    std::condition_variable rowsRead;
    int readRows = 0; // rows of coding units read and checked
    bool stop = false;
    bool cannot = false;
    std::optional<Failure> failure;
    std::atomic<std::size_t> nextTile{0};
    auto end = [&](const Failure* f) {
        {
            std::lock_guard lock(mutex);
            if (f && !failure)
                failure = *f;
            if (!f)
                cannot = true;
            stop = true;
        }
        rowsRead.notify_all();
    };
    auto write = [&](TileStaging& staging, Pulse* pulseHere) {
        for (;;) {
            if (pulseHere)
                pulseHere->beat();
            const std::size_t i = nextTile++;
            if (i >= order.size())
                return;
            const TileJob& job = jobs[std::size_t(order[i])];
            const int lastRow = (job.y + job.height + copier.unitHeight() - 1) / copier.unitHeight();
            {
                std::unique_lock lock(mutex);
                rowsRead.wait(lock, [&] { return stop || readRows >= lastRow; });
                if (stop)
                    return;
            }
            try {
                std::FILE* file = staging.open(names[order[i]]);
                const bool copied = copier.writeTile(file, {job.x, job.y, job.width, job.height});
                staging.close();
                if (!copied) {
                    end(nullptr);
                    return;
                }
            } catch (const Failure& f) {
                end(&f);
                return;
            }
        }
    };

    StagingFolders folders; // shared by both writers, gone after them
    TileStaging mine(folders);
    TileStaging helper(folders);
    std::thread helperThread;
    if (jobs.size() > 1)
        helperThread = std::thread([&] { write(helper, nullptr); });
    for (int r = 0; r < copier.unitRows(); ++r) {
        beat.beat();
        bool read = copier.parseRow();
        // The last row counts as read only once the scan is known to end right after it.
        if (read && r + 1 == copier.unitRows())
            read = copier.finish();
        if (!read && copier.badCode()) {
            const Failure damaged(FailureNumber::InvalidCall,
                                  QStringLiteral("Damaged or unsupported JPEG data: Corrupt JPEG data: bad Huffman code"));
            end(&damaged);
            break;
        }
        if (!read) {
            end(nullptr);
            break;
        }
        {
            std::lock_guard lock(mutex);
            if (stop)
                break;
            readRows = r + 1;
        }
        rowsRead.notify_all();
    }
    write(mine, &beat);
    if (helperThread.joinable())
        helperThread.join();
    if (failure)
        throw *failure;
    if (cannot)
        return false;
    mine.adopt(helper);
    mine.commitAll();
    return true;
}

} // namespace

LosslessCutter::LosslessCutter() = default;
LosslessCutter::~LosslessCutter() = default;

void LosslessCutter::open(const QString& path)
{
    m_state.reset();
    const QFileInfo info(path);
    if (!info.exists())
        throw Failure(FailureNumber::FileNotFound, QStringLiteral("No such file"));
    if (!info.isFile())
        throw Failure(FailureNumber::InvalidCall, QStringLiteral("Not a regular file"));
    if (quint64(info.size()) > kMaxPictureBytes)
        throw Failure(FailureNumber::OutOfMemory, QStringLiteral("The picture is too big to cut losslessly"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(FailureNumber::PermissionDenied, QStringLiteral("Cannot read the picture: ") +
                                                           file.errorString());
    auto state = std::make_unique<State>();
    state->bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Failure(FailureNumber::InvalidCall, QStringLiteral("Cannot read the picture: ") + file.errorString());
    const QByteArray& b = state->bytes;
    // Whatever starts with the start marker is a JPEG for libjpeg to judge (damaged, perhaps).
    if (b.size() < 2 || uchar(b[0]) != 0xFF || uchar(b[1]) != 0xD8)
        throw Failure(FailureNumber::InvalidCall, QStringLiteral("Not a JPEG picture (only JPEGs are cut losslessly)"));

    installJpegErrorManager(reinterpret_cast<j_common_ptr>(&state->cinfo), &state->err);
    jpeg_create_decompress(&state->cinfo);
    state->created = true;
    state->cinfo.mem->max_memory_to_use = long(kMaxPictureBytes);
    state->recorder.request = state->cinfo.mem->request_virt_barray;
    state->cinfo.mem->request_virt_barray = recordArray;
    state->cinfo.client_data = &state->recorder;
    ChunkSource& s = state->source;
    s.pub.init_source = initSource;
    s.pub.fill_input_buffer = fillInput;
    s.pub.skip_input_data = skipInput;
    s.pub.resync_to_restart = jpeg_resync_to_restart;
    s.pub.term_source = termSource;
    s.pub.bytes_in_buffer = 0;
    s.pub.next_input_byte = nullptr;
    s.data = reinterpret_cast<const JOCTET*>(state->bytes.constData());
    s.length = std::size_t(state->bytes.size());
    state->cinfo.src = &s.pub;

    JOCTET* icc = nullptr;
    unsigned int iccLength = 0;
    const bool read = readHeader(&state->cinfo, &state->err, &state->orientation, &icc, &iccLength);
    if (icc)
        state->icc = QByteArray(reinterpret_cast<const char*>(icc), int(iccLength));
    std::free(icc);
    if (!read)
        throw jpegFailure(state->err, QStringLiteral("Damaged or unsupported JPEG data"));

    jpeg_decompress_struct& cinfo = state->cinfo;
    // One component is coded block by block whatever its sampling factors say; several are coded in units of the
    // largest factors.
    const bool single = cinfo.num_components == 1;
    state->unitWidth = single ? 8 : cinfo.max_h_samp_factor * 8;
    state->unitHeight = single ? 8 : cinfo.max_v_samp_factor * 8;
    std::size_t coefficientBytes = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        state->components[c].hBlocks = single ? 1 : comp.h_samp_factor;
        state->components[c].vBlocks = single ? 1 : comp.v_samp_factor;
        coefficientBytes += roundUp(comp.width_in_blocks, std::size_t(comp.h_samp_factor)) *
                            roundUp(comp.height_in_blocks, std::size_t(comp.v_samp_factor)) * sizeof(JBLOCK);
    }
    // Copying the coded bits takes about twice the file; copying coefficients the source's coefficients and a
    // tile's at most as many again, with the file itself. Too big is what neither way can cut.
    const std::size_t fileBytes = std::size_t(state->bytes.size());
    const bool copyFits = ScanCopier::suits(cinfo) && ScanCopier::couldHold(cinfo, fileBytes) &&
                          ScanCopier::memoryNeeded(cinfo, fileBytes, 1) <= kMaxPictureBytes;
    if (!copyFits && fileBytes + 2 * coefficientBytes > kMaxPictureBytes)
        throw Failure(FailureNumber::OutOfMemory, QStringLiteral("The picture is too big to cut losslessly"));
    // An arithmetic-coded scan cut short and closed with a marker reads without a warning; the decoder sees that
    // from the pixels (what follows a valid early end is flat). So such a picture is decoded once to be checked.
    if (state->cinfo.arith_code) {
        const QString damage = JpegDecoder::checkWhole(path);
        if (!damage.isEmpty())
            throw Failure(FailureNumber::InvalidCall, QStringLiteral("Damaged or unsupported JPEG data: ") + damage);
    }
    m_state = std::move(state);
}

int LosslessCutter::orientation() const
{
    return m_state ? m_state->orientation : 1;
}

QSize LosslessCutter::storedSize() const
{
    if (!m_state)
        return QSize();
    return QSize(int(m_state->cinfo.image_width), int(m_state->cinfo.image_height));
}

QSize LosslessCutter::displayedSize() const
{
    const QSize stored = storedSize();
    return m_state && m_state->transposed() ? stored.transposed() : stored;
}

QSize LosslessCutter::blockSize() const
{
    if (!m_state)
        return QSize();
    const QSize stored(m_state->unitWidth, m_state->unitHeight);
    return m_state->transposed() ? stored.transposed() : stored;
}

QList<int> LosslessCutter::cuts(int length, int parts, int block, bool mirrored)
{
    QList<int> positions{0};
    for (int i = 1; i < parts; ++i) {
        // The block edge nearest to the equal division, counted from the end the grid is anchored at.
        const qint64 share = qint64(mirrored ? parts - i : i) * length;
        const qint64 edge = (2 * share + qint64(parts) * block) / (2 * qint64(parts) * block) * block;
        positions << int(mirrored ? length - edge : edge);
    }
    positions << length;
    for (int i = 1; i < positions.size(); ++i)
        if (positions[i] <= positions[i - 1])
            return {};
    return positions;
}

QList<QRect> LosslessCutter::grid(int rows, int cols) const
{
    if (!m_state)
        throw Failure(FailureNumber::InvalidCall, QStringLiteral("No picture is open"));
    const QSize size = displayedSize();
    const QSize block = blockSize();
    // A displayed axis runs against the stored block grid when a step along it goes back in the stored picture
    // (its first displayed pixels are a stored right or bottom edge).
    const int o = m_state->orientation;
    const QSize stored = storedSize();
    int ax = 0, ay = 0, bx = 0, by = 0, cx = 0, cy = 0;
    StoredPixelOf(o, 0, 0, stored.width(), stored.height(), ax, ay);
    StoredPixelOf(o, 1, 0, stored.width(), stored.height(), bx, by);
    StoredPixelOf(o, 0, 1, stored.width(), stored.height(), cx, cy);
    const bool xMirrored = (bx - ax) + (by - ay) < 0;
    const bool yMirrored = (cx - ax) + (cy - ay) < 0;
    const QList<int> xs = cuts(size.width(), cols, block.width(), xMirrored);
    const QList<int> ys = cuts(size.height(), rows, block.height(), yMirrored);
    if (xs.isEmpty())
        throw Failure(FailureNumber::InvalidCall,
                      QStringLiteral("The picture is too narrow for %1 columns on its %2-pixel block grid")
                          .arg(cols).arg(block.width()));
    if (ys.isEmpty())
        throw Failure(FailureNumber::InvalidCall,
                      QStringLiteral("The picture is too low for %1 rows on its %2-pixel block grid")
                          .arg(rows).arg(block.height()));
    QList<QRect> cells;
    cells.reserve(qsizetype(rows) * cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            cells << QRect(xs[c], ys[r], xs[c + 1] - xs[c], ys[r + 1] - ys[r]);
    return cells;
}

void LosslessCutter::writeTiles(const QList<QRect>& cells, const std::function<QString(int cell)>& tileName,
                                const std::function<void()>& pulse)
{
    if (!m_state)
        throw Failure(FailureNumber::InvalidCall, QStringLiteral("No picture is open"));
    State& s = *m_state;
    Pulse beat(pulse);

    // Every tile's job, and its name, is made here on the calling thread.
    const QByteArray exif = s.orientation != 1 ? orientationExif(s.orientation) : QByteArray();
    const QSize stored = storedSize();
    std::vector<TileJob> jobs(std::size_t(cells.size()));
    QStringList names;
    for (qsizetype k = 0; k < cells.size(); ++k) {
        // The stored rectangle of the displayed cell: the stored pixels of its two opposite corners.
        const QRect& cell = cells[k];
        int ax = 0;
        int ay = 0;
        int bx = 0;
        int by = 0;
        StoredPixelOf(s.orientation, cell.left(), cell.top(), stored.width(), stored.height(), ax, ay);
        StoredPixelOf(s.orientation, cell.right(), cell.bottom(), stored.width(), stored.height(), bx, by);
        TileJob& job = jobs[std::size_t(k)];
        job.x = std::min(ax, bx);
        job.y = std::min(ay, by);
        job.width = std::abs(bx - ax) + 1;
        job.height = std::abs(by - ay) + 1;
        if (job.x % s.unitWidth != 0 || job.y % s.unitHeight != 0)
            throw Failure(FailureNumber::InvalidCall, QStringLiteral("A tile does not start on the block grid"));
        job.icc = s.icc.isEmpty() ? nullptr : reinterpret_cast<const JOCTET*>(s.icc.constData());
        job.iccLength = unsigned(s.icc.size());
        job.exif = exif.isEmpty() ? nullptr : reinterpret_cast<const JOCTET*>(exif.constData());
        job.exifLength = unsigned(exif.size());
        names << tileName(int(k));
        refuseWriteProtected(names.last(), int(k));
    }
    // Tiles are written in the order their last stored row is read.
    std::vector<int> order(jobs.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return jobs[std::size_t(a)].y + jobs[std::size_t(a)].height < jobs[std::size_t(b)].y + jobs[std::size_t(b)].height;
    });

    // The usual kind of JPEG is cut by copying its coded bits; any other, or one the copier finds unusual, by
    // copying its blocks' coefficients.
    // A picture the general way cannot take either is refused by libjpeg's memory limit ("too big").
    if (!s.coefficientsRead && ScanCopier::suits(s.cinfo)) {
        std::vector<int> columns; // the stored left edge of every column of tiles
        for (const TileJob& job : jobs)
            columns.push_back(job.x);
        std::sort(columns.begin(), columns.end());
        columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
        if (ScanCopier::memoryNeeded(s.cinfo, std::size_t(s.bytes.size()), int(columns.size())) <= kMaxPictureBytes &&
            copyCodedBits(s.cinfo, s.source, s.icc, exif, jobs, columns, order, names, beat))
            return;
    }

    // Two writers take the tiles in turn: a helper thread from the start, while this thread reads the source (a
    // tile is taken once every row of it is read), then this thread too, beating the pulse between its tiles.
    // Each writer has its own libjpeg object and its own staged files, so at most two files are open at a time.
    SourceRows blocks;
    std::mutex mutex;
    std::condition_variable rowsRead;
    int readPixelRows = 0; // stored rows whose blocks are all in `blocks`; INT_MAX when all are
    std::atomic<bool> stop{false};
    std::optional<Failure> failure;
    std::atomic<std::size_t> next{0};
    auto fail = [&](const Failure& f) {
        {
            std::lock_guard lock(mutex);
            if (!failure)
                failure = f;
            stop = true;
        }
        rowsRead.notify_all();
    };
    std::vector<MemoryRange> ranges; // handed to the helper once, to be filled in ahead of the reader
    bool populated = false;
    auto encode = [&](TileWriter& writer, Pulse* pulseHere) {
        for (;;) {
            if (pulseHere)
                pulseHere->beat();
            const std::size_t i = next++;
            if (i >= order.size())
                return;
            const TileJob& job = jobs[std::size_t(order[i])];
            for (;;) {
                std::unique_lock lock(mutex);
                rowsRead.wait(lock, [&] {
                    return stop || readPixelRows >= job.y + job.height || (!pulseHere && !populated && !ranges.empty());
                });
                if (stop)
                    return;
                if (readPixelRows >= job.y + job.height)
                    break;
                populated = true;
                const std::vector<MemoryRange> toFill = ranges;
                lock.unlock();
                populate(toFill);
            }
            try {
                writer.write(s.cinfo, blocks, s.components, s.unitWidth, s.unitHeight, job, names[order[i]]);
            } catch (const Failure& f) {
                fail(f);
                return;
            }
        }
    };
    auto publish = [&](JDIMENSION iMCURows, bool all) {
        if (!publishRows(&s.cinfo, &s.err, s.recorder.arrays, iMCURows, &blocks)) {
            fail(jpegFailure(s.err, QStringLiteral("Damaged or unsupported JPEG data")));
            return;
        }
        {
            std::lock_guard lock(mutex);
            readPixelRows = all ? INT_MAX
                                : int(std::min<qint64>(INT_MAX, qint64(iMCURows) * s.cinfo.max_v_samp_factor * 8));
        }
        rowsRead.notify_all();
    };

    StagingFolders folders; // shared by both writers, gone after them
    TileWriter mine(folders);
    TileWriter helper(folders);
    std::thread helperThread;
    if (cells.size() > 1)
        helperThread = std::thread([&] { encode(helper, nullptr); });
    if (!s.coefficientsRead) {
        // A sequential picture coded in one scan has whole rows of blocks once their grid row is read: its tiles
        // can be written while the rest is read. Other pictures are read whole first.
        s.source.pulse = &beat;
        s.source.suspending = true;
        int step = 0;
        while ((step = readStep(&s.cinfo, &s.err)) == 0) {
            if (stop)
                break;
            if (!s.recorder.rangesFound && helperThread.joinable() && s.recorder.count == s.cinfo.num_components &&
                s.cinfo.input_iMCU_row >= 1) {
                s.recorder.rangesFound = true;
                std::vector<MemoryRange> found;
                if (!arrayRanges(&s.cinfo, &s.err, &s.recorder, &found)) {
                    step = -1;
                    break;
                }
                {
                    std::lock_guard lock(mutex);
                    ranges = std::move(found);
                }
                rowsRead.notify_all();
            }
            if (!s.cinfo.progressive_mode && s.cinfo.comps_in_scan == s.cinfo.num_components &&
                s.recorder.count == s.cinfo.num_components)
                publish(s.cinfo.input_iMCU_row, false);
        }
        s.source.pulse = nullptr;
        s.source.suspending = false;
        if (step < 0)
            fail(jpegFailure(s.err, QStringLiteral("Damaged or unsupported JPEG data")));
        else if (step > 0 && !scansComplete(s.cinfo))
            fail(Failure(FailureNumber::InvalidCall, QStringLiteral("Damaged or unsupported JPEG data: the picture's "
                                                                     "data ends before its last scans")));
        else if (step > 0)
            s.coefficientsRead = true;
    }
    if (s.coefficientsRead)
        publish(s.cinfo.total_iMCU_rows, true);
    encode(mine, &beat);
    if (helperThread.joinable())
        helperThread.join();
    if (failure) {
        if (!s.coefficientsRead)
            m_state.reset(); // the decompressor cannot go on after a failure
        throw *failure;
    }
    mine.staging.adopt(helper.staging);
    mine.staging.commitAll();
}

} // namespace tessarine
