/* Writes a photograph-like JPEG of any size for the benchmark: smooth colour gradients, soft blobs and fine
 * noise, so its entropy is close to a real photograph's. Rows are made and encoded one at a time, so even a
 * 30000 x 20000 picture needs only a few rows of memory.
 *
 *   make_bench_jpeg WIDTH HEIGHT QUALITY OUT.jpg
 */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h>

static uint32_t rng_state = 12345u;

static uint32_t next_random(void)
{
    rng_state ^= rng_state << 13;
    rng_state ^= rng_state >> 17;
    rng_state ^= rng_state << 5;
    return rng_state;
}

static unsigned char clamp_sample(double v)
{
    return (unsigned char)(v < 0 ? 0 : v > 255 ? 255 : v);
}

int main(int argc, char** argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: %s WIDTH HEIGHT QUALITY OUT.jpg\n", argv[0]);
        return 2;
    }
    const int width = atoi(argv[1]);
    const int height = atoi(argv[2]);
    const int quality = atoi(argv[3]);
    FILE* out = fopen(argv[4], "wb");
    if (!out || width <= 0 || height <= 0) {
        fprintf(stderr, "cannot write %s\n", argv[4]);
        return 1;
    }
    struct jpeg_compress_struct cinfo;
    struct jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = (JDIMENSION)width;
    cinfo.image_height = (JDIMENSION)height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    unsigned char* row = malloc((size_t)width * 3);
    if (!row) {
        fprintf(stderr, "out of memory\n");
        return 1;
    }
    const double sx = 6.2831853 / width;
    const double sy = 6.2831853 / height;
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = (int)cinfo.next_scanline;
        for (int x = 0; x < width; ++x) {
            /* Landscape-like: sky gradient on top, textured ground below, a few soft blobs. */
            const double fx = x * sx;
            const double fy = y * sy;
            const double blob = 60.0 * sin(3.0 * fx + 1.3 * sin(2.0 * fy)) * cos(2.0 * fy + 0.7 * cos(5.0 * fx));
            const double detail = 18.0 * sin(fx * 97.0 + fy * 23.0) * sin(fy * 71.0 - fx * 13.0);
            const double noise = (double)(next_random() % 33) - 16.0;
            const double t = (double)y / height;
            row[3 * x + 0] = clamp_sample(90 + 120 * t + blob + detail + noise);
            row[3 * x + 1] = clamp_sample(140 + 40 * sin(fx * 2.0) + 0.6 * blob + detail + noise);
            row[3 * x + 2] = clamp_sample(220 - 150 * t - 0.4 * blob + detail + noise);
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    free(row);
    return fclose(out) == 0 ? 0 : 1;
}
