#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tessarine.
#   ./run.sh            the window
#   ./run.sh split ...  the command-line splitter (tessarine-split ...)
#   ./run.sh join ...   the joiner (tessarine-join ...)
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
source "$root/tools/setup.sh"
tessarine_install_missing
# Only the programs it runs: no test program is built here (./test.sh builds those).
tessarine_build tessarine tessarine-split tessarine-join
bin="${TESSARINE_BUILD_DIR:-$root/build}/bin"
if [ "${1:-}" = "split" ]; then
  shift
  exec "$bin/tessarine-split" "$@"
fi
if [ "${1:-}" = "join" ]; then
  shift
  exec "$bin/tessarine-join" "$@"
fi
exec "$bin/tessarine" "$@"
