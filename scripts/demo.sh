#!/usr/bin/env bash
# Renders the two bundled demo scenes: scenes/demo.dat (4:3) to
# out/demo.tga and scenes/studio.dat (16:9: soft shadows, a spotlight, depth
# of field, a sky) to out/studio.tga, each also as PNG for viewers that do
# not read Targa.
set -euo pipefail
bin=${1:-build/tavix}
cd "$(dirname "$0")/.."
case "$bin" in /*) ;; *) bin="$PWD/$bin" ;; esac
mkdir -p out

# An uncompressed 24-bit Targa, top line first, as PNG: standard library only.
as_png() {
  command -v python3 >/dev/null || return 0
  python3 - "$1" "$2" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
width, height = struct.unpack('<HH', data[12:16])
pixels = data[18:18 + width * height * 3]
rows = []
for y in range(height):
    line = bytearray(pixels[y * width * 3:(y + 1) * width * 3])
    line[0::3], line[2::3] = line[2::3], line[0::3]  # BGR -> RGB
    rows.append(b'\0' + bytes(line))
def chunk(kind, body):
    return (struct.pack('>I', len(body)) + kind + body
            + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff))
with open(sys.argv[2], 'wb') as out:
    out.write(b'\x89PNG\r\n\x1a\n'
              + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
              + chunk(b'IDAT', zlib.compress(b''.join(rows), 9))
              + chunk(b'IEND', b''))
PY
  echo "The same picture as PNG: $PWD/$2"
}

"$bin" +iscenes/demo.dat +w640 +h480 +a0.2 +ft +oout/demo.tga
echo "Demo picture written to $PWD/out/demo.tga"
as_png out/demo.tga out/demo.png

"$bin" +iscenes/studio.dat +w640 +h360 +a0.3 +ft +oout/studio.tga
echo "Studio picture written to $PWD/out/studio.tga"
as_png out/studio.tga out/studio.png
