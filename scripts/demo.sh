#!/usr/bin/env bash
# Renders the bundled demo scene.
set -euo pipefail
bin=${1:-build/tavix}
cd "$(dirname "$0")/.."
mkdir -p out
"$bin" +iscenes/demo.dat +w320 +h240 +a0.2 +ft +oout/demo.tga -v
echo "Demo picture written to out/demo.tga"
