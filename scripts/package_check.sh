#!/usr/bin/env bash
# Checks the Debian package that `make package` built: unpacks it into a
# scratch root (nothing is installed on the system), looks at what it holds
# and what it depends on, and renders the demo scene with the packaged
# tavix from a scratch folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
deb=$(ls "$build"/tavix_*.deb)
root=$(mktemp -d)
scratch=$(mktemp -d)
trap 'rm -rf "$root" "$scratch"' EXIT

dpkg-deb -x "$deb" "$root"
modules="usr/lib/tavix/libtavix_exr.so usr/lib/tavix/libtavix_mesh.so"
for f in usr/bin/tavix usr/share/man/man1/tavix.1 usr/share/doc/tavix/language.md \
         usr/share/tavix/scenes/demo.dat $modules; do
  [ -f "$root/$f" ] || { echo "package_check: $deb holds no $f" >&2; exit 1; }
done
# Every library the binary and its modules name must come from a package it
# depends on.
depends=$(dpkg-deb -f "$deb" Depends)
for object in usr/bin/tavix $modules; do
  libraries=$(ldd "$root/$object")
  for needed in $(objdump -p "$root/$object" | awk '$1 == "NEEDED" { print $2 }'); do
    path=$(awk -v lib="$needed" '$1 == lib && $2 == "=>" { print $3 }' <<<"$libraries")
    [ -n "$path" ] || { echo "package_check: $needed ($object) is not found" >&2; exit 1; }
    owner=$( (dpkg -S "$path" || dpkg -S "$(realpath "$path")") 2>/dev/null | head -1 | cut -d: -f1 || true)
    if [ -n "$owner" ] && ! grep -qw -- "$owner" <<<"$depends"; then
      echo "package_check: $path ($owner) is linked but not in Depends: $depends" >&2
      exit 1
    fi
  done
done
# OpenEXR and Assimp are the modules' to load, when a run needs them.
if objdump -p "$root/usr/bin/tavix" | grep -E 'NEEDED +lib(OpenEXR|assimp)'; then
  echo "package_check: tavix links a library its modules should load" >&2
  exit 1
fi
# The window preview's library is loaded only when a window opens, so it is
# recommended rather than linked.
recommends=$(dpkg-deb -f "$deb" Recommends)
if grep -q 'libSDL2-2.0.so.0' "$root/usr/bin/tavix" && ! grep -qw -- libsdl2-2.0-0 <<<"$recommends"; then
  echo "package_check: the preview loads SDL2, but the package does not recommend libsdl2-2.0-0" >&2
  exit 1
fi
man -l "$root/usr/share/man/man1/tavix.1" >/dev/null

cd "$scratch"
"$root/usr/bin/tavix" +i"$root/usr/share/tavix/scenes/demo.dat" +w160 +h120 +a0.2 +ft +odemo.tga \
  >render.out 2>render.err || { cat render.err >&2; exit 1; }
size=$(stat -c %s demo.tga)
[ "$size" -eq $((18 + 160 * 120 * 3)) ] || { echo "package_check: demo.tga has $size bytes" >&2; exit 1; }
# The modules, found in the package's library folder: a model file read
# and an OpenEXR picture written.
printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n' >triangle.obj
printf 'OBJECT MESH "triangle.obj" END_MESH TEXTURE COLOUR RED 1 END_TEXTURE END_OBJECT\n' >mesh.dat
"$root/usr/bin/tavix" +imesh.dat +w16 +h12 +fe +omesh.exr >render.out 2>render.err || { cat render.err >&2; exit 1; }
[ "$(head -c 4 mesh.exr | od -An -tx1 | tr -d ' ')" = 762f3101 ] || { echo "package_check: mesh.exr is no OpenEXR file" >&2; exit 1; }
echo "package_check: $(basename "$deb") installs and renders the demo (Depends: $depends; Recommends: $recommends)"
