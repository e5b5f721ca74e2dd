#!/usr/bin/env bash
# Every include of Tessarine's own headers points to the same layer or a lower one:
#   app, cli  ->  engine, joblist, platform  ->  services
set -euo pipefail
src="$1"
allowed_for() {
  case "$1" in
    app) echo "app engine joblist platform services" ;;
    cli) echo "cli engine services" ;;
    engine) echo "engine services" ;;
    joblist) echo "joblist services" ;;
    platform) echo "platform services" ;;
    services) echo "services" ;;
    *) echo "" ;;
  esac
}
status=0
for dir in "$src"/*/; do
  layer="$(basename "$dir")"
  allowed="$(allowed_for "$layer")"
  while IFS= read -r line; do
    file="${line%%:*}"
    target="$(sed -E 's/.*#include "([a-z]+)\/.*/\1/' <<<"$line")"
    if ! grep -qw "$target" <<<"$allowed"; then
      echo "${file#"$src"/} includes $target/ (a $layer file may include only: $allowed)"
      status=1
    fi
  done < <(grep -rHE '#include "[a-z]+/' "$dir" --include='*.h' --include='*.cpp' || true)
done
[ $status -eq 0 ] && echo "every include points to its own layer or a lower one"
exit $status
