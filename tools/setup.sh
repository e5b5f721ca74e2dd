#!/usr/bin/env bash
# Installs the Debian packages Tessarine needs (only the missing ones, apt-get update at most once) and
# builds it into ./build (the programs only, or everything), and the libFuzzer targets into ./build/fuzz.
# Sourced by run.sh and test.sh.
set -euo pipefail

TESSARINE_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libturbojpeg0-dev libjpeg62-turbo-dev
  imagemagick libjpeg-turbo-progs fonts-liberation
  xvfb x11-apps xauth
  desktop-file-utils appstream
)
# The libFuzzer targets are built with clang, whose libFuzzer and sanitizer runtimes come apart.
TESSARINE_FUZZ_PACKAGES=(clang libclang-rt-dev)

# tessarine_install_missing [PACKAGE...]: the packages named, or Tessarine's own when none is named.
tessarine_install_missing() {
  local missing=() wanted=("${TESSARINE_PACKAGES[@]}")
  if [ $# -gt 0 ]; then wanted=("$@"); fi
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq </dev/null
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" </dev/null
}

# tessarine_build [TARGET...]: builds the targets named (run.sh builds only the two programs it runs), or
# everything, test programs included, when none is named (test.sh). TESSARINE_CMAKE_OPTIONS (words) are added to
# the first configuration of the build folder.
tessarine_build() {
  local root build_dir generator=() targets=()
  if [ $# -gt 0 ]; then targets=(--target "$@"); fi
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  build_dir="${TESSARINE_BUILD_DIR:-$root/build}"
  command -v ninja >/dev/null && generator=(-G Ninja)
  command -v ccache >/dev/null && generator+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  local fresh=0
  if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    fresh=1
    # shellcheck disable=SC2086 # the options are words
    cmake -S "$root" -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          ${TESSARINE_CMAKE_OPTIONS:-} >&2
  fi
  # A first build shows its progress as it goes. Later, the build's output is shown only when it built
  # something or failed, so that `./run.sh split` shows nothing but the splitter's own output when everything is
  # up to date.
  if [ $fresh -eq 0 ] && [ -f "$build_dir/build.ninja" ]; then
    local log status=0
    log="$(mktemp)"
    cmake --build "$build_dir" --parallel "$(nproc)" "${targets[@]}" >"$log" 2>&1 || status=$?
    if [ $status -ne 0 ] || ! grep -q '^ninja: no work to do' "$log"; then
      cat "$log" >&2
    fi
    rm -f "$log"
    return $status
  fi
  cmake --build "$build_dir" --parallel "$(nproc)" "${targets[@]}" >&2
}

# tessarine_build_fuzz: the libFuzzer targets (tests/fuzz/README.md) in their own build folder, configured with
# clang and -DTESSARINE_LIBFUZZER=ON; only the targets and what they link are built. Installs clang when missing.
tessarine_build_fuzz() {
  local root build_dir generator=()
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  build_dir="${TESSARINE_FUZZ_BUILD_DIR:-${TESSARINE_BUILD_DIR:-$root/build}/fuzz}"
  tessarine_install_missing "${TESSARINE_FUZZ_PACKAGES[@]}"
  command -v ninja >/dev/null && generator=(-G Ninja)
  command -v ccache >/dev/null && generator+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    # Light optimisation and line tables only, as libFuzzer's own builds use: the sanitizers' reports keep their
    # file and line, and the build takes far less time.
    cmake -S "$root" -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
          -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
          -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTESSARINE_LIBFUZZER=ON >&2
  fi
  cmake --build "$build_dir" --parallel "$(nproc)" --target fuzz_reencode fuzz_lossless fuzz_scanreader fuzz_join >&2
}

# tessarine_build_no_internals [TARGET...]: the build that uses libjpeg's public interface only
# (-DTESSARINE_LIBJPEG_INTERNALS=OFF; cmake/LibjpegInternals.cmake) in its own folder, build/no-internals: only
# the targets named.
tessarine_build_no_internals() {
  local root
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  TESSARINE_BUILD_DIR="${TESSARINE_NO_INTERNALS_BUILD_DIR:-${TESSARINE_BUILD_DIR:-$root/build}/no-internals}" \
    TESSARINE_CMAKE_OPTIONS="-DTESSARINE_LIBJPEG_INTERNALS=OFF" tessarine_build "$@"
}
