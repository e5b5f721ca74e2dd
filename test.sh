#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest; then builds the libFuzzer targets with clang
# (build/fuzz) and runs each over its seed corpus once (no campaign: tests/fuzz/README.md).
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
source "$root/tools/setup.sh"
tessarine_install_missing
tessarine_build
build_dir="${TESSARINE_BUILD_DIR:-$root/build}"
status=0
(cd "$build_dir" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" "$@") || status=$?
tessarine_build_fuzz
(cd "${TESSARINE_FUZZ_BUILD_DIR:-$build_dir/fuzz}" && ctest --output-on-failure --parallel "$(nproc)" "$@") || status=$?
exit $status
