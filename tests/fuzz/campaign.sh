#!/usr/bin/env bash
# A mutation campaign over fuzz_cut: every seed picture is mutated COUNT times (bits flipped, bytes overwritten,
# a marker put into the data, the file cut short, cut short and closed with an end marker, a run of bytes copied
# elsewhere), and each mutant is cut with fuzz_cut under a timeout. Mutants that end in anything but exit 0, or
# with a sanitizer report, are kept in OUT/findings with their error output.
#
#   tests/fuzz/campaign.sh FUZZ_CUT SEED_FOLDER COUNT OUT [TIMEOUT_SECONDS]
#   FUZZ_MODE=--lossless tests/fuzz/campaign.sh ...      (the lossless cut instead of the Fast Method's)
#
# Prints one summary line per seed: how many mutants were cut, not loaded, refused, and how many were findings;
# and how many of the mutants that were cut short still gave tiles (kept in OUT/cut-short-but-cut for a look).
# The mutants are the same on every run (the random generator is seeded by the seed's name and the number).
set -uo pipefail
fuzz=$1 seeds=$2 count=$3 out=$4 limit=${5:-60}
mode=()
[ -n "${FUZZ_MODE:-}" ] && mode=("$FUZZ_MODE")
mkdir -p "$out/findings" "$out/cut-short-but-cut"
for seed in "$seeds"/*; do
  name=$(basename "$seed")
  cases="$out/cases/$name"
  mkdir -p "$cases"
  python3 - "$seed" "$cases" "$count" <<'PY'
import os, random, sys
src, folder, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
original = open(src, 'rb').read()
for n in range(1, count + 1):
    data = bytearray(original)
    rng = random.Random(f"{os.path.basename(src)}:{n}")
    body = max(data.find(b'\xff\xda'), 2)     # mostly after the first scan header, sometimes anywhere
    def pos():
        return rng.randrange(body if rng.random() < 0.8 else 2, len(data))
    kind = rng.randrange(6)
    if kind == 0:                             # a few bits flipped
        for _ in range(rng.randint(1, 8)):
            p = pos(); data[p] ^= 1 << rng.randrange(8)
    elif kind == 1:                           # a few bytes overwritten
        for _ in range(rng.randint(1, 8)):
            data[pos()] = rng.randrange(256)
    elif kind == 2:                           # a marker put into the data
        p = pos(); data[p:p + 2] = bytes([0xFF, rng.choice([0xD9, 0xD0, 0xDA, 0xC4, 0xCC, 0xDD, 0x00, 0xFF])])
    elif kind == 3:                           # cut short
        data = data[:pos()]
    elif kind == 4:                           # cut short, closed with an end marker
        data = data[:pos()] + b'\xff\xd9'
    else:                                     # a run of bytes copied over another place
        a, b = pos(), pos(); k = rng.randint(1, 64); data[b:b + k] = data[a:a + k]
    open(os.path.join(folder, f"{n}-kind{kind}.jpg"), 'wb').write(data)
PY
  cut=0 notloaded=0 refused=0 findings=0 shortcut=0
  for case in "$cases"/*.jpg; do
    result=$(timeout "$limit" "$fuzz" "${mode[@]}" "$case" 2>"$out/stderr.txt")
    rc=$?
    if [ $rc -ne 0 ] || grep -q "runtime error\|AddressSanitizer\|LeakSanitizer" "$out/stderr.txt"; then
      findings=$((findings + 1))
      cp "$case" "$out/findings/$name-$(basename "$case" .jpg)-rc$rc.jpg"
      cp "$out/stderr.txt" "$out/findings/$name-$(basename "$case" .jpg)-rc$rc.txt"
    else
      case "$result" in
        cut) cut=$((cut + 1))
          case "$case" in *kind3.jpg|*kind4.jpg)
            shortcut=$((shortcut + 1)); cp "$case" "$out/cut-short-but-cut/$name-$(basename "$case")" ;; esac ;;
        "not loaded") notloaded=$((notloaded + 1)) ;;
        *) refused=$((refused + 1)) ;;
      esac
    fi
  done
  rm -rf "$cases"
  echo "$name: $count mutants: $cut cut, $notloaded not loaded, $refused refused, $findings findings;" \
       "$shortcut cut short yet cut"
done
