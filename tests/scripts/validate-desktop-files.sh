#!/usr/bin/env bash
# The desktop entry passes desktop-file-validate without a hint, and the metainfo passes appstreamcli with no
# error or warning (infos allowed).
set -euo pipefail
data="$1"
out="$(desktop-file-validate "$data"/*.desktop 2>&1)"
if [ -n "$out" ]; then
  echo "$out"
  exit 1
fi
out="$(appstreamcli validate --no-net "$data"/*.metainfo.xml 2>&1)" || { echo "$out"; exit 1; }
if echo "$out" | grep -E '^(E|W):'; then
  exit 1
fi
echo "desktop entry and metainfo are valid"
