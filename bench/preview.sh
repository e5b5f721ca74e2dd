#!/usr/bin/env bash
# The grid preview's benchmark (not part of the tests). Run from anywhere:
#   bench/preview.sh
# It builds preview_open and make_bench_jpeg, draws the 30000 x 20000 JPEG of bench/run.sh (or reuses it from
# BENCH_DIR), and opens its preview in the window program as a user would, by pressing Space on the selected list
# entry, BENCH_RUNS times (default 3). Each run prints when the grid was drawn, when the whole picture was decoded
# and drawn, and the peak resident size of the process. Targets: the picture complete in under 1 s, the peak
# under 150 MB. The window runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
# Environment: TESSARINE_BUILD_DIR (default ./build), BENCH_DIR (work folder, default a new temporary one),
# BENCH_RUNS. Exit status 0 when every run met both targets, 1 otherwise.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TESSARINE_BUILD_DIR:-$root/build}"
runs="${BENCH_RUNS:-3}"

if [ ! -f "$build/CMakeCache.txt" ]; then
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
fi
cmake --build "$build" --target preview_open make_bench_jpeg --parallel "$(nproc)" >&2

work="${BENCH_DIR:-$(mktemp -d -t tessarine-bench.XXXXXX)}"
mkdir -p "$work"
cd "$work"
[ -s huge.jpg ] || { echo "Drawing the 30000 x 20000 picture (a minute or two)..." >&2; "$build/bench/make_bench_jpeg" 30000 20000 85 huge.jpg; }
echo "Work folder: $work; huge.jpg: $(stat -c %s huge.jpg) bytes; load average: $(cut -d' ' -f1-3 /proc/loadavg)"

export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
status=0
for i in $(seq 1 "$runs"); do
  echo "Run $i:"
  if ! /usr/bin/time -f "  process: %e s wall, %U s user, %S s system" "$build/bench/preview_open" huge.jpg 2>&1 |
      grep -v -e '^QStandardPaths' -e 'This plugin does not support' | sed 's/^/  /'; then
    status=1
  fi
done
exit "$status"
