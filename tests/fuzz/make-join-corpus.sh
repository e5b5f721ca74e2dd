#!/usr/bin/env bash
# Makes the seeds of fuzz_join (tests/fuzz/corpus-join/): small pictures of the fuzz corpus cut by the built
# tessarine-split (lossless and re-encoded, grids and a padded grid), some tiles rewritten by jpegtran as other
# encoders write them (progressive, restart intervals that do not divide the rows, arithmetic, one scan per
# component, fill bytes before a marker), each packed as fuzz_join reads an input: the manifest's JSON (its tiles
# named t1.jpg, t2.jpg ...), then each tile's bytes after "\n--\n". The seeds are kept in git; run this only to
# remake them.
#
#   tests/fuzz/make-join-corpus.sh SPLIT [OUT]    (SPLIT: the built tessarine-split; OUT default: corpus-join/)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
split="$(realpath "$1")"
out="$(realpath -m "${2:-$here/corpus-join}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# pack NAME FOLDER: the manifest FOLDER/m.json and its tiles as one input.
pack() {
  python3 - "$2" "$out/$1.bin" <<'PY'
import json, os, sys
folder, target = sys.argv[1], sys.argv[2]
manifest = json.load(open(os.path.join(folder, 'm.json')))
blobs = []
for picture in manifest['pictures']:
    for tile in picture.get('tiles', []):
        blobs.append(open(os.path.join(folder, tile['file']), 'rb').read())
        tile['file'] = 't%d.jpg' % len(blobs)
        for key in ('row', 'col'):
            tile.pop(key, None)
    for key in ('grid', 'overlapX', 'overlapY', 'rows', 'cols'):
        picture.pop(key, None)
manifest.pop('program', None)
manifest.pop('version', None)
open(target, 'wb').write(b'\n--\n'.join([json.dumps(manifest, separators=(',', ':')).encode()] + blobs))
PY
}

# cut NAME SEED ARGS...: a cut of the corpus picture SEED, packed.
cut() {
  local name=$1 seed=$2; shift 2
  rm -rf "$work/$name"; mkdir -p "$work/$name"
  cp "$here/corpus/$seed.jpg" "$work/$name/p.jpg"
  (cd "$work/$name" && "$split" -q "$@" --manifest m.json -o . p.jpg)
  pack "$name" "$work/$name"
}

# rewrite NAME TILE JPEGTRAN-ARGS...: the cut NAME again, with its tile TILE (p_000N.jpg) rewritten by jpegtran.
rewrite() {
  local name=$1 tile=$2; shift 2
  jpegtran -copy all "$@" -outfile "$work/$name/t.jpg" "$work/$name/p_000$tile.jpg"
  mv "$work/$name/t.jpg" "$work/$name/p_000$tile.jpg"
}

for seed in 420 422 440 444 411 grey grey-22 cmyk ycck rgb asym-y11-cb22-cr12 asym-y21-cb12-cr11 y42-c11 \
            restart-3-units exif-orientation-6 exif-orientation-3 icc-one-chunk progressive q16bit; do
  cut "lossless-$seed" "$seed" --lossless -r 2 -c 2
done
cut lossless-420-1x1 420 --lossless
cut lossless-grey-3x1 grey --lossless -r 3 -c 1
cut lossless-overlap-420 420 --lossless -r 2 -c 2 --overlap 16
cut reencoded-420 420 -r 2 -c 2
cut reencoded-grey grey -r 2 -c 3
cut reencoded-cmyk cmyk -r 2 -c 2
cut reencoded-pad-420 420 -s 32 --partial pad

# Tiles as other encoders write them: the join must read them (or refuse them) as libjpeg does.
cut lossless-rewritten 420 --lossless -r 2 -c 2
rewrite lossless-rewritten 1 -progressive
rewrite lossless-rewritten 2 -restart 3B
rewrite lossless-rewritten 3 -arithmetic
printf '0: 0 63 0 0;\n1: 0 63 0 0;\n2: 0 63 0 0;\n' > "$work/scans.txt"
rewrite lossless-rewritten 4 -scans "$work/scans.txt"
pack lossless-rewritten "$work/lossless-rewritten"
cut lossless-fill-bytes 422 --lossless -r 1 -c 2
python3 - "$work/lossless-fill-bytes/p_0001.jpg" <<'PY'
import sys
path = sys.argv[1]
data = open(path, 'rb').read()
open(path, 'wb').write(data[:-2] + b'\xff\xff\xff' + data[-2:])  # fill bytes before the end marker
PY
pack lossless-fill-bytes "$work/lossless-fill-bytes"
cut lossless-restart-odd 444 --lossless -r 2 -c 1
rewrite lossless-restart-odd 1 -restart 5B
rewrite lossless-restart-odd 2 -progressive -restart 1
pack lossless-restart-odd "$work/lossless-restart-odd"
ls -l "$out" | tail -n +2 | wc -l
