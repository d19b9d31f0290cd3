#!/usr/bin/env bash
# Renders the two demo scenes small for the top of the README:
# docs/demo.png (4:3) and docs/studio.png (16:9). Run it after changing
# either scene.
set -euo pipefail
bin=${1:-build/tavix}
cd "$(dirname "$0")/.."
case "$bin" in /*) ;; *) bin="$PWD/$bin" ;; esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin" +iscenes/demo.dat +w480 +h360 +a0.2 +ft +o"$work/demo.tga" -v >/dev/null 2>&1
"$bin" +iscenes/studio.dat +w480 +h270 +a0.3 +ft +o"$work/studio.tga" -v >/dev/null 2>&1
for name in demo studio; do
  convert "$work/$name.tga" -strip "docs/$name.png"
  echo "docs/$name.png"
done
