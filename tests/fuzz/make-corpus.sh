#!/usr/bin/env bash
# Makes the seed corpus of the libFuzzer targets (tests/fuzz/corpus/) with public tools: cjpeg and jpegtran
# (libjpeg-turbo-progs), ImageMagick's convert, and a few byte edits of their files done here (EXIF orientations,
# ICC chunks, YCCK, missing scans, grid prefixes). Small pictures of odd sizes, a few hundred bytes to a few KB
# each, covering every structure the engine handles. The corpus is kept in git; run this only to remake it.
#
#   tests/fuzz/make-corpus.sh [OUT]        (default: the corpus folder beside this script)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$here/corpus}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# Source pictures: gradients with some texture, so that every block has AC codes, and a grey one.
python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
def ppm(name, w, h, grey=False):
    rows = []
    for y in range(h):
        for x in range(w):
            r = (x * 255 // max(w - 1, 1) + (x * y) % 23) % 256
            g = (y * 255 // max(h - 1, 1) + (x ^ y) % 17) % 256
            b = ((x + y) * 4 + (x * 7 + y * 3) % 31) % 256
            rows.append(bytes([r, g, b]) if not grey else bytes([(r + g + b) // 3]))
    magic = b'P5' if grey else b'P6'
    open(f"{work}/{name}", 'wb').write(magic + f"\n{w} {h}\n255\n".encode() + b''.join(rows))
ppm('a.ppm', 61, 37)
ppm('b.ppm', 48, 40)
ppm('c.ppm', 133, 75)
ppm('g.pgm', 45, 29, grey=True)
ppm('t1.ppm', 1, 1)
ppm('t9.pgm', 9, 17, grey=True)
ppm('t17.ppm', 17, 3)
ppm('t3.ppm', 3, 70)
PY
a=$work/a.ppm b=$work/b.ppm c=$work/c.ppm g=$work/g.pgm

seed() { local name=$1; shift; "$@" > "$out/$name.jpg"; }
seed 420 cjpeg -quality 75 -sample 2x2 "$a"
seed 422 cjpeg -quality 75 -sample 2x1 "$a"
seed 440 cjpeg -quality 75 -sample 1x2 "$a"
seed 411 cjpeg -quality 75 -sample 4x1 "$c"
seed 444 cjpeg -quality 75 -sample 1x1 "$b"
seed asym-y11-cb22-cr12 cjpeg -quality 75 -sample 1x1,2x2,1x2 "$c"
seed asym-y21-cb12-cr11 cjpeg -quality 75 -sample 2x1,1x2,1x1 "$a"
seed luma-sub-y11-c22 cjpeg -quality 75 -sample 1x1,2x2,2x2 "$a"
seed y42-c11 cjpeg -quality 75 -sample 4x2,1x1,1x1 "$c"
seed y22-cb12-cr21 cjpeg -quality 75 -sample 2x2,1x2,2x1 "$a"
seed grey cjpeg -quality 75 -grayscale "$b"
seed grey-pgm cjpeg -quality 60 "$g"
seed grey-22 cjpeg -quality 75 -grayscale -sample 2x2 "$a"
seed rgb cjpeg -quality 75 -rgb "$a"
seed rgb-blue-sub cjpeg -quality 75 -rgb -sample 2x2,2x2,1x1 "$c"
seed optimized cjpeg -quality 75 -optimize "$a"
seed q16bit cjpeg -quality 2 "$b"
seed q100 cjpeg -quality 100 "$b"
seed progressive cjpeg -quality 75 -progressive "$a"
seed progressive-grey cjpeg -quality 75 -progressive -grayscale "$b"
seed progressive-422 cjpeg -quality 75 -progressive -sample 2x1 "$a"
seed arith cjpeg -quality 75 -arithmetic "$a"
seed arith-progressive cjpeg -quality 75 -arithmetic -progressive "$b"
seed arith-restart cjpeg -quality 75 -arithmetic -restart 2B "$a"
seed restart-every-unit cjpeg -quality 75 -restart 1B "$a"
seed restart-every-row cjpeg -quality 75 -restart 1 "$c"
seed restart-3-units cjpeg -quality 75 -restart 3B "$c"
seed restart-7-units-422 cjpeg -quality 75 -restart 7B -sample 2x1 "$a"
seed restart-5-grey cjpeg -quality 75 -restart 5B -grayscale "$a"
seed restart-progressive cjpeg -quality 75 -restart 2B -progressive "$a"
# Restart intervals that do not divide the rows of units, with unusual sampling.
seed restart-5-units-440 cjpeg -quality 75 -restart 5B -sample 1x2 "$c"
seed restart-3-units-asym cjpeg -quality 75 -restart 3B -sample 2x1,1x2,1x1 "$a"
seed restart-2-units-grey-odd cjpeg -quality 75 -restart 2B -grayscale "$c"
# Tiny and odd sizes.
seed tiny-1x1 cjpeg -quality 75 "$work/t1.ppm"
seed tiny-9x17-grey cjpeg -quality 75 -grayscale "$work/t9.pgm"
seed tiny-17x3-420-restart cjpeg -quality 75 -restart 1B "$work/t17.ppm"
seed tiny-3x70-440 cjpeg -quality 75 -sample 1x2 "$work/t3.ppm"

# Scans: every component on its own, two of three together, and the same with restart markers.
printf '0;\n1;\n2;\n' > "$work/separate.txt"
printf '0;\n1 2;\n' > "$work/partial.txt"
printf '0 1;\n2;\n' > "$work/partial2.txt"
seed scans-separate cjpeg -quality 75 -scans "$work/separate.txt" "$a"
seed scans-partial cjpeg -quality 75 -scans "$work/partial.txt" "$a"
seed scans-partial-440 cjpeg -quality 75 -sample 1x2 -scans "$work/partial2.txt" "$c"
seed scans-separate-restart cjpeg -quality 75 -restart 2B -scans "$work/separate.txt" "$b"
seed jpegtran-partial jpegtran -scans "$work/partial.txt" "$out/420.jpg"
# Progressive by spectral selection only (every band of coefficients once, at full precision), as some editors
# write it: the DC of all components, then each component's AC in two bands.
printf '0 1 2: 0 0 0 0;\n0: 1 5 0 0;\n0: 6 63 0 0;\n1: 1 63 0 0;\n2: 1 63 0 0;\n' > "$work/bands.txt"
seed progressive-ac-bands-only jpegtran -scans "$work/bands.txt" "$out/420.jpg"
seed jpegtran-optimize jpegtran -optimize "$out/asym-y11-cb22-cr12.jpg"
seed jpegtran-progressive jpegtran -progressive "$out/440.jpg"
seed jpegtran-arith jpegtran -arithmetic "$out/rgb-blue-sub.jpg"

# ImageMagick: CMYK (Adobe marker), a PNG-sourced 4:2:0 with its own tables, a progressive one.
convert "$a" -colorspace CMYK -quality 70 "$out/cmyk.jpg"
convert "$b" -quality 50 -sampling-factor 2x2 "$out/magick-420.jpg"
convert "$c" -quality 40 -interlace JPEG "$out/magick-progressive.jpg"

# Byte edits: EXIF orientations, ICC chunks, YCCK, missing scans, grid prefixes.
python3 - "$out" <<'PY'
import os, struct, sys
out = sys.argv[1]
def read(name): return open(os.path.join(out, name), 'rb').read()
def write(name, data): open(os.path.join(out, name), 'wb').write(data)
def after_soi(data, segment): return data[:2] + segment + data[2:]
def marker(code, body): return bytes([0xFF, code]) + struct.pack('>H', len(body) + 2) + body
def exif(orientation):
    tiff = b'MM\x00\x2a\x00\x00\x00\x08' + b'\x00\x01' + b'\x01\x12\x00\x03\x00\x00\x00\x01' + \
           struct.pack('>H', orientation) + b'\x00\x00' + b'\x00\x00\x00\x00'
    return marker(0xE1, b'Exif\x00\x00' + tiff)
base = read('420.jpg')
for o in range(2, 9):
    write(f'exif-orientation-{o}.jpg', after_soi(base, exif(o)))
write('exif-orientation-6-restart.jpg', after_soi(read('restart-3-units.jpg'), exif(6)))
write('exif-orientation-5-arith.jpg', after_soi(read('arith.jpg'), exif(5)))
profile = bytes(range(256)) * 2
write('icc-one-chunk.jpg', after_soi(base, marker(0xE2, b'ICC_PROFILE\x00\x01\x01' + profile)))
write('icc-two-chunks.jpg', after_soi(read('422.jpg'), marker(0xE2, b'ICC_PROFILE\x00\x01\x02' + profile[:300]) +
                                      marker(0xE2, b'ICC_PROFILE\x00\x02\x02' + profile[300:])))
# YCCK: the CMYK file's Adobe marker says transform 2.
cmyk = bytearray(read('cmyk.jpg'))
i = cmyk.find(b'Adobe')
if i > 0:
    cmyk[i + 11] = 2
    write('ycck.jpg', bytes(cmyk))
# Sequential files whose later scans are missing: the first scan, then the end marker.
def first_scan_only(data):
    sos = data.find(b'\xff\xda')
    j = sos + 2 + struct.unpack('>H', data[sos + 2:sos + 4])[0]
    while j < len(data) - 1 and not (data[j] == 0xFF and data[j + 1] not in (0x00,) and not 0xD0 <= data[j + 1] <= 0xD7):
        j += 1
    return data[:j] + b'\xff\xd9'
write('scans-separate-chroma-missing.jpg', first_scan_only(read('scans-separate.jpg')))
write('scans-partial-440-cr-missing.jpg', first_scan_only(read('scans-partial-440.jpg')))
# Fill bytes (FF) in the scan: before every restart marker and before the end marker (which libjpeg reads as
# markers), and one run before a stuffed zero (FF FF 00, which libjpeg reads two ways: the picture must be refused).
def scan_start(data):
    sos = data.rfind(b'\xff\xda')
    return sos + 2 + struct.unpack('>H', data[sos + 2:sos + 4])[0]
def fill_before_markers(data, run):
    head, body = data[:scan_start(data)], data[scan_start(data):]
    for code in list(range(0xD0, 0xD8)) + [0xD9]:
        body = body.replace(bytes([0xFF, code]), b'\xff' * run + bytes([0xFF, code]))
    return head + body
write('fill-before-restarts.jpg', fill_before_markers(read('restart-every-unit.jpg'), 2))
write('fill-before-restarts-grey.jpg', fill_before_markers(read('restart-5-grey.jpg'), 1))
write('fill-before-end.jpg', fill_before_markers(read('cmyk.jpg'), 5))
grey = read('grey.jpg')
stuffed = grey.find(b'\xff\x00', scan_start(grey))
write('fill-before-stuffed-zero.jpg', grey[:stuffed] + b'\xff\xff' + grey[stuffed:])
# Grid prefixes (see FuzzCase): one byte (rows, cols in its nibbles) or two.
write('grid-1x1-420.bin', b'\x00' + base)
write('grid-1x1-asym.bin', b'\x00' + read('asym-y11-cb22-cr12.jpg'))
write('grid-4x4-restart.bin', b'\x33' + read('restart-every-unit.jpg'))
write('grid-1x6-rgb-blue-sub.bin', b'\x05' + read('rgb-blue-sub.jpg'))
write('grid-3x2-440.bin', b'\x22\x01' + read('440.jpg'))
write('grid-2x9-scans-partial.bin', b'\x01\x08' + read('scans-partial-440.jpg'))
PY
ls -la "$out" | awk '{s+=$5} END {print NR-3 " files, " s " bytes"}'
