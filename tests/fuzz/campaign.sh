#!/usr/bin/env bash
# A mutation campaign over fuzz_cut: every seed JPEG is mutated COUNT times (bytes flipped or overwritten, runs of
# bytes copied, markers put in the data, the file cut short, cut short and closed with an end marker), and each
# mutant is cut with fuzz_cut under a timeout. Mutants that end in anything but exit 0 are kept in OUT/findings.
#
#   tests/fuzz/campaign.sh FUZZ_CUT SEED_FOLDER COUNT OUT [TIMEOUT_SECONDS]
#
# Prints one summary line per seed: how many mutants were cut, not loaded, refused, and how many were findings.
set -uo pipefail
fuzz=$1 seeds=$2 count=$3 out=$4 limit=${5:-60}
mkdir -p "$out/findings"
for seed in "$seeds"/*; do
  name=$(basename "$seed")
  cut=0 notloaded=0 refused=0 findings=0
  for i in $(seq 1 "$count"); do
    case="$out/case-$name"
    python3 - "$seed" "$case" "$i" <<'PY'
import random, sys
src, dst, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
data = bytearray(open(src, 'rb').read())
rng = random.Random(f"{src}:{n}")
body = max(data.find(b'\xff\xda'), 2)        # mutate mostly after the first scan header, sometimes anywhere
kind = rng.randrange(6)
def pos(): return rng.randrange(body if rng.random() < 0.8 else 2, len(data))
if kind == 0:                                 # a few bits flipped
    for _ in range(rng.randint(1, 8)):
        p = pos(); data[p] ^= 1 << rng.randrange(8)
elif kind == 1:                               # a few bytes overwritten
    for _ in range(rng.randint(1, 8)):
        data[pos()] = rng.randrange(256)
elif kind == 2:                               # a marker put into the data
    p = pos(); data[p:p + 2] = bytes([0xFF, rng.choice([0xD9, 0xD0, 0xDA, 0xC4, 0xCC, 0xDD, 0x00, 0xFF])])
elif kind == 3:                               # cut short
    data = data[:pos()]
elif kind == 4:                               # cut short, closed with an end marker
    data = data[:pos()] + b'\xff\xd9'
else:                                         # a run of bytes copied over another place
    a, b = pos(), pos(); k = rng.randint(1, 64); data[b:b + k] = data[a:a + k]
open(dst, 'wb').write(data)
PY
    result=$(timeout "$limit" "$fuzz" "$case" 2>"$out/stderr.txt")
    rc=$?
    if [ $rc -ne 0 ] || grep -q "runtime error\|AddressSanitizer\|LeakSanitizer" "$out/stderr.txt"; then
      findings=$((findings + 1))
      cp "$case" "$out/findings/$name-$i-rc$rc.jpg"
      cp "$out/stderr.txt" "$out/findings/$name-$i-rc$rc.txt"
    else
      case "$result" in
        cut) cut=$((cut + 1)) ;;
        "not loaded") notloaded=$((notloaded + 1)) ;;
        *) refused=$((refused + 1)) ;;
      esac
    fi
  done
  echo "$name: $count mutants: $cut cut, $notloaded not loaded, $refused refused, $findings findings"
done
