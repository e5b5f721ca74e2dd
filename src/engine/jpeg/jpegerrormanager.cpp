#include "engine/jpeg/jpegerrormanager.h"

#include <cerrno>
#include <cstring>

namespace tessarine {

namespace {

JpegErrorManager* managerOf(j_common_ptr cinfo)
{
    return reinterpret_cast<JpegErrorManager*>(cinfo->err);
}

[[noreturn]] void fail(j_common_ptr cinfo)
{
    JpegErrorManager* m = managerOf(cinfo);
    m->savedErrno = errno;
    m->code = m->pub.msg_code;
    (*m->pub.format_message)(cinfo, m->message);
    m->outOfMemory = m->code == JERR_OUT_OF_MEMORY || m->code == JERR_NO_BACKING_STORE;
    std::longjmp(m->jump, 1);
}

void errorExit(j_common_ptr cinfo)
{
    fail(cinfo);
}

// libjpeg's state while jpeg_read_header() reads the markers before the first scan (DSTATE_INHEADER of its
// internal header jpegint.h). Bytes it passes over between those markers are not the picture's data, so they are
// no damage; bytes it passes over after coded data are.
constexpr int kReadingHeader = 201;

bool damagedData(int code)
{
    switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
        return true;
    default:
        return false;
    }
}

void emitMessage(j_common_ptr cinfo, int level)
{
    // Level -1 is a warning; other levels are trace messages, which Tessarine does not show.
    const int code = cinfo->err->msg_code;
    if (level == -1 && damagedData(code) && !(code == JWRN_EXTRANEOUS_DATA && cinfo->global_state == kReadingHeader))
        fail(cinfo);
    if (level == -1)
        cinfo->err->num_warnings++;
}

void outputMessage(j_common_ptr)
{
    // Nothing goes to stderr; failures reach the user through Tessarine's own messages.
}

} // namespace

CutFailure JpegObjectFailure()
{
    return CutFailure(FailureNumber::OutOfMemory, QStringLiteral("Out of memory"), CutFailure::Cause::TooBig,
                      QStringLiteral("Out of memory"));
}

void installJpegErrorManager(jpeg_common_struct* cinfo, JpegErrorManager* manager)
{
    cinfo->err = jpeg_std_error(&manager->pub);
    manager->pub.error_exit = errorExit;
    manager->pub.emit_message = emitMessage;
    manager->pub.output_message = outputMessage;
    manager->message[0] = '\0';
    manager->code = 0;
    manager->savedErrno = 0;
    manager->outOfMemory = false;
}

} // namespace tessarine
