#pragma once
// The libjpeg error manager every Tessarine decoder and encoder uses. libjpeg reports a fatal error through
// error_exit, which must not return: it jumps back to the setjmp of the function that called libjpeg. So every
// function that calls libjpeg sets the jump point itself, and no C++ object with a destructor lives between that
// setjmp and the libjpeg call (libjpeg's own frames are C). Those functions are in this room only; code elsewhere
// calls libjpeg through libjpegcalls.h, which throws the fatal error as a CutFailure.
//
// Warnings that mean the picture's data is damaged or cut short (premature end of file, a bad Huffman or
// arithmetic code, lost synchronisation, bytes where a marker should be, scans out of order) are treated as fatal
// here: libjpeg would otherwise fill the missing part with grey and carry
// on, and Tessarine would write tiles of a damaged picture as if they were sound.

#include "engine/base/cutfailure.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

namespace tessarine {

struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    int code = 0;          // libjpeg's message code of the fatal error
    int savedErrno = 0;    // errno when a file read or write failed
    bool outOfMemory = false;
};

// Puts the manager into a libjpeg object (call before jpeg_create_*).
void installJpegErrorManager(jpeg_common_struct* cinfo, JpegErrorManager* manager);

// The failure of a libjpeg object that cannot even be made (libjpeg found no memory for it): too big.
CutFailure JpegObjectFailure();

} // namespace tessarine
