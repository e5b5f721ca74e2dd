#pragma once
// Takes libjpeg's inverse DCT off the thread that decodes. libjpeg decodes a row of MCUs in one call that reads the
// Huffman codes and transforms every block into its samples; the reading can only be done in order, on one thread,
// but the transforms can be done anywhere. Attached to a started decompressor, DeferredIdct takes the place of its
// inverse DCT: each block is recorded (its coefficients, where its samples go) instead, and Blocks::transform()
// later calls libjpeg's own transform on it, with the same arguments, on whatever thread asks: the samples are
// byte for byte what libjpeg would have written at once.
//
// The inverse DCT's entry points are in the decompressor's `idct` module, a structure of libjpeg's internal
// interface (jpegint.h), which only deferredidct.cpp includes; nothing of it shows here. It is used only when the
// build was made against a libjpeg-turbo whose layout has been checked (cmake/LibjpegInternals.cmake); a build
// without it (-DTESSARINE_LIBJPEG_INTERNALS=OFF) never attaches, and libjpeg then transforms every block as it
// decodes, into the same samples. Only single-scan Huffman-coded pictures are taken: libjpeg calls the transform
// while it decodes their rows, and nothing of the decompressor reads the samples before the caller does.

#include <cstddef>
#include <vector>

struct jpeg_decompress_struct;

namespace tessarine {

class DeferredIdct {
public:
    // Blocks recorded and not yet transformed. transform() is called once, on any thread, while the decompressor
    // and the sample rows the blocks go to are still there (it reads the decompressor's tables, never its state).
    class Blocks {
    public:
        bool empty() const { return m_blocks.empty(); }
        void transform() const;
        void clear();

    private:
        friend class DeferredIdct;
        struct Block {
            Block() {} // left uninitialised: the recorder fills every field
            unsigned char** output; // the rows the block's samples go to
            unsigned int column;    // and the column of its first sample
            int component;
            short coefficients[64];
        };
        const DeferredIdct* m_owner = nullptr;
        std::vector<Block> m_blocks;
    };

    // Whether this build can take over the inverse DCT at all (built with libjpeg's internal interface).
    static bool available();
    // Takes over the inverse DCT of `cinfo`, started with jpeg_start_decompress for raw data, when it is a picture
    // it can take (see above); returns whether it did. The decompressor then keeps a pointer to this object in
    // client_data: it must outlive the decoding, and client_data must be left alone.
    bool attach(jpeg_decompress_struct* cinfo);
    bool attached() const { return m_cinfo != nullptr; }
    // Moves the blocks recorded since the last call into `blocks` (cleared first).
    void takeInto(Blocks& blocks);

private:
    struct Recorder;
    using Method = void (*)(); // libjpeg's own transform of a component, kept opaque here

    void reserveRow();

    jpeg_decompress_struct* m_cinfo = nullptr;
    std::size_t m_blocksPerRow = 0; // in a row of MCUs
    Method m_methods[4] = {};
    Blocks m_recording;
};

} // namespace tessarine
