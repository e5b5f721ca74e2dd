#!/usr/bin/env bash
# Tessarine's speed and memory benchmark (not part of the tests). Run from anywhere:
#   bench/run.sh
# It builds tessarine-split and the two helper programs (make_bench_jpeg, minimal_split), draws the test pictures,
# then checks:
#   1. a 5120 x 2880 photograph-like JPEG split 2 x 3 at quality 85: tessarine-split takes at most 0.5 times as
#      long as minimal_split (TurboJPEG: one tjDecompress2, one tjCompress2 per tile), the medians of runs that
#      alternate in one hyperfine call (their processor times are compared too), and at least 2.5 times less
#      than ImageMagick's "convert in.jpg -crop 3x2@ +repage -quality 85 out_%04d.jpg"; its peak resident size
#      under 24 MB;
#   2. a 30000 x 20000 JPEG (no EXIF orientation) split 2 x 3 with a peak resident size under 32 MB;
#   3. the 5120 x 2880 photograph cut losslessly 2 x 3 (--lossless): at most 0.5 times minimal_split's time;
#   4. a batch of 16 photographs (3000 x 2000 and a little more) split 2 x 3 with --jobs 2: at most 0.9 times the
#      wall time of --jobs 1; the peak resident size of both is reported;
#   5. the 30000 x 20000 picture's tiles (the 2 x 3 cut of 2., and a lossless 2 x 3 cut) joined back with
#      tessarine-join: each join peaks under 64 MB; its time is reported beside the cut's;
#   6. a 65500 x 65500 baseline JPEG (libjpeg's largest, made by make_huge_jpeg in seconds) cut 4 x 4 both ways,
#      losslessly (streamed) and re-encoded: each with a peak resident size under 64 MB, times reported;
#   7. with BENCH_HUGE=1 only (several minutes, 2.5 GB of disk for the picture and as much for its tiles): a
#      65500 x 65500 JPEG of more than 2 GB cut 4 x 4 both ways, each under 64 MB;
#   8. the 5120 x 2880 photograph split 2 x 3 at quality 85 with --verify: at most 2.0 times the same split
#      without it, both among the alternating runs (the lossless cut with --verify is reported beside the
#      lossless cut without it).
# Environment: TESSARINE_BUILD_DIR (default ./build), BENCH_HUGE (1: also step 7), BENCH_DIR (work folder, default
# a new temporary one; the pictures are kept there and reused), BENCH_RUNS (runs of each cut, default 10), BENCH_BEFORE (another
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
join="$build/bin/tessarine-join"
minimal="$build/bench/minimal_split"
maker="$build/bench/make_bench_jpeg"
huge_maker="$build/bench/make_huge_jpeg"
# ImageMagick itself, not a wrapper script in front of it: Debian's real binary, else magick, else convert.
if command -v convert-im6.q16 >/dev/null; then
  convert=(convert-im6.q16)
elif command -v magick >/dev/null; then
  convert=(magick)
else
  convert=(convert)
fi

work="${BENCH_DIR:-$(mktemp -d -t tessarine-bench.XXXXXX)}"
mkdir -p "$work"/{tessarine,minimal,convert,huge,huge-lossless,joined,lossless,batch,batch-out,largest-out}
cd "$work"
[ -s photo.jpg ] || "$maker" 5120 2880 90 photo.jpg
[ -s huge.jpg ] || { echo "Drawing the 30000 x 20000 picture (a minute or two)..." >&2; "$maker" 30000 20000 85 huge.jpg; }
for i in $(seq 1 16); do
  [ -s "batch/photo$i.jpg" ] || "$maker" $((3000 + 16 * i)) $((2000 + 16 * i)) 90 "batch/photo$i.jpg"
done
echo "Work folder: $work"
echo "photo.jpg: 5120 x 2880, $(stat -L -c %s photo.jpg) bytes; huge.jpg: 30000 x 20000, $(stat -L -c %s huge.jpg) bytes"

# The photograph's cuts alternate in one hyperfine call, one run per entry of the list (tessarine-split,
# minimal_split, the lossless cut, and the earlier build's two cuts with BENCH_BEFORE, then again), so that a
# change of load on a shared machine falls on all of them alike; each is judged by its median run, its processor
# time (user + system) by its median too. ImageMagick, about four times slower, has a call of its own.
declare -A cmd_of
cmd_of[tessarine]="$split --rows 2 --cols 3 --quality 85 --out tessarine photo.jpg"
cmd_of[minimal]="$minimal photo.jpg 2 3 85 minimal/photo"
cmd_of[lossless]="$split --rows 2 --cols 3 --lossless --quiet --out lossless photo.jpg"
cmd_of[verify]="$split --rows 2 --cols 3 --quality 85 --verify --quiet --out tessarine photo.jpg"
cmd_of[lossless-verify]="$split --rows 2 --cols 3 --lossless --verify --quiet --out lossless photo.jpg"
names=(tessarine minimal lossless verify lossless-verify)
if [ -n "${BENCH_BEFORE:-}" ]; then
  mkdir -p before-out before-lossless-out
  cmd_of[before]="$BENCH_BEFORE --rows 2 --cols 3 --quality 85 --out before-out photo.jpg"
  cmd_of[before-lossless]="$BENCH_BEFORE --rows 2 --cols 3 --lossless --quiet --out before-lossless-out photo.jpg"
  names+=(before before-lossless)
fi
list=""
for name in "${names[@]}"; do ${cmd_of[$name]} >/dev/null; done # one warm-up each
for i in $(seq 1 "$runs"); do
  for name in "${names[@]}"; do list+="${list:+,}${cmd_of[$name]}"; done
done
load=$(cut -d' ' -f1-3 /proc/loadavg)
hyperfine -N --runs 1 --style basic --export-csv alternating.csv -L cut "$list" '{cut}' >/dev/null
hyperfine --warmup 1 --runs "$(( runs < 5 ? runs : 5 ))" -N --export-csv convert.csv \
  -n convert "${convert[*]} photo.jpg -crop 3x2@ +repage -quality 85 convert/out_%04d.jpg" >/dev/null
# median NAME COLUMN: the median over NAME's runs of the wall time (column "wall") or of user + system ("cpu").
median() {
  awk -F, -v cmd="${cmd_of[$1]}" -v col="$2" 'NR > 1 && $1 == cmd { print (col == "wall") ? $2 : $5 + $6 }' \
    alternating.csv | sort -g | awk '{ v[++n] = $1 } END { print (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }'
}
ms() { awk -v t="$1" 'BEGIN { printf "%.1f", t * 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
t_tessarine=$(median tessarine wall)
t_minimal=$(median minimal wall)
t_lossless=$(median lossless wall)
c_tessarine=$(median tessarine cpu)
c_minimal=$(median minimal cpu)
t_convert=$(awk -F, '$1 == "convert" { print $2 }' convert.csv)
ratio_minimal=$(ratio "$t_tessarine" "$t_minimal")
ratio_cpu=$(ratio "$c_tessarine" "$c_minimal")
ratio_lossless=$(ratio "$t_lossless" "$t_minimal")
t_verify=$(median verify wall)
t_lossless_verify=$(median lossless-verify wall)
ratio_verify=$(ratio "$t_verify" "$t_tessarine")
ratio_lossless_verify=$(ratio "$t_lossless_verify" "$t_lossless")
ratio_convert=$(awk -v a="$t_convert" -v b="$t_tessarine" 'BEGIN { printf "%.2f", a / b }')
verdict() { if awk -v v="$1" -v op="$2" -v lim="$3" 'BEGIN { exit !((op == "<=") ? v <= lim : (op == "<") ? v < lim : v >= lim) }'; then echo PASS; else echo FAIL; fi; }
echo
echo "Load average before the runs: $load"
printf 'median of %s alternating runs: tessarine-split %s ms (processor %s ms), minimal_split %s ms (processor %s ms)\n' \
  "$runs" "$(ms "$t_tessarine")" "$(ms "$c_tessarine")" "$(ms "$t_minimal")" "$(ms "$c_minimal")"
v=$(verdict "$ratio_minimal" "<=" 0.5); echo "tessarine-split / minimal_split = $ratio_minimal (target <= 0.5): $v"
echo "tessarine-split / minimal_split in processor time (user + system) = $ratio_cpu"
printf 'convert: mean %s ms\n' "$(ms "$t_convert")"
v=$(verdict "$ratio_convert" ">=" 2.5); echo "convert / tessarine-split = $ratio_convert (target >= 2.5): $v"
printf 'lossless: tessarine-split --lossless %s ms (median)\n' "$(ms "$t_lossless")"
v=$(verdict "$ratio_lossless" "<=" 0.5); echo "tessarine-split --lossless / minimal_split = $ratio_lossless (target <= 0.5): $v"
printf 'verify: --verify %s ms, --lossless --verify %s ms (medians; load average now: %s)\n' \
  "$(ms "$t_verify")" "$(ms "$t_lossless_verify")" "$(cut -d' ' -f1-3 /proc/loadavg)"
v=$(verdict "$ratio_verify" "<=" 2.0); echo "tessarine-split --verify / without = $ratio_verify (target <= 2.0): $v"
echo "tessarine-split --lossless --verify / without = $ratio_lossless_verify"

if [ -n "${BENCH_BEFORE:-}" ]; then
  printf 'before: tessarine-split %s ms (processor %s ms, ratio %s), --lossless %s ms (this build: %s ms, %s ms)\n' \
    "$(ms "$(median before wall)")" "$(ms "$(median before cpu)")" "$(ratio "$(median before wall)" "$t_minimal")" \
    "$(ms "$(median before-lossless wall)")" "$(ms "$t_tessarine")" "$(ms "$t_lossless")"
  /usr/bin/time -v "$BENCH_BEFORE" --rows 2 --cols 3 --quality 85 --out before-out huge.jpg 2> time-before.txt >/dev/null
  awk -F': ' '/Maximum resident set size/ { printf "before: 30000 x 20000, 2 x 3: peak resident size %.1f MB\n", $2 / 1024 }' \
    time-before.txt
  rm -f before-out/* before-lossless-out/*
fi
/usr/bin/time -v "$split" --rows 2 --cols 3 --quality 85 --out huge --manifest huge.json huge.jpg 2> time.txt >/dev/null
rss_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' time.txt)
wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' time.txt)
rss_mb=$(awk -v k="$rss_kb" 'BEGIN { printf "%.1f", k / 1024 }')
v=$(verdict "$rss_mb" "<" 32); echo "30000 x 20000, 2 x 3: peak resident size $rss_mb MB in $wall (target < 32 MB): $v"
ls huge/huge_000{1..6}.jpg >/dev/null
/usr/bin/time -v "$split" --rows 2 --cols 3 --quality 85 --out tessarine photo.jpg 2> time-photo.txt >/dev/null
rss_photo=$(awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' time-photo.txt)
v=$(verdict "$rss_photo" "<" 24); echo "5120 x 2880, 2 x 3: peak resident size $rss_photo MB (target < 24 MB): $v"

# The joins of the huge picture's tiles, each against the cut that made them (the machine's load beside them).
peak_of() { awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$1"; }
wall_of() { awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' "$1"; }
/usr/bin/time -v "$split" --rows 2 --cols 3 --lossless --quiet --out huge-lossless --manifest huge-lossless.json \
  huge.jpg 2> time-lossless-cut.txt >/dev/null
echo "load average before the joins: $(cut -d' ' -f1-3 /proc/loadavg)"
/usr/bin/time -v "$join" -q -o joined/lossless.jpg huge-lossless.json 2> time-join-lossless.txt >/dev/null
/usr/bin/time -v "$join" -q -o joined/reencoded.jpg huge.json 2> time-join.txt >/dev/null
rss_join_lossless=$(peak_of time-join-lossless.txt)
rss_join=$(peak_of time-join.txt)
echo "30000 x 20000 lossless 2 x 3: cut $(wall_of time-lossless-cut.txt) (peak $(peak_of time-lossless-cut.txt) MB)," \
  "joined $(wall_of time-join-lossless.txt) (peak $rss_join_lossless MB)"
echo "30000 x 20000 re-encoded 2 x 3: cut $wall (peak $rss_mb MB), joined $(wall_of time-join.txt) (peak $rss_join MB)"
v=$(verdict "$rss_join_lossless" "<" 64); echo "lossless join: peak $rss_join_lossless MB (target < 64 MB): $v"
v=$(verdict "$rss_join" "<" 64); echo "re-encoded join: peak $rss_join MB (target < 64 MB): $v"
rm -f joined/*.jpg

# The batch: wall time as the mean of a few runs each, peak memory from one run each.
batch_runs=$(( runs < 5 ? runs : 5 ))
before_batch=()
[ -n "${BENCH_BEFORE:-}" ] && before_batch=(-n before-jobs2 "$BENCH_BEFORE --rows 2 --cols 3 --quiet --jobs 2 --out batch-out batch")
hyperfine --warmup 1 --runs "$batch_runs" -N --export-csv batch.csv \
  -n jobs1 "$split --rows 2 --cols 3 --quiet --jobs 1 --out batch-out batch" \
  -n jobs2 "$split --rows 2 --cols 3 --quiet --jobs 2 --out batch-out batch" "${before_batch[@]}"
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
[ -n "${BENCH_BEFORE:-}" ] &&
  printf 'before: --jobs 2 %.2f s\n' "$(awk -F, '$1 == "before-jobs2" { print $2 }' batch.csv)"

# The largest pictures, cut 4 x 4 both ways; each cut's tiles are removed after it (they take as much disk as the
# picture). Prints the time and peak of a cut; its verdict goes to largest-verdicts.txt.
: > largest-verdicts.txt
cut_largest() { # LABEL PICTURE ARGUMENTS...
  local label="$1" picture="$2"
  shift 2
  rm -f largest-out/*
  if ! /usr/bin/time -v "$split" --rows 4 --cols 4 --quiet "$@" --out largest-out "$picture" 2> time-largest.txt \
       >/dev/null; then
    echo "$label: failed (see time-largest.txt)"
    echo FAIL >> largest-verdicts.txt
    return
  fi
  local tiles rss wall
  tiles=$(ls largest-out | wc -l)
  rss=$(awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' time-largest.txt)
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' time-largest.txt)
  local v
  v=$(verdict "$rss" "<" 64)
  [ "$tiles" = 16 ] || v=FAIL
  echo "$v" >> largest-verdicts.txt
  echo "$label: $tiles tiles in $wall, peak resident size $rss MB (target < 64 MB): $v"
  rm -f largest-out/*
}
# Makes (unless it is there) a 65500 x 65500 picture with DETAIL AC values a block, and cuts it both ways.
largest_both_ways() { # PICTURE DETAIL LABEL
  if [ ! -s "$1" ]; then
    echo "Making $1..." >&2
    /usr/bin/time -f '%e' -o "make-$1.txt" "$huge_maker" 65500 65500 "$2" 0 "$1"
    echo "$1 made in $(cat "make-$1.txt") s"
  fi
  echo "$1: 65500 x 65500, $(stat -c %s "$1") bytes"
  cut_largest "$3, 4 x 4, lossless (streamed)" "$1" --lossless
  cut_largest "$3, 4 x 4, re-encoded at quality 85" "$1" --quality 85
}
largest_both_ways largest.jpg 2 "65500 x 65500"
if [ "${BENCH_HUGE:-0}" = 1 ]; then
  largest_both_ways over2g.jpg 60 "65500 x 65500, over 2 GB"
fi
largest_ok=$(grep -c FAIL largest-verdicts.txt || true)

if awk -v a="$ratio_minimal" -v b="$ratio_convert" -v c="$rss_mb" -v d="$ratio_lossless" -v e="$ratio_jobs" \
     -v f="$rss_photo" -v g="$rss_join_lossless" -v h="$rss_join" -v i="$largest_ok" -v j="$ratio_verify" \
     'BEGIN { exit !(a <= 0.5 && b >= 2.5 && c < 32 && d <= 0.5 && e <= 0.9 && f < 24 && g < 64 && h < 64 && i == 0 && j <= 2.0) }'; then
  echo "All targets met."
  exit 0
fi
echo "Some targets missed."
exit 1
