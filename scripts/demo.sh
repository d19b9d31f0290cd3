#!/usr/bin/env bash
# Renders the two bundled demo scenes as PNG: scenes/demo.dat (4:3) to
# out/demo.png and scenes/studio.dat (16:9: soft shadows, a spotlight, depth
# of field, a sky) to out/studio.png.
set -euo pipefail
bin=${1:-build/tavix}
cd "$(dirname "$0")/.."
case "$bin" in /*) ;; *) bin="$PWD/$bin" ;; esac
mkdir -p out

"$bin" +iscenes/demo.dat +w640 +h480 +a0.2 +fp +oout/demo.png
echo "Demo picture written to $PWD/out/demo.png"

"$bin" +iscenes/studio.dat +w640 +h360 +a0.3 +fp +oout/studio.png
echo "Studio picture written to $PWD/out/studio.png"
