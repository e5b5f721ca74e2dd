#!/usr/bin/env bash
# A libFuzzer campaign of one target: RUNS executions from the seed corpus, with the marker dictionary, in a
# working folder (best under /dev/shm). Its growing corpus goes to WORK/corpus, inputs that break a promise or
# crash to WORK/findings (libFuzzer stops at the first; this script starts it again, up to 20 times, so that one
# finding does not end the campaign), the log to WORK/log-N.txt. Prints libFuzzer's final figures.
#
#   tests/fuzz/run-campaign.sh TARGET WORK RUNS        e.g. build/fuzz/bin/fuzz_lossless /dev/shm/fz 1000000
set -uo pipefail
target=$(realpath "$1") work=$2 runs=$3
here="$(cd "$(dirname "$0")" && pwd)"
# fuzz_join reads a manifest and its tiles: its own seeds and dictionary.
seeds="$here/corpus" dict="$here/jpeg.dict"
if [ "$(basename "$target")" = fuzz_join ]; then seeds="$here/corpus-join" dict="$here/join.dict"; fi
mkdir -p "$work/corpus" "$work/findings" "$work/tmp"
# The scratch folders of this campaign (and the engine's temporary files) stay in WORK/tmp.
export TMPDIR="$work/tmp"
# A small quarantine and short allocation stacks: fewer fresh pages and unwinds per run, the same checks.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=16:malloc_context_size=8:max_malloc_fill_size=0}"
left=$runs
for attempt in $(seq 1 20); do
  log="$work/log-$attempt.txt"
  "$target" -runs="$left" -dict="$dict" -max_len=8192 -timeout=30 -rss_limit_mb=2560 \
            -print_final_stats=1 -artifact_prefix="$work/findings/" "$work/corpus" "$seeds" >"$log" 2>&1
  rc=$?
  done_runs=$(grep -o '^stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  left=$((left - ${done_runs:-0}))
  # A run that ended on a finding leaves its scratch folder behind (abort skips the clean-up).
  rm -rf "$work"/tmp/tessarine-fuzz-* 2>/dev/null
  echo "run $attempt: exit $rc, ${done_runs:-0} executions, $left left"
  grep -E '^stat::|promise broken|ERROR: ' "$log" | sed 's/^/  /'
  [ $rc -eq 0 ] || [ $left -le 0 ] && break
done
