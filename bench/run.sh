#!/usr/bin/env bash
# Tessarine's speed and memory benchmark (not part of the tests). Run from anywhere:
#   bench/run.sh
# It builds tessarine-split and the two helper programs (make_bench_jpeg, minimal_split), draws the test pictures,
# then checks:
#   1. a 5120 x 2880 photograph-like JPEG split 2 x 3 at quality 85: tessarine-split takes at most 1.1 times as
#      long as minimal_split (TurboJPEG: one tjDecompress2, one tjCompress2 per tile), and at least 2.5 times less
#      than ImageMagick's "convert in.jpg -crop 3x2@ +repage -quality 85 out_%04d.jpg";
#   2. a 30000 x 20000 JPEG (no EXIF orientation) split 2 x 3 with a peak resident size under 200 MB;
#   3. the 5120 x 2880 photograph cut losslessly 2 x 3 (--lossless): at most 0.5 times minimal_split's time;
#   4. a batch of 16 photographs (3000 x 2000 and a little more) split 2 x 3 with --jobs 2: at most 0.9 times the
#      wall time of --jobs 1; the peak resident size of both is reported;
#   5. the 5120 x 2880 photograph split 2 x 3 at quality 85 with --verify: at most 1.6 times the same split
#      without it (the lossless cut with --verify is reported beside the lossless cut without it).
# Environment: TESSARINE_BUILD_DIR (default ./build), BENCH_DIR (work folder, default a new temporary one; the
# pictures are kept there and reused), BENCH_RUNS (hyperfine runs, default 10), BENCH_BEFORE (another
# tessarine-split, say an earlier build: its cuts are measured in the same hyperfine calls, alternating with
# this build's, and its peak memory beside this one's, so that a change is judged within one run's noise).
# Exit status 0 when every target is met, 1 otherwise.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TESSARINE_BUILD_DIR:-$root/build}"
runs="${BENCH_RUNS:-10}"

need=()
command -v hyperfine >/dev/null || need+=(hyperfine)
[ -x /usr/bin/time ] || need+=(time)
command -v convert >/dev/null || command -v magick >/dev/null || need+=(imagemagick)
if [ ${#need[@]} -gt 0 ]; then
  echo "Installing: ${need[*]}" >&2
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq </dev/null
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" </dev/null
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
fi
cmake --build "$build" --target bench_programs --parallel "$(nproc)" >&2

split="$build/bin/tessarine-split"
minimal="$build/bench/minimal_split"
maker="$build/bench/make_bench_jpeg"
# ImageMagick itself, not a wrapper script in front of it: Debian's real binary, else magick, else convert.
if command -v convert-im6.q16 >/dev/null; then
  convert=(convert-im6.q16)
elif command -v magick >/dev/null; then
  convert=(magick)
else
  convert=(convert)
fi

work="${BENCH_DIR:-$(mktemp -d -t tessarine-bench.XXXXXX)}"
mkdir -p "$work"/{tessarine,minimal,convert,huge,lossless,batch,batch-out}
cd "$work"
[ -s photo.jpg ] || "$maker" 5120 2880 90 photo.jpg
[ -s huge.jpg ] || { echo "Drawing the 30000 x 20000 picture (a minute or two)..." >&2; "$maker" 30000 20000 85 huge.jpg; }
for i in $(seq 1 16); do
  [ -s "batch/photo$i.jpg" ] || "$maker" $((3000 + 16 * i)) $((2000 + 16 * i)) 90 "batch/photo$i.jpg"
done
echo "Work folder: $work"
echo "photo.jpg: 5120 x 2880, $(stat -c %s photo.jpg) bytes; huge.jpg: 30000 x 20000, $(stat -c %s huge.jpg) bytes"

before=()
if [ -n "${BENCH_BEFORE:-}" ]; then
  mkdir -p before-out
  before=(-n before "$BENCH_BEFORE --rows 2 --cols 3 --quality 85 --out before-out photo.jpg"
          -n before-lossless "$BENCH_BEFORE --rows 2 --cols 3 --lossless --quiet --out before-out photo.jpg")
fi
hyperfine --warmup 2 --runs "$runs" -N --export-csv times.csv \
  -n tessarine "$split --rows 2 --cols 3 --quality 85 --out tessarine photo.jpg" \
  -n minimal "$minimal photo.jpg 2 3 85 minimal/photo" \
  -n convert "${convert[*]} photo.jpg -crop 3x2@ +repage -quality 85 convert/out_%04d.jpg" \
  -n lossless "$split --rows 2 --cols 3 --lossless --quiet --out lossless photo.jpg" \
  -n verify "$split --rows 2 --cols 3 --quality 85 --verify --quiet --out tessarine photo.jpg" \
  -n lossless-verify "$split --rows 2 --cols 3 --lossless --verify --quiet --out lossless photo.jpg" "${before[@]}"

mean() { awk -F, -v name="$1" '$1 == name { print $2 }' times.csv; }
t_tessarine=$(mean tessarine)
t_minimal=$(mean minimal)
t_convert=$(mean convert)
t_lossless=$(mean lossless)
ratio_lossless=$(awk -v a="$t_lossless" -v b="$t_minimal" 'BEGIN { printf "%.3f", a / b }')
t_verify=$(mean verify)
t_lossless_verify=$(mean lossless-verify)
ratio_verify=$(awk -v a="$t_verify" -v b="$t_tessarine" 'BEGIN { printf "%.3f", a / b }')
ratio_lossless_verify=$(awk -v a="$t_lossless_verify" -v b="$t_lossless" 'BEGIN { printf "%.3f", a / b }')
ratio_minimal=$(awk -v a="$t_tessarine" -v b="$t_minimal" 'BEGIN { printf "%.3f", a / b }')
ratio_convert=$(awk -v a="$t_convert" -v b="$t_tessarine" 'BEGIN { printf "%.2f", a / b }')
verdict() { if awk -v v="$1" -v op="$2" -v lim="$3" 'BEGIN { exit !((op == "<=") ? v <= lim : (op == "<") ? v < lim : v >= lim) }'; then echo PASS; else echo FAIL; fi; }
echo
printf 'mean times: tessarine-split %.1f ms, minimal_split %.1f ms, convert %.1f ms\n' \
  "$(awk -v t="$t_tessarine" 'BEGIN{print t*1000}')" "$(awk -v t="$t_minimal" 'BEGIN{print t*1000}')" \
  "$(awk -v t="$t_convert" 'BEGIN{print t*1000}')"
v=$(verdict "$ratio_minimal" "<=" 1.1); echo "tessarine-split / minimal_split = $ratio_minimal (target <= 1.1): $v"
v=$(verdict "$ratio_convert" ">=" 2.5); echo "convert / tessarine-split = $ratio_convert (target >= 2.5): $v"
printf 'lossless: tessarine-split --lossless %.1f ms\n' "$(awk -v t="$t_lossless" 'BEGIN{print t*1000}')"
v=$(verdict "$ratio_lossless" "<=" 0.5); echo "tessarine-split --lossless / minimal_split = $ratio_lossless (target <= 0.5): $v"
printf 'verify: --verify %.1f ms, --lossless --verify %.1f ms (load average now: %s)\n' \
  "$(awk -v t="$t_verify" 'BEGIN{print t*1000}')" "$(awk -v t="$t_lossless_verify" 'BEGIN{print t*1000}')" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"
v=$(verdict "$ratio_verify" "<=" 1.6); echo "tessarine-split --verify / without = $ratio_verify (target <= 1.6): $v"
echo "tessarine-split --lossless --verify / without = $ratio_lossless_verify"

if [ -n "${BENCH_BEFORE:-}" ]; then
  printf 'before: tessarine-split %.1f ms, --lossless %.1f ms (this build: %.1f ms, %.1f ms)\n' \
    "$(awk -v t="$(mean before)" 'BEGIN{print t*1000}')" "$(awk -v t="$(mean before-lossless)" 'BEGIN{print t*1000}')" \
    "$(awk -v t="$t_tessarine" 'BEGIN{print t*1000}')" "$(awk -v t="$t_lossless" 'BEGIN{print t*1000}')"
  /usr/bin/time -v "$BENCH_BEFORE" --rows 2 --cols 3 --quality 85 --out before-out huge.jpg 2> time-before.txt >/dev/null
  awk -F': ' '/Maximum resident set size/ { printf "before: 30000 x 20000, 2 x 3: peak resident size %.1f MB\n", $2 / 1024 }' \
    time-before.txt
  rm -f before-out/*
fi
/usr/bin/time -v "$split" --rows 2 --cols 3 --quality 85 --out huge huge.jpg 2> time.txt >/dev/null
rss_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' time.txt)
wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' time.txt)
rss_mb=$(awk -v k="$rss_kb" 'BEGIN { printf "%.1f", k / 1024 }')
v=$(verdict "$rss_mb" "<" 200); echo "30000 x 20000, 2 x 3: peak resident size $rss_mb MB in $wall (target < 200 MB): $v"
ls huge/huge_000{1..6}.jpg >/dev/null

# The batch: wall time as the mean of a few runs each, peak memory from one run each.
batch_runs=$(( runs < 5 ? runs : 5 ))
hyperfine --warmup 1 --runs "$batch_runs" -N --export-csv batch.csv \
  -n jobs1 "$split --rows 2 --cols 3 --quiet --jobs 1 --out batch-out batch" \
  -n jobs2 "$split --rows 2 --cols 3 --quiet --jobs 2 --out batch-out batch"
t_jobs1=$(awk -F, '$1 == "jobs1" { print $2 }' batch.csv)
t_jobs2=$(awk -F, '$1 == "jobs2" { print $2 }' batch.csv)
ratio_jobs=$(awk -v a="$t_jobs2" -v b="$t_jobs1" 'BEGIN { printf "%.3f", a / b }')
peak_mb() {
  if ! /usr/bin/time -v "$split" --rows 2 --cols 3 --quiet --jobs "$1" --out batch-out batch 2> "time-jobs$1.txt" \
       >/dev/null; then
    echo "failed (see time-jobs$1.txt)"
    return
  fi
  awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "time-jobs$1.txt"
}
rss_jobs1=$(peak_mb 1)
rss_jobs2=$(peak_mb 2)
printf '16 photographs, 2 x 3: --jobs 1 %.2f s (peak %s MB), --jobs 2 %.2f s (peak %s MB)\n' \
  "$t_jobs1" "$rss_jobs1" "$t_jobs2" "$rss_jobs2"
v=$(verdict "$ratio_jobs" "<=" 0.9); echo "--jobs 2 / --jobs 1 = $ratio_jobs (target <= 0.9): $v"

if awk -v a="$ratio_minimal" -v b="$ratio_convert" -v c="$rss_mb" -v d="$ratio_lossless" -v e="$ratio_jobs" \
     -v f="$ratio_verify" 'BEGIN { exit !(a <= 1.1 && b >= 2.5 && c < 200 && d <= 0.5 && e <= 0.9 && f <= 1.6) }'; then
  echo "All targets met."
  exit 0
fi
echo "Some targets missed."
exit 1
