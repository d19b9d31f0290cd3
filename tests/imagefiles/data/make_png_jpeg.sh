#!/usr/bin/env bash
# Makes the PNG and JPEG fixtures of the picture-reader and map tests with
# independent tools (Pillow, ImageMagick, cjpeg). Each PNG comes with a PPM
# of the pixels it holds (alpha left out, grey as three equal channels);
# the JPEG tests compare with djpeg at test time. Run from this folder; the
# results are committed.
set -euo pipefail
CONVERT=${CONVERT:-/usr/bin/convert}
PY=${PY:-/usr/bin/python3}
rm -f png_*.png png_*.ppm jpeg_*.jpg map_*.gif map_*.png map_*.jpg

"$PY" - <<'PYEOF'
from PIL import Image

W, H = 13, 7
def rgb(x, y):
    return ((x * 19 + y * 40) % 256, (x * x * 3 + y * 11) % 256, (230 - x * 9 + y * 23) % 256)

src = Image.new("RGB", (W, H))
src.putdata([rgb(x, y) for y in range(H) for x in range(W)])
src.save("src_rgb.ppm")

def save(im, name, reference, **options):
    im.save(name + ".png", **options)
    reference.convert("RGB").save(name + ".ppm")

save(src, "png_rgb8", src)
rgba = Image.new("RGBA", (W, H))
rgba.putdata([rgb(x, y) + ((x * 40 + y) % 256,) for y in range(H) for x in range(W)])
save(rgba, "png_rgba8", rgba)

grey = Image.new("L", (W, H))
grey.putdata([(x * 20 + y * 7) % 256 for y in range(H) for x in range(W)])
save(grey, "png_grey8", grey)
la = Image.merge("LA", (grey, grey.point(lambda v: 255 - v)))
save(la, "png_greyalpha8", grey)
grey16 = Image.new("I;16", (W, H))
grey16.putdata([v * 257 for v in grey.getdata()])
save(grey16, "png_grey16", grey)
bw = grey.point(lambda v: 255 if v >= 128 else 0).convert("1")
save(bw, "png_grey1", bw)

def palette_picture(colours):
    im = Image.new("P", (W, H))
    pal = []
    for i in range(colours):
        pal += [(i * 37 + 11) % 256, (i * 91 + 3) % 256, (255 - i * 13) % 256]
    im.putpalette(pal)
    im.putdata([(x * 5 + y * 3 + x * y) % colours for y in range(H) for x in range(W)])
    return im

for colours, bits in ((2, 1), (4, 2), (16, 4), (256, 8)):
    p = palette_picture(colours)
    save(p, "png_palette%d" % bits, p, bits=bits)
p = palette_picture(16)
save(p, "png_palette_transparent", p, transparency=3)

# The map tests: one palette picture as GIF and as PNG; a grey ramp palette
# (entry i is grey i), whose indices are heights, as GIF and as PNG.
p = palette_picture(16)
p.save("map_palette.gif", optimize=False)
p.save("map_palette.png")
p.convert("RGB").save("map_rgb.png")
ramp = Image.new("P", (9, 7))
ramp.putpalette([v for i in range(256) for v in (i, i, i)])
ramp.putdata([(x * 29 + y * 37) % 256 for y in range(7) for x in range(9)])
ramp.save("map_heights.gif", optimize=False)
ramp.save("map_heights.png")
PYEOF

# ImageMagick: 2- and 4-bit grey, 16-bit RGB, interlaced RGB and palette.
"$PY" - <<'PYEOF'
from PIL import Image
for bits in (2, 4):
    levels = (1 << bits) - 1
    g = Image.new("L", (13, 7))
    g.putdata([((x * 3 + y * 5) % (levels + 1)) * (255 // levels) for y in range(7) for x in range(13)])
    g.save("src_grey%d.pgm" % bits)
    g.convert("RGB").save("png_grey%d.ppm" % bits)
PYEOF
"$CONVERT" src_grey2.pgm -depth 2 PNG:png_grey2.png
"$CONVERT" src_grey4.pgm -depth 4 PNG:png_grey4.png
"$CONVERT" src_rgb.ppm -depth 16 PNG48:png_rgb16.png
cp png_rgb8.ppm png_rgb16.ppm
"$CONVERT" src_rgb.ppm -interlace PNG PNG24:png_rgb_interlaced.png
cp png_rgb8.ppm png_rgb_interlaced.ppm
"$CONVERT" png_palette4.png -interlace PNG PNG8:png_palette_interlaced.png
cp png_palette4.ppm png_palette_interlaced.ppm

# cjpeg: baseline (4:2:0 at an odd size), 4:4:4, progressive, grey, restart
# markers; ImageMagick: CMYK, which tavix does not read.
cjpeg -quality 85 src_rgb.ppm > jpeg_baseline.jpg
cjpeg -quality 90 -sample 1x1 src_rgb.ppm > jpeg_444.jpg
cjpeg -progressive src_rgb.ppm > jpeg_progressive.jpg
cjpeg -grayscale src_rgb.ppm > jpeg_grey.jpg
cjpeg -restart 1B src_rgb.ppm > jpeg_restart.jpg
"$CONVERT" src_rgb.ppm -colorspace CMYK jpeg_cmyk.jpg
cjpeg -quality 95 src_rgb.ppm > map_picture.jpg

rm -f src_*.ppm src_*.pgm
