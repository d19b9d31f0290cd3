#!/usr/bin/env bash
# Installs what the build and the tests need when it is missing (Debian).
set -euo pipefail
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v make >/dev/null || need+=(make)
[ -f /usr/lib/x86_64-linux-gnu/libgtest.a ] || [ -f /usr/lib/libgtest.a ] || need+=(libgtest-dev)
# Independent picture tools for the image-file tests.
command -v identify >/dev/null || need+=(imagemagick)
command -v ppmtoilbm >/dev/null || need+=(netpbm)
/usr/bin/python3 -c 'import PIL' 2>/dev/null || need+=(python3-pil)
# The window preview and its tests: SDL2 (found through pkg-config) and a
# virtual X server.
command -v pkg-config >/dev/null || need+=(pkg-config)
pkg-config --exists sdl2 2>/dev/null || need+=(libsdl2-dev)
command -v Xvfb >/dev/null || need+=(xvfb)
# The Debian package (dpkg-shlibdeps finds its dependencies) and the manual
# page's check.
for pkg in dpkg-dev groff-base man-db; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
# Libraries tavix links: PNG and JPEG pictures, OpenEXR output, mesh files.
# Tools the tests compare against: djpeg, exrheader/OpenEXR's Python-free
# readers. Slurm and munge for the cluster tests, clang for the fuzzers.
for pkg in libpng-dev libjpeg62-turbo-dev libjpeg-turbo-progs libopenexr-dev openexr \
           libassimp-dev slurmctld slurmd slurm-client munge clang libclang-rt-14-dev; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then SUDO=; else SUDO=sudo; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
