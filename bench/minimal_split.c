/* The yardstick of the benchmark: the least a program can do to split a JPEG with TurboJPEG. It decodes the
 * file once into one RGB buffer with tjDecompress2 and encodes every tile straight from that buffer with
 * tjCompress2: the source's chroma subsampling, the given quality, TurboJPEG's default decoding (accurate DCT,
 * smooth upsampling) and the accurate DCT for encoding (TJFLAG_ACCURATEDCT). TurboJPEG 2.1 would encode with the
 * fast DCT by default; Tessarine's tiles use the accurate one, so the yardstick does the same work.
 *
 *   minimal_split IN.jpg ROWS COLS QUALITY OUT_PREFIX      (writes OUT_PREFIX_0001.jpg ...)
 */
#include <stdio.h>
#include <stdlib.h>

#include <turbojpeg.h>

static unsigned char* read_file(const char* path, unsigned long* size)
{
    FILE* f = fopen(path, "rb");
    if (!f)
        return NULL;
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char* data = n > 0 ? malloc((size_t)n) : NULL;
    if (data && fread(data, 1, (size_t)n, f) != (size_t)n) {
        free(data);
        data = NULL;
    }
    fclose(f);
    *size = (unsigned long)n;
    return data;
}

int main(int argc, char** argv)
{
    if (argc != 6) {
        fprintf(stderr, "usage: %s IN.jpg ROWS COLS QUALITY OUT_PREFIX\n", argv[0]);
        return 2;
    }
    const int rows = atoi(argv[2]);
    const int cols = atoi(argv[3]);
    const int quality = atoi(argv[4]);
    unsigned long size = 0;
    unsigned char* jpeg = read_file(argv[1], &size);
    if (!jpeg) {
        fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    tjhandle dec = tjInitDecompress();
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(dec, jpeg, size, &width, &height, &subsamp, &colorspace) != 0) {
        fprintf(stderr, "%s\n", tjGetErrorStr2(dec));
        return 1;
    }
    const int gray = subsamp == TJSAMP_GRAY;
    const int pf = gray ? TJPF_GRAY : TJPF_RGB;
    const int pitch = width * tjPixelSize[pf];
    unsigned char* pixels = malloc((size_t)pitch * (size_t)height);
    if (!pixels || tjDecompress2(dec, jpeg, size, pixels, width, pitch, height, pf, 0) != 0) {
        fprintf(stderr, "cannot decode %s\n", argv[1]);
        return 1;
    }
    tjDestroy(dec);
    free(jpeg);
    tjhandle enc = tjInitCompress();
    const int cw = width / cols;
    const int ch = height / rows;
    char name[4096];
    for (int k = 0; k < rows * cols; ++k) {
        const int band = k / cols;
        const int col = k % cols;
        unsigned char* tile = NULL;
        unsigned long tileSize = 0;
        const unsigned char* origin = pixels + (size_t)band * ch * pitch + (size_t)col * cw * tjPixelSize[pf];
        if (tjCompress2(enc, origin, cw, pitch, ch, pf, &tile, &tileSize, subsamp, quality,
                        TJFLAG_ACCURATEDCT) != 0) {
            fprintf(stderr, "%s\n", tjGetErrorStr2(enc));
            return 1;
        }
        snprintf(name, sizeof name, "%s_%04d.jpg", argv[5], k + 1);
        FILE* out = fopen(name, "wb");
        if (!out || fwrite(tile, 1, tileSize, out) != tileSize || fclose(out) != 0) {
            fprintf(stderr, "cannot write %s\n", name);
            return 1;
        }
        tjFree(tile);
    }
    tjDestroy(enc);
    free(pixels);
    return 0;
}
