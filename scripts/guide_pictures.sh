#!/usr/bin/env bash
# Renders the examples of docs/language.md that name a picture
# (```tavix picture=NAME) into docs/pictures/NAME.png, on the guide's stage
# when the example has no camera. Run it after changing such an example.
# An example that also says frames=N is an animation: its picture shows N
# frames side by side.
set -euo pipefail
bin=${1:-build/tavix}
cd "$(dirname "$0")/.."
case "$bin" in /*) ;; *) bin="$PWD/$bin" ;; esac
guide=docs/language.md
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p docs/pictures

# The stage, then each named example, as files in the work folder.
awk -v dir="$work" '
  /^```tavix/ { open = 1; name = ""
                if ($0 ~ /stage/) name = "stage"
                if (match($0, /picture=[^ ]+/)) name = substr($0, RSTART + 8, RLENGTH - 8)
                file = (name == "") ? "" : dir "/" name ".dat"
                if (file != "" && match($0, /frames=[0-9]+/)) {
                  print substr($0, RSTART + 7, RLENGTH - 7) > (dir "/" name ".frames")
                  close(dir "/" name ".frames") }
                next }
  /^```/ && open { open = 0; if (file != "") close(file); next }
  open && file != "" { print > file }
' "$guide"

for example in "$work"/*.dat; do
  name=$(basename "$example" .dat)
  [ "$name" = stage ] && continue
  scene="$work/$name.scene"
  if grep -q VIEW_POINT "$example"; then
    cp "$example" "$scene"
  else
    cat "$work/stage.dat" "$example" > "$scene"
  fi
  if [ -f "$work/$name.frames" ]; then
    frames=$(cat "$work/$name.frames")
    "$bin" +i"$scene" +l"$PWD/scenes" +w200 +h150 +a0.2 +ft +o"$work/$name.tga" +n"$frames" -v >/dev/null 2>&1
    convert "$work/$name"[0-9][0-9][0-9].tga +append -strip "docs/pictures/$name.png"
  else
    "$bin" +i"$scene" +l"$PWD/scenes" +w320 +h240 +a0.2 +ft +o"$work/$name.tga" -v >/dev/null 2>&1
    convert "$work/$name.tga" -strip "docs/pictures/$name.png"
  fi
  echo "docs/pictures/$name.png"
done
