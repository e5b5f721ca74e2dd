#!/usr/bin/env bash
# Every include of Tessarine's own headers points to the same layer or a lower one:
#   app, cli, join  ->  engine, joblist, platform  ->  services
# and inside the engine, every include points to the same room or a lower one:
#   run  ->  reencode, lossless, converter, preview  ->  picture  ->  jpeg, output  ->  base
#   join  ->  picture, jpeg (the one codec: its bit writer, marker writer, Huffman coders), output, base
#   otherformats  ->  picture (only the inline interfaces of otherpicture.h: its module links nothing of the engine)
# (the cutters, the join and the preview never include each other; every room may include services).
set -euo pipefail
src="$1"
allowed_for() {
  case "$1" in
    app) echo "app engine joblist platform services" ;;
    cli) echo "cli engine services" ;;
    join) echo "join engine services" ;;
    engine) echo "engine services" ;;
    joblist) echo "joblist services" ;;
    platform) echo "platform services" ;;
    services) echo "services" ;;
    engine/base) echo "engine/base services" ;;
    engine/jpeg) echo "engine/jpeg engine/base services" ;;
    engine/output) echo "engine/output engine/base services" ;;
    engine/picture) echo "engine/picture engine/jpeg engine/base services" ;;
    engine/reencode | engine/lossless | engine/converter | engine/preview)
      echo "$1 engine/picture engine/jpeg engine/output engine/base services" ;;
    engine/otherformats) echo "engine/otherformats engine/picture" ;;
    engine/join) echo "engine/join engine/picture engine/jpeg engine/output engine/base services" ;;
    engine/run) echo "engine/run engine/reencode engine/lossless engine/converter engine/preview engine/picture engine/jpeg engine/output engine/base services" ;;
    *) echo "" ;;
  esac
}
status=0
check() { # folder, layer name, pattern of the included folder
  local dir="$1" layer="$2" allowed line file target
  allowed="$(allowed_for "$layer")"
  while IFS= read -r line; do
    file="${line%%:*}"
    target="$(sed -E 's/.*#include "([a-z]+)\/.*/\1/' <<<"$line")"
    if [ "$target" = engine ] && [[ "$layer" == engine/* ]]; then
      target="$(sed -E 's/.*#include "(engine\/[a-z]+)\/.*/\1/' <<<"$line")"
      [[ "$target" == engine/*.h* ]] && target="engine"
    fi
    if ! grep -qw -- "$target" <<<"$(tr ' ' '\n' <<<"$allowed")"; then
      echo "${file#"$src"/} includes $target/ (a $layer file may include only: $allowed)"
      status=1
    fi
  done < <(grep -rHE '#include "[a-z]+/' "$dir" --include='*.h' --include='*.cpp' || true)
}
for dir in "$src"/*/; do
  layer="$(basename "$dir")"
  [ "$layer" = engine ] && continue
  check "$dir" "$layer"
done
# The engine: nothing at its root but its CMake file; each room checked on its own.
for file in "$src"/engine/*; do
  [ -d "$file" ] || [ "$(basename "$file")" = CMakeLists.txt ] && continue
  echo "engine/$(basename "$file") lies outside the engine's rooms"
  status=1
done
for dir in "$src"/engine/*/; do
  room="engine/$(basename "$dir")"
  if [ -z "$(allowed_for "$room")" ]; then
    echo "$room is no room the layer rule knows"
    status=1
    continue
  fi
  check "$dir" "$room"
done
# libjpeg objects are made in one place only: the jpeg room (its error manager, its memory cap). And C streams have
# one deleter.
while IFS= read -r line; do
  echo "${line#"$src"/}: libjpeg is set up outside engine/jpeg/"
  status=1
done < <(grep -rnE 'jpeg_create_(de)?compress|jpeg_std_error|installJpegErrorManager|max_memory_to_use' "$src" \
           --include='*.h' --include='*.cpp' | grep -v "^$src/engine/jpeg/" || true)
# libjpeg jumps back to a setjmp on a fatal error, past every frame in between: the jump points are set in the jpeg
# room only, in functions that call libjpeg and nothing else (see engine/jpeg/libjpegcalls.h).
while IFS= read -r line; do
  echo "${line#"$src"/}: a libjpeg jump point outside engine/jpeg/"
  status=1
done < <(grep -rnE '\bsetjmp\b|\blongjmp\b|jmp_buf' "$src" --include='*.h' --include='*.cpp' \
           | grep -v "^$src/engine/jpeg/" | grep -v '^[^:]*:[0-9]*: *//' || true)
# The command line reads arguments and writes lines: it reaches the pictures through the engine's services above
# the jpeg room (engine/picture/jpegfacts.h for what planning needs of a header), never libjpeg's set-up itself.
while IFS= read -r line; do
  echo "${line#"$src"/}: the command line includes engine/jpeg/"
  status=1
done < <(grep -rnE '#include "engine/jpeg/' "$src/cli" --include='*.h' --include='*.cpp' || true)
closers="$(grep -rlE 'struct FileCloser' "$src" --include='*.h' --include='*.cpp' || true)"
if [ "$closers" != "$src/services/fileops.h" ]; then
  echo "FileCloser is defined elsewhere than services/fileops.h: $closers"
  status=1
fi
[ $status -eq 0 ] && echo "every include points to its own layer or room, or a lower one; libjpeg is set up in engine/jpeg only"
exit $status
