#!/usr/bin/env bash
# Takes a picture of Tessarine's real window under a virtual X server and writes it to docs/screenshot.png.
#   tools/screenshot.sh [path/to/tessarine] [output.png]
#   tools/screenshot.sh --preview [path/to/tessarine] [output.png]
# With --preview it takes the grid preview instead (docs/screenshot-preview.png): it loads the sample pictures
# with "Load Sample/Example Files" (answering No to opening their folder), selects the second one and presses
# Space on the list, as a user would, with xdotool.
# The program runs with a configuration and home folder of its own (nothing of the user's is read or
# changed), stays up for a few seconds, is photographed and then ended.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mode=window
if [ "${1:-}" = "--preview" ]; then
  mode=preview
  shift
fi
program="${1:-${TESSARINE_BUILD_DIR:-$root/build}/bin/tessarine}"
default_output="$root/docs/screenshot.png"
[ "$mode" = preview ] && default_output="$root/docs/screenshot-preview.png"
output="${2:-$default_output}"
[ -x "$program" ] || { echo "No program at $program (build first: ./run.sh or cmake --build)" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (Debian package xvfb)" >&2; exit 1; }
command -v import >/dev/null || { echo "import is missing (Debian package imagemagick)" >&2; exit 1; }
if [ "$mode" = preview ]; then
  command -v xdotool >/dev/null || { echo "xdotool is missing (Debian package xdotool)" >&2; exit 1; }
  command -v xwininfo >/dev/null || { echo "xwininfo is missing (Debian package x11-utils)" >&2; exit 1; }
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/Desktop" "$work/config"
# An output folder as a user would have chosen it.
printf '[Tessarine]\nText3=%s\n' "/home/user/Pictures/Tiles/" >"$work/config/Veldmark.ini"
# The preview shows a grid that leaves a strip at the bottom: 800 rows of pixels do not divide by 3.
[ "$mode" = preview ] && printf 'txtRows=3\ntxtCols=4\n' >>"$work/config/Veldmark.ini"

cat >"$work/shoot.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
program="$1" output="$2" mode="$3"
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
if [ "$mode" = preview ]; then
  # "Load Sample/Example Files" (its centre in the window), No to opening the samples' folder, the first entry
  # clicked, Down to the second, and Space.
  xdotool mousemove --window "$id" 400 341 click 1
  sleep 1
  xdotool key Escape
  xdotool mousemove --window "$id" 100 33 click 1
  xdotool key Down space
  preview=""
  for _ in $(seq 1 100); do
    preview="$(xwininfo -root -tree | awk '/"Preview - / {print $1; exit}')"
    [ -n "$preview" ] && break
    sleep 0.1
  done
  [ -n "$preview" ] || { echo "The preview window did not open" >&2; kill "$pid"; exit 1; }
  # The pointer away from the picture, so the status line shows the grid's summary; time to decode and draw.
  xdotool mousemove 0 0
  sleep 2
  import -window "$preview" "$output"
elif [ -n "$id" ]; then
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
# The main window alone fits 1200 x 560; the preview opens at 900 x 640 in the middle of the screen.
screen=1200x560x24
[ "$mode" = preview ] && screen=1280x800x24
HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DESKTOP_DIR="$work/home/Desktop" \
  xvfb-run -a -s "-screen 0 $screen" "$work/shoot.sh" "$program" "$output" "$mode"
echo "Wrote $output"
