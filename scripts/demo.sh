#!/usr/bin/env bash
# Renders the bundled demo scene to out/demo.tga (and out/demo.png for
# viewers that do not read Targa).
set -euo pipefail
bin=${1:-build/tavix}
cd "$(dirname "$0")/.."
case "$bin" in /*) ;; *) bin="$PWD/$bin" ;; esac
mkdir -p out
"$bin" +iscenes/demo.dat +w640 +h480 +a0.2 +ft +oout/demo.tga
echo "Demo picture written to $PWD/out/demo.tga"

# An uncompressed 24-bit Targa, top line first, as PNG: standard library only.
if command -v python3 >/dev/null; then
  python3 - out/demo.tga out/demo.png <<'PY'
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
  echo "The same picture as PNG: $PWD/out/demo.png"
fi
