#!/usr/bin/env bash
# Builds the Debian package in a fresh folder and leaves it in ./dist:
#   tools/build-deb.sh [CMAKE_OPTION...]   then   sudo apt install ./dist/tessarine_*.deb
# Built with libjpeg's internal interface (the default, with a checked libjpeg-turbo: cmake/LibjpegInternals.cmake),
# the package depends on libjpeg-turbo within the releases checked; tools/build-deb.sh
# -DTESSARINE_LIBJPEG_INTERNALS=OFF builds one on the public interface alone, without that bound.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tools/setup.sh"
TESSARINE_PACKAGES+=(dpkg-dev fakeroot file)
tessarine_install_missing
work="$(mktemp -d "${TMPDIR:-/tmp}/tessarine-deb.XXXXXX")"
trap 'rm -rf "$work"' EXIT
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$root" -B "$work" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "$@" >&2
cmake --build "$work" --parallel "$(nproc)" >&2
(cd "$work" && cpack -G DEB >&2)
mkdir -p "$root/dist"
cp "$work"/tessarine_*.deb "$root/dist/"
echo "Depends: $(dpkg-deb -f "$work"/tessarine_*.deb Depends)" >&2
ls "$root"/dist/tessarine_*.deb
