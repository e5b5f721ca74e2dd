/* Writes a huge baseline JPEG for the benchmark quickly: no pixels are drawn and no DCT is run, the quantised
 * coefficients are made up directly (a gentle DC ramp and DETAIL small AC values per block, from a fixed random
 * sequence) and Huffman-coded with libjpeg's usual tables, one row of coding units at a time. 4:2:0 YCbCr, flat
 * quantisation tables; DETAIL 0 gives a smooth picture, and each AC value adds about 4 bits per luma block, so
 * DETAIL sets the file's size: 65500 x 65500 makes 0.15 GB at 2 and 2.46 GB (over 2 GiB) at 60, at about 50 MB
 * of file per second of one core. RESTART, when not 0, puts a restart marker every RESTART coding units.
 *
 *   make_huge_jpeg WIDTH HEIGHT DETAIL RESTART OUT.jpg
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

struct huff {
    unsigned int code[256];
    int size[256];
    /* The AC values -3..3 (not 0) with no zeros before them: their code and value bits together. */
    unsigned int small[6];
    int small_length[6];
};

struct bits {
    FILE* out;
    uint64_t acc;
    int count;
    size_t used;
    unsigned char buffer[1 << 20];
};

static uint32_t rng_state = 2463534242u;

static uint32_t next_random(void)
{
    rng_state ^= rng_state << 13;
    rng_state ^= rng_state >> 17;
    rng_state ^= rng_state << 5;
    return rng_state;
}

static void drain(struct bits* b)
{
    fwrite(b->buffer, 1, b->used, b->out);
    b->used = 0;
}

/* Adds the low `count` bits of value (count <= 32), stuffing a zero byte after every 0xFF byte. */
static void put_bits(struct bits* b, unsigned int value, int count)
{
    b->acc = (b->acc << count) | (value & (unsigned int)((1ull << count) - 1));
    b->count += count;
    while (b->count >= 8) {
        const unsigned char byte = (unsigned char)(b->acc >> (b->count - 8));
        b->buffer[b->used++] = byte;
        if (byte == 0xFF)
            b->buffer[b->used++] = 0;
        b->count -= 8;
    }
    if (b->used > sizeof b->buffer - 64)
        drain(b);
}

static void put_byte(struct bits* b, unsigned char byte)
{
    b->buffer[b->used++] = byte;
    if (b->used > sizeof b->buffer - 64)
        drain(b);
}

static void flush_bits(struct bits* b)
{
    if (b->count > 0)
        put_bits(b, (1u << (8 - b->count)) - 1, 8 - b->count);
}

static void make_codes(const JHUFF_TBL* table, struct huff* h)
{
    unsigned int code = 0;
    int k = 0;
    memset(h, 0, sizeof *h);
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < table->bits[length]; ++i, ++k) {
            h->code[table->huffval[k]] = code++;
            h->size[table->huffval[k]] = length;
        }
        code <<= 1;
    }
}

static int category(int v)
{
    int magnitude = v < 0 ? -v : v;
    int size = 0;
    while (magnitude) {
        ++size;
        magnitude >>= 1;
    }
    return size;
}

static void put_value(struct bits* b, int v, int size)
{
    if (size)
        put_bits(b, (unsigned int)(v < 0 ? v - 1 : v), size);
}

static void make_small_values(struct huff* h)
{
    for (int i = 0; i < 6; ++i) {
        const int v = i < 3 ? i - 3 : i - 2;
        const int size = category(v);
        h->small[i] = (h->code[size] << size) | (unsigned int)((v < 0 ? v - 1 : v) & ((1 << size) - 1));
        h->small_length[i] = h->size[size] + size;
    }
}

/* One block: the DC difference, then `detail` AC values of -3..3 (not 0) at the first zigzag positions. */
static void put_block(struct bits* b, const struct huff* dc, const struct huff* ac, int difference, int detail)
{
    const int size = category(difference);
    put_bits(b, dc->code[size], dc->size[size]);
    put_value(b, difference, size);
    for (int k = 0; k < detail && k < 63; ++k) {
        const int i = (int)(next_random() % 6);
        put_bits(b, ac->small[i], ac->small_length[i]);
    }
    if (detail < 63)
        put_bits(b, ac->code[0], ac->size[0]); /* end of block */
}

static void put_marker(FILE* out, int code, const unsigned char* body, int length)
{
    putc(0xFF, out);
    putc(code, out);
    putc((length + 2) >> 8, out);
    putc((length + 2) & 0xFF, out);
    fwrite(body, 1, (size_t)length, out);
}

static void put_table(FILE* out, int class_and_slot, const JHUFF_TBL* table)
{
    unsigned char body[1 + 16 + 256];
    int count = 0;
    body[0] = (unsigned char)class_and_slot;
    for (int i = 1; i <= 16; ++i) {
        body[i] = table->bits[i];
        count += table->bits[i];
    }
    memcpy(body + 17, table->huffval, (size_t)count);
    put_marker(out, 0xC4, body, 17 + count);
}

static void put_headers(FILE* out, int width, int height, int restart, struct jpeg_compress_struct* c)
{
    static const unsigned char jfif[] = {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    unsigned char dqt[1 + 64];
    putc(0xFF, out);
    putc(0xD8, out);
    put_marker(out, 0xE0, jfif, sizeof jfif);
    for (int slot = 0; slot < 2; ++slot) {
        dqt[0] = (unsigned char)slot;
        memset(dqt + 1, slot ? 17 : 16, 64);
        put_marker(out, 0xDB, dqt, sizeof dqt);
    }
    const unsigned char sof[] = {8, (unsigned char)(height >> 8), (unsigned char)height, (unsigned char)(width >> 8),
                                 (unsigned char)width, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
    put_marker(out, 0xC0, sof, sizeof sof);
    put_table(out, 0x00, c->dc_huff_tbl_ptrs[0]);
    put_table(out, 0x10, c->ac_huff_tbl_ptrs[0]);
    put_table(out, 0x01, c->dc_huff_tbl_ptrs[1]);
    put_table(out, 0x11, c->ac_huff_tbl_ptrs[1]);
    if (restart) {
        const unsigned char dri[] = {(unsigned char)(restart >> 8), (unsigned char)restart};
        put_marker(out, 0xDD, dri, sizeof dri);
    }
    const unsigned char sos[] = {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0};
    put_marker(out, 0xDA, sos, sizeof sos);
}

int main(int argc, char** argv)
{
    if (argc != 6) {
        fprintf(stderr, "usage: %s WIDTH HEIGHT DETAIL RESTART OUT.jpg\n", argv[0]);
        return 2;
    }
    const int width = atoi(argv[1]);
    const int height = atoi(argv[2]);
    const int detail = atoi(argv[3]);
    const int restart = atoi(argv[4]);
    FILE* out = fopen(argv[5], "wb");
    if (!out || width <= 0 || height <= 0 || width > 65500 || height > 65500 || restart < 0 || restart > 65535) {
        fprintf(stderr, "cannot write %s\n", argv[5]);
        return 1;
    }

    /* libjpeg's usual Huffman tables, as jpeg_set_defaults() makes them. */
    struct jpeg_compress_struct c;
    struct jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    c.in_color_space = JCS_RGB;
    c.input_components = 3;
    jpeg_set_defaults(&c);
    struct huff dc[2], ac[2];
    for (int i = 0; i < 2; ++i) {
        make_codes(c.dc_huff_tbl_ptrs[i], &dc[i]);
        make_codes(c.ac_huff_tbl_ptrs[i], &ac[i]);
        make_small_values(&ac[i]);
    }
    put_headers(out, width, height, restart, &c);
    jpeg_destroy_compress(&c);

    const int across = (width + 15) / 16;
    const int rows = (height + 15) / 16;
    static struct bits b;
    b.out = out;
    int previous[3] = {0, 0, 0};
    long long unit = 0;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < across; ++x, ++unit) {
            if (restart && unit > 0 && unit % restart == 0) {
                flush_bits(&b);
                put_byte(&b, 0xFF);
                put_byte(&b, (unsigned char)(0xD0 + (unit / restart - 1) % 8));
                previous[0] = previous[1] = previous[2] = 0;
            }
            /* A DC ramp across and down, in steps of one level. */
            const int level = ((x + y) % 128) - 64;
            for (int k = 0; k < 4; ++k) {
                put_block(&b, &dc[0], &ac[0], level - previous[0], detail);
                previous[0] = level;
            }
            for (int comp = 1; comp < 3; ++comp) {
                const int chroma = comp == 1 ? level / 2 : -level / 2;
                put_block(&b, &dc[1], &ac[1], chroma - previous[comp], detail / 2);
                previous[comp] = chroma;
            }
        }
    }
    flush_bits(&b);
    put_byte(&b, 0xFF);
    put_byte(&b, 0xD9);
    drain(&b);
    if (fclose(out) != 0) {
        fprintf(stderr, "cannot write %s\n", argv[5]);
        return 1;
    }
    return 0;
}
