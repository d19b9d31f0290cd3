#!/usr/bin/env python3
"""Writes knot.obj (run it in the scenes folder): a trefoil knot, a tube of
radius 0.3 around the curve that winds twice around the y axis while it
goes three times around a ring, as 160 x 10 four-sided faces without
normals (MESH ... SMOOTH computes them)."""
import math

ALONG, AROUND, TUBE = 160, 10, 0.3


def curve(t):
    r = 2 + math.cos(3 * t)
    return (0.5 * r * math.cos(2 * t), -0.5 * math.sin(3 * t), 0.5 * r * math.sin(2 * t))


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def unit(a):
    n = math.sqrt(sum(x * x for x in a))
    return tuple(x / n for x in a)


lines = ["# A trefoil knot written by knot_model.py"]
for i in range(ALONG):
    t = 2 * math.pi * i / ALONG
    p = curve(t)
    tangent = unit(sub(curve(t + 1e-4), curve(t - 1e-4)))
    side = unit(cross(tangent, (0, 1, 0)))
    up = cross(side, tangent)
    for j in range(AROUND):
        a = 2 * math.pi * j / AROUND
        v = [p[k] + TUBE * (math.cos(a) * side[k] + math.sin(a) * up[k]) for k in range(3)]
        lines.append("v %.4f %.4f %.4f" % tuple(v))
for i in range(ALONG):
    for j in range(AROUND):
        a = i * AROUND + j
        b = i * AROUND + (j + 1) % AROUND
        c = ((i + 1) % ALONG) * AROUND + (j + 1) % AROUND
        d = ((i + 1) % ALONG) * AROUND + j
        lines.append("f %d %d %d %d" % (a + 1, b + 1, c + 1, d + 1))
with open("knot.obj", "w") as f:
    f.write("\n".join(lines) + "\n")
