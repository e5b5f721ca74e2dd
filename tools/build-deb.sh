#!/usr/bin/env bash
# Builds the Debian package in a fresh folder and leaves it in ./dist:
#   tools/build-deb.sh            then   sudo apt install ./dist/tessarine_*.deb
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tools/setup.sh"
TESSARINE_PACKAGES+=(dpkg-dev fakeroot file)
tessarine_install_missing
work="$(mktemp -d "${TMPDIR:-/tmp}/tessarine-deb.XXXXXX")"
trap 'rm -rf "$work"' EXIT
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$root" -B "$work" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >&2
cmake --build "$work" --parallel "$(nproc)" >&2
(cd "$work" && cpack -G DEB >&2)
mkdir -p "$root/dist"
cp "$work"/tessarine_*.deb "$root/dist/"
ls "$root"/dist/tessarine_*.deb
