#!/usr/bin/env bash
# Unpacks one input of fuzz_join into a folder as the target lays it out: m.json and its tiles t1.jpg, t2.jpg ...
# (tessarine-join m.json, run in that folder, joins it as the target did).
#
#   tests/fuzz/unpack-join.sh INPUT FOLDER
set -euo pipefail
mkdir -p "$2"
python3 - "$1" "$2" <<'PY'
import os, sys
parts = open(sys.argv[1], 'rb').read().split(b'\n--\n')
open(os.path.join(sys.argv[2], 'm.json'), 'wb').write(parts[0])
for i, tile in enumerate(parts[1:25], 1):
    open(os.path.join(sys.argv[2], 't%d.jpg' % i), 'wb').write(tile)
PY
