#!/usr/bin/env python3
"""Writes the benchmark scenes: a grid of reflective spheres over a checker
floor, lit by two lights (so every hit casts two shadow rays), seen from
above the front edge. The grid grows; the picture size stays fixed (run.sh).

    python3 bench/make_scenes.py      # rewrites bench/spheres_*.dat
"""
import os

GRIDS = {10: (5, 2), 100: (10, 10), 1000: (40, 25)}

HEAD = """/* Benchmark: {n} spheres in a {cols} x {rows} grid over a checker floor.
   Written by bench/make_scenes.py; rendered by bench/run.sh. */
VIEW_POINT
   LOCATION <0 {eye_y} {eye_z}>
   RIGHT <1.3333 0 0>
   LOOK_AT <0 0 {centre_z}>
END_VIEW_POINT
OBJECT
   PLANE <0 1 0> 0 END_PLANE
   TEXTURE
      CHECKER COLOUR RED 1 GREEN 1 BLUE 1 COLOUR RED 0.2 GREEN 0.2 BLUE 0.25
      TRANSLATE <0 0.5 0>
      AMBIENT 0.15 DIFFUSE 0.7 REFLECTION 0.2
   END_TEXTURE
END_OBJECT
OBJECT
   SPHERE <0 0 0> 0.1 END_SPHERE
   TRANSLATE <-20 30 -20>
   LIGHT_SOURCE
   COLOUR RED 1 GREEN 1 BLUE 1
END_OBJECT
OBJECT
   SPHERE <0 0 0> 0.1 END_SPHERE
   TRANSLATE <25 20 -10>
   LIGHT_SOURCE
   COLOUR RED 0.4 GREEN 0.4 BLUE 0.4
END_OBJECT
"""

BALL = """OBJECT
   SPHERE <{x:g} 0.4 {z:g}> 0.4 END_SPHERE
   TEXTURE
      COLOUR RED {r:.2f} GREEN {g:.2f} BLUE {b:.2f}
      AMBIENT 0.1 DIFFUSE 0.7 PHONG 0.8 PHONGSIZE 40 REFLECTION 0.3
   END_TEXTURE
END_OBJECT
"""


def scene(n, cols, rows):
    depth = rows * 1.0
    width = cols * 1.0
    text = HEAD.format(n=n, cols=cols, rows=rows,
                       eye_y=max(3.0, width * 0.4), eye_z=-max(5.0, width * 0.45),
                       centre_z=depth / 2)
    for i in range(rows):
        for j in range(cols):
            x = j - (cols - 1) / 2.0
            z = i + 0.5
            k = i * cols + j
            text += BALL.format(x=x, z=z, r=0.3 + 0.7 * (k % 3 == 0),
                                g=0.3 + 0.7 * (k % 3 == 1), b=0.3 + 0.7 * (k % 3 == 2))
    return text


here = os.path.dirname(os.path.abspath(__file__))
for n, (cols, rows) in GRIDS.items():
    with open(os.path.join(here, 'spheres_%d.dat' % n), 'w') as f:
        f.write(scene(n, cols, rows))
