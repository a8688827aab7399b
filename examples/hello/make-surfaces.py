#!/usr/bin/env python3
"""Writes the meshes and images of the sample scene's surface row: a glossy
ball, a checker tile, a glass pane and a bumped plate. Run it in this folder;
the files it writes are kept in the repository."""
import math
import struct
import zlib


def png(name, width, height, pixel):
    rows = b"".join(
        b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(name, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                  chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def quad(name, comment, half):
    # Faces the camera (normal -z), clockwise as seen from the front.
    with open(name, "w") as out:
        out.write(f"# {comment}\n")
        for x, y in ((-half, -half), (-half, half), (half, half), (half, -half)):
            out.write(f"v {x:g} {y:g} 0\n")
        out.write("vn 0 0 -1\nvt 0 0\nvt 0 1\nvt 1 1\nvt 1 0\n")
        out.write("f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")


def ball(name, radius, rings=8, segments=16):
    with open(name, "w") as out:
        out.write("# UV sphere for the glossy surface\n")
        for r in range(rings + 1):
            theta = math.pi * r / rings
            for s in range(segments + 1):
                phi = 2 * math.pi * s / segments
                n = (math.sin(theta) * math.sin(phi), math.cos(theta),
                     -math.sin(theta) * math.cos(phi))
                out.write("v %.4f %.4f %.4f\n" % tuple(radius * c for c in n))
                out.write("vn %.4f %.4f %.4f\n" % n)
                out.write("vt %.4f %.4f\n" % (s / segments, 1 - r / rings))
        for r in range(rings):
            for s in range(segments):
                a = r * (segments + 1) + s + 1
                b = a + segments + 1
                out.write(f"f {a}/{a}/{a} {a + 1}/{a + 1}/{a + 1} {b + 1}/{b + 1}/{b + 1}\n")
                out.write(f"f {a}/{a}/{a} {b + 1}/{b + 1}/{b + 1} {b}/{b}/{b}\n")


def bump(x, y):
    # Round bumps in tangent space: normals lean away from each bump's centre.
    u, v = (x % 8) - 3.5, (y % 8) - 3.5
    d = min(1.0, math.hypot(u, v) / 4)
    nx, ny = 0.7 * d * u / 4, 0.7 * d * v / 4
    nz = math.sqrt(max(0.0, 1 - nx * nx - ny * ny))
    return [int(round((c * 0.5 + 0.5) * 255)) for c in (nx, ny, nz)]


if __name__ == "__main__":
    png("checker.png", 8, 8,
        lambda x, y: (230, 200, 40) if (x // 2 + y // 2) % 2 else (40, 60, 200))
    png("bumps.png", 16, 16, bump)
    ball("ball.obj", 0.6)
    quad("tile.obj", "Square tile for the checker texture", 0.6)
    quad("glass.obj", "Glass pane", 0.6)
    quad("plate.obj", "Plate for the normal map", 0.6)
