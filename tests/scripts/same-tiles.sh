#!/usr/bin/env bash
# Cuts the same pictures with two tessarine-split programs and holds their tiles byte for byte against each
# other: every picture with every grid below, re-encoded and --lossless. test.sh runs it on the build that uses
# libjpeg's internal interface and the one that does not (-DTESSARINE_LIBJPEG_INTERNALS=OFF), whose tiles must
# be the same.
#   tests/scripts/same-tiles.sh SPLIT_A SPLIT_B [PICTURE...]
# Without pictures: the bundled samples (4:4:4, 4:2:0, grey) and pictures made from them with libjpeg-turbo's
# programs (4:2:2, 4:4:0, restart intervals, an odd size, progressive) and ImageMagick (CMYK).
# Exit status 0 when every tile is the same and both programs gave the same exit status each time, 1 otherwise.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 SPLIT_A SPLIT_B [PICTURE...]" >&2; exit 2; }
split_a="$1"
split_b="$2"
shift 2
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/tessarine-same-tiles.XXXXXX")"
trap 'rm -rf "$work"' EXIT

pictures=("$@")
if [ ${#pictures[@]} -eq 0 ]; then
  samples="$root/data/Samples"
  pictures=("$samples"/*.jpg)
  mkdir "$work/made"
  djpeg "$samples/Kites.jpg" >"$work/made/kites.ppm"
  cjpeg -quality 90 -sample 2x1 "$work/made/kites.ppm" >"$work/made/kites-422.jpg"
  cjpeg -quality 90 -sample 1x2 "$work/made/kites.ppm" >"$work/made/kites-440.jpg"
  cjpeg -quality 80 -restart 7B "$work/made/kites.ppm" >"$work/made/kites-restart.jpg"
  jpegtran -crop 333x217+0+0 "$samples/Lighthouse.jpg" >"$work/made/lighthouse-333x217.jpg"
  jpegtran -progressive "$samples/Meadow.jpg" >"$work/made/meadow-progressive.jpg"
  convert=(convert)
  command -v convert-im6.q16 >/dev/null && convert=(convert-im6.q16)
  "${convert[@]}" "$samples/Kites.jpg" -colorspace CMYK -quality 90 "$work/made/kites-cmyk.jpg"
  rm "$work/made/kites.ppm"
  pictures+=("$work/made"/*.jpg)
fi

# Each line: the options of one cut (word-split).
grids=(
  "-r 2 -c 3"
  "-r 1 -c 1"
  "-r 5 -c 7"
  "-r 3 -c 2 --overlap 9x5"
  "-s 100"
  "-s 130x70 --partial drop"
  "-s 64 --partial pad"
  "-r 2 -c 3 --lossless"
  "-r 4 -c 3 --lossless"
  "-s 96 --lossless"
)

status=0
for picture in "${pictures[@]}"; do
  for grid in "${grids[@]}"; do
    rm -rf "$work/a" "$work/b"
    mkdir "$work/a" "$work/b"
    # shellcheck disable=SC2086 # the grid's options are words
    code_a=0; "$split_a" -q $grid -o "$work/a" "$picture" 2>"$work/a.err" || code_a=$?
    # shellcheck disable=SC2086
    code_b=0; "$split_b" -q $grid -o "$work/b" "$picture" 2>"$work/b.err" || code_b=$?
    what="$(basename "$picture") ($grid)"
    if [ "$code_a" -ne "$code_b" ]; then
      echo "DIFFERENT exit status for $what: $code_a and $code_b" >&2
      status=1
    elif ! diff -r -q "$work/a" "$work/b" >&2; then
      echo "DIFFERENT tiles for $what" >&2
      status=1
    elif [ "$code_a" -eq 0 ] && [ -z "$(ls -A "$work/a")" ]; then
      echo "NO tiles for $what" >&2
      status=1
    fi
  done
done
[ $status -eq 0 ] && echo "Same tiles: ${#pictures[@]} pictures, ${#grids[@]} cuts each."
exit $status
