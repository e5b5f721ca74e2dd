#pragma once
// The components of a picture as its frame and scan headers name them: what the copier reads the scan by and what
// a tile's headers repeat (the join repeats the frame's). Taken from libjpeg's header reader; valid() checks what
// the copier uses.

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace tessarine {

struct ScanComponents {
    struct Frame {
        int id = 0;
        int hSampling = 0;
        int vSampling = 0;
        int quantSlot = 0;
    };
    struct Scan {
        int frameIndex = 0; // of the component in the frame
        int dcSlot = 0;
        int acSlot = 0;
    };

    int count = 0;                    // in the frame (0 when the frame is none libjpeg takes)
    int inScan = 0;                   // in the scan read last
    Frame frame[MAX_COMPONENTS] = {}; // in frame order
    Scan scan[MAX_COMPONENTS] = {};   // in scan order

    static ScanComponents of(const jpeg_decompress_struct& cinfo);
    // Whether every count, index, table slot and sampling factor taken is one the copier can use (one scan of
    // every component among them): the copier declines a picture for which this is false, before anything is
    // looked up by them.
    bool valid() const;
};

} // namespace tessarine
