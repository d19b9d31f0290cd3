#!/usr/bin/env python3
"""Writes the benchmark scenes into a directory (bench/run.sh calls it with a
temporary one, so the big scenes are never committed):

  spheres_N   N spheres (10, 100, 1000, 10000) in a square-ish grid over a
              plane, every sphere its own OBJECT;
  mesh_N      a rolling terrain of N triangles (1000, 10000, 100000), every
              triangle its own OBJECT;
  area_spheres_10000
              spheres_10000 with its light made an 8 x 8 jittered area light
              (soft shadows): 64 shadow rays where spheres_10000 has one;
  floor       spheres_10 without its spheres: the plane, the light and the
              view (what a pixel costs whatever the scene holds).

Each scene has one light, and its shadows are traced (the default quality).
No reflection or refraction: a pixel costs a primary ray and, where it meets
something lit, one shadow ray (one per sample of an area light).

    python3 bench/make_scenes.py DIRECTORY [NAME ...]
"""
import math
import os
import sys

SPHERE_GRIDS = {10: (5, 2), 100: (10, 10), 1000: (40, 25), 10000: (100, 100)}
# Cells across and along; two triangles per cell.
MESH_GRIDS = {1000: (25, 20), 10000: (100, 50), 100000: (250, 200)}

LIGHT = """OBJECT
   SPHERE <0 0 0> 0.1 END_SPHERE
   TRANSLATE <{x:g} {y:g} {z:g}>
   LIGHT_SOURCE
   COLOUR RED 1 GREEN 1 BLUE 1{area}
END_OBJECT
"""
# An area light: a square across the light, three tenths of the grid's
# size (the shadows of the spheres on the plane are soft to about a fifth of
# their width), sampled 8 x 8.
AREA = "\n   AREA_LIGHT <{s:g} 0 0> <0 0 {s:g}> 8 8 JITTER"

VIEW = """VIEW_POINT
   LOCATION <{x:g} {y:g} {z:g}>
   RIGHT <1.3333 0 0>
   LOOK_AT <{lx:g} {ly:g} {lz:g}>
END_VIEW_POINT
"""


def spheres(n, area=False, floor_only=False):
    cols, rows = SPHERE_GRIDS[n]
    if floor_only:
        out = ["/* Benchmark: the plane and the light of the %d-sphere grid, no spheres.\n"
               "   Written by bench/make_scenes.py. */\n" % n]
    else:
        out = ["/* Benchmark: %d spheres in a %d x %d grid over a plane, one %slight.\n"
               "   Written by bench/make_scenes.py. */\n" % (n, cols, rows, "8 x 8 area " if area else "")]
    size = max(cols, rows)
    out.append(VIEW.format(x=0, y=max(2.5, size * 0.55), z=-max(4.0, size * 0.35),
                           lx=0, ly=0, lz=rows * 0.5))
    out.append("""OBJECT
   PLANE <0 1 0> 0 END_PLANE
   TEXTURE COLOUR RED 0.8 GREEN 0.8 BLUE 0.75 AMBIENT 0.2 DIFFUSE 0.7 END_TEXTURE
END_OBJECT
""")
    out.append(LIGHT.format(x=-size * 0.6, y=size * 1.2, z=-size * 0.4,
                            area=AREA.format(s=size * 0.3) if area else ""))
    for i in range(0 if floor_only else rows):
        for j in range(cols):
            k = i * cols + j
            out.append("OBJECT\n   SPHERE <%g 0.4 %g> 0.4 END_SPHERE\n"
                       "   TEXTURE COLOUR RED %.2f GREEN %.2f BLUE %.2f AMBIENT 0.15 DIFFUSE 0.7"
                       " PHONG 0.6 PHONGSIZE 30 END_TEXTURE\nEND_OBJECT\n"
                       % (j - (cols - 1) / 2.0, i + 0.5, 0.3 + 0.7 * (k % 3 == 0),
                          0.3 + 0.7 * (k % 3 == 1), 0.3 + 0.7 * (k % 3 == 2)))
    return "".join(out)


def mesh(n):
    cols, rows = MESH_GRIDS[n]
    # The terrain spans 20 x 16 units whatever its resolution.
    sx, sz = 20.0 / cols, 16.0 / rows

    def point(i, j):
        x = -10.0 + i * sx
        z = j * sz
        y = 0.8 * math.sin(x * 0.7) * math.cos(z * 0.5) + 0.3 * math.sin(x * 2.1 + z * 1.3)
        return "<%.5f %.5f %.5f>" % (x, y, z)

    out = ["/* Benchmark: a terrain of %d triangles (%d x %d cells), one light.\n"
           "   Written by bench/make_scenes.py. */\n" % (n, cols, rows)]
    out.append(VIEW.format(x=0, y=8, z=-5, lx=0, ly=0, lz=7))
    out.append(LIGHT.format(x=-20, y=14, z=4, area=""))
    out.append("DECLARE Ground = TEXTURE COLOUR RED 0.55 GREEN 0.7 BLUE 0.35"
               " AMBIENT 0.2 DIFFUSE 0.7 END_TEXTURE\n")
    for j in range(rows):
        for i in range(cols):
            a, b, c, d = point(i, j), point(i + 1, j), point(i + 1, j + 1), point(i, j + 1)
            for p, q, r in ((a, b, c), (a, c, d)):
                out.append("OBJECT TRIANGLE %s %s %s END_TRIANGLE TEXTURE Ground END_TEXTURE END_OBJECT\n"
                           % (p, q, r))
    return "".join(out)


SCENES = {}
for n in SPHERE_GRIDS:
    SCENES["spheres_%d" % n] = (spheres, n)
for n in MESH_GRIDS:
    SCENES["mesh_%d" % n] = (mesh, n)
SCENES["area_spheres_10000"] = (lambda n: spheres(n, area=True), 10000)
SCENES["floor"] = (lambda n: spheres(n, floor_only=True), 10)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    directory = sys.argv[1]
    names = sys.argv[2:] or list(SCENES)
    os.makedirs(directory, exist_ok=True)
    for name in names:
        make, n = SCENES[name]
        with open(os.path.join(directory, name + ".dat"), "w") as f:
            f.write(make(n))


if __name__ == "__main__":
    main()
