#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest; then builds the programs and the tests that
# cut tiles without libjpeg's internal interface (build/no-internals), runs those tests and compares that build's
# tiles with this one's; then builds the libFuzzer targets with clang (build/fuzz) and runs each over its seed
# corpus once (no campaign: tests/fuzz/README.md).
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
source "$root/tools/setup.sh"
tessarine_install_missing
tessarine_build
build_dir="${TESSARINE_BUILD_DIR:-$root/build}"
status=0
(cd "$build_dir" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" "$@") || status=$?
# The build without libjpeg's internal interface (-DTESSARINE_LIBJPEG_INTERNALS=OFF) in build/no-internals: only
# the programs and the tests that cut tiles, which must pass there too (all three, whatever CTest options were
# given: it holds no other test), and its tiles held byte for byte against this build's (tests/scripts/same-tiles.sh).
no_internals_tests=(test_engine_cutter test_cli test_cli_grid)
no_internals_dir="${TESSARINE_NO_INTERNALS_BUILD_DIR:-$build_dir/no-internals}"
tessarine_build_no_internals tessarine-split tessarine-join "${no_internals_tests[@]}"
(cd "$no_internals_dir" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" \
   -R "^($(IFS='|'; echo "${no_internals_tests[*]}"))\$") || status=$?
"$root/tests/scripts/same-tiles.sh" "$build_dir/bin/tessarine-split" "$no_internals_dir/bin/tessarine-split" ||
  status=$?
tessarine_build_fuzz
(cd "${TESSARINE_FUZZ_BUILD_DIR:-$build_dir/fuzz}" && ctest --output-on-failure --parallel "$(nproc)" "$@") || status=$?
exit $status
