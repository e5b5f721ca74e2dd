#!/usr/bin/env bash
# Takes a picture of Tessarine's real window under a virtual X server and writes it to docs/screenshot.png.
#   tools/screenshot.sh [path/to/tessarine] [output.png]
# The program runs with a configuration and home folder of its own (nothing of the user's is read or
# changed), stays up for a few seconds, is photographed and then ended.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
program="${1:-${TESSARINE_BUILD_DIR:-$root/build}/bin/tessarine}"
output="${2:-$root/docs/screenshot.png}"
[ -x "$program" ] || { echo "No program at $program (build first: ./run.sh or cmake --build)" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (Debian package xvfb)" >&2; exit 1; }
command -v import >/dev/null || { echo "import is missing (Debian package imagemagick)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/Desktop" "$work/config"
# An output folder as a user would have chosen it.
printf '[Tessarine]\nText3=%s\n' "/home/user/Pictures/Tiles/" >"$work/config/Veldmark.ini"

cat >"$work/shoot.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
program="$1" output="$2"
"$program" &
pid=$!
# Wait until the window is mapped (at most ten seconds), then give it a moment to paint.
for _ in $(seq 1 100); do
  if command -v xwininfo >/dev/null && xwininfo -root -tree 2>/dev/null | grep -q '"Tessarine"'; then break; fi
  command -v xwininfo >/dev/null || { sleep 3; break; }
  sleep 0.1
done
sleep 1
id=""
if command -v xwininfo >/dev/null; then
  id="$(xwininfo -root -tree | awk '/"Tessarine"/ && /1064x422/ {print $1; exit}')"
fi
if [ -n "$id" ]; then
  import -window "$id" "$output"
else
  # Without xwininfo: the window is centred on the 1200 x 560 screen.
  import -window root -crop 1064x422+68+69 +repage "$output"
fi
kill "$pid"
wait "$pid" 2>/dev/null || true
INNER
chmod +x "$work/shoot.sh"

mkdir -p "$(dirname "$output")"
HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DESKTOP_DIR="$work/home/Desktop" \
  xvfb-run -a -s "-screen 0 1200x560x24" "$work/shoot.sh" "$program" "$output"
echo "Wrote $output"
