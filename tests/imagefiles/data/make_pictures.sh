#!/usr/bin/env bash
# Makes the picture fixtures of the image-reader tests with independent tools
# (Pillow, ImageMagick, netpbm), each with a PPM of its pixels written by the
# same tool. Run from this folder; the results are committed.
set -euo pipefail
CONVERT=${CONVERT:-/usr/bin/convert}
PY=${PY:-/usr/bin/python3}
rm -f ./*.gif ./*.iff ./*.ppm

# Source pictures: exact palette pictures and a true-colour one.
"$PY" - <<'PYEOF'
from PIL import Image

def palette_picture(name, w, h, colours, pixel):
    im = Image.new("P", (w, h))
    pal = []
    for i in range(colours):
        pal += [(i * 37 + 11) % 256, (i * 91 + 3) % 256, (255 - i * 13) % 256]
    im.putpalette(pal)
    im.putdata([pixel(x, y) for y in range(h) for x in range(w)])
    im.save(name + ".png")
    im.convert("RGB").save("src_" + name + ".ppm")
    # Pillow's own GIF (87a: no extension needed) and its own pixel dump.
    im.save("pil_" + name + ".gif", optimize=False)
    Image.open("pil_" + name + ".gif").convert("RGB").save("pil_" + name + ".ppm")

palette_picture("c2", 13, 7, 2, lambda x, y: (x * 3 + y * 5 + x * y) % 7 % 2)
palette_picture("c16", 21, 9, 16, lambda x, y: (x * 5 + y * 3 + x * y) % 16)
palette_picture("c256", 37, 11, 256, lambda x, y: (x * 7 + y * 37 + x * y) % 256)
palette_picture("wide", 2101, 3, 200, lambda x, y: (x // 3 + y * 50 + (x % 7) * 11) % 200)

tc = Image.new("RGB", (19, 6))
tc.putdata([((x * 13 + y * 40) % 256, (x * x * 3 + y * 7) % 256, (200 - x * 9 + y * 21) % 256)
            for y in range(6) for x in range(19)])
tc.save("src_true.ppm")
PYEOF

# ImageMagick: GIF89a with a comment extension, interlaced, wide.
"$CONVERT" c16.png -comment "tavix test picture" im89_c16.gif
"$CONVERT" c256.png -interlace GIF im_interlaced_c256.gif
"$CONVERT" wide.png im_wide.gif
"$CONVERT" c2.png -interlace GIF im_interlaced_c2.gif
for f in im89_c16 im_interlaced_c256 im_wide im_interlaced_c2; do "$CONVERT" "$f.gif" -depth 8 "ppm:$f.ppm"; done

# netpbm: GIF, and ILBM with 1 to 8 planes, packed and not, HAM6, 24 planes.
ppmtogif src_c16.ppm > nb_c16.gif 2>/dev/null
ppmtogif src_c2.ppm > nb_c2.gif 2>/dev/null
ppmtoilbm -fixplanes 1 src_c2.ppm > nb_1plane.iff 2>/dev/null
ppmtoilbm -fixplanes 1 -cmethod none src_c2.ppm > nb_1plane_stored.iff 2>/dev/null
ppmtoilbm -fixplanes 4 src_c16.ppm > nb_4planes.iff 2>/dev/null
ppmtoilbm -fixplanes 4 -cmethod none src_c16.ppm > nb_4planes_stored.iff 2>/dev/null
ppmtoilbm -fixplanes 5 src_c16.ppm > nb_5planes.iff 2>/dev/null
ppmtoilbm -maxplanes 8 -fixplanes 8 src_c256.ppm > nb_8planes.iff 2>/dev/null
ppmtoilbm -ham6 src_true.ppm > nb_ham6.iff 2>/dev/null
ppmtoilbm -ham6 -cmethod none src_true.ppm > nb_ham6_stored.iff 2>/dev/null
ppmtoilbm -24force src_true.ppm > nb_24planes.iff 2>/dev/null
ppmtoilbm -24force -cmethod none src_true.ppm > nb_24planes_stored.iff 2>/dev/null
for f in nb_c16 nb_c2; do giftopnm "$f.gif" > "$f.ppm" 2>/dev/null; done
for f in nb_*.iff; do ilbmtoppm "$f" > "${f%.iff}.ppm" 2>/dev/null; done

rm -f ./*.png src_*.ppm
