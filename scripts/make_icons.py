#!/usr/bin/env python3
"""Draws the program's icons (logo mark, package icons, the raw 32x32 window icon).

The outputs are committed; run this again only when the artwork changes."""
import math
import struct
import sys
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def logo_pixel(x: float, y: float) -> tuple[int, int, int, int]:
    """The mark: a rounded tile in deep teal with a white wave crest across it."""
    r = 0.22  # corner radius, as a fraction of the side
    dx = max(abs(x - 0.5) - (0.5 - r), 0.0)
    dy = max(abs(y - 0.5) - (0.5 - r), 0.0)
    dist = math.hypot(dx, dy) - r
    alpha = max(0.0, min(1.0, 0.5 - dist * 64))
    if alpha <= 0:
        return (0, 0, 0, 0)
    t = y
    base = (int(18 + 20 * t), int(110 - 30 * t), int(140 - 20 * t))
    crest = 0.55 + 0.09 * math.sin((x * 2.2 + 0.15) * math.pi * 2)
    band = abs(y - crest)
    if band < 0.055:
        w = max(0.0, min(1.0, (0.055 - band) * 40))
        base = tuple(int(c * (1 - w) + 255 * w) for c in base)
    return (*base, int(alpha * 255))


def render(size: int) -> bytes:
    out = bytearray()
    ss = 4  # supersampling per axis
    for j in range(size):
        for i in range(size):
            acc = [0, 0, 0, 0]
            for sj in range(ss):
                for si in range(ss):
                    p = logo_pixel((i + (si + 0.5) / ss) / size, (j + (sj + 0.5) / ss) / size)
                    for k in range(3):
                        acc[k] += p[k] * p[3]
                    acc[3] += p[3]
            a = acc[3] / (ss * ss)
            if acc[3]:
                out += bytes(int(acc[k] / acc[3]) for k in range(3))
            else:
                out += b'\0\0\0'
            out.append(int(a))
    return bytes(out)


def png(size: int, rgba: bytes) -> bytes:
    def chunk(kind: bytes, data: bytes) -> bytes:
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    rows = b''.join(b'\0' + rgba[y * size * 4:(y + 1) * size * 4] for y in range(size))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b''))


def ico(png_bytes: bytes, size: int) -> bytes:
    header = struct.pack('<HHH', 0, 1, 1)
    entry = struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(png_bytes), 6 + 16)
    return header + entry + png_bytes


def icns(png_bytes: bytes) -> bytes:
    body = b'ic07' + struct.pack('>I', len(png_bytes) + 8) + png_bytes
    return b'icns' + struct.pack('>I', len(body) + 8) + body


def main() -> int:
    icons = ROOT / 'icons'
    icons.mkdir(exist_ok=True)
    small = render(32)
    (icons / '32x32.rgba').write_bytes(small)
    (icons / '32x32.png').write_bytes(png(32, small))
    p128 = png(128, render(128))
    (icons / '128x128.png').write_bytes(p128)
    (icons / '128x128@2x.png').write_bytes(png(256, render(256)))
    (icons / 'icon.ico').write_bytes(ico(png(32, small), 32))
    (icons / 'icon.icns').write_bytes(icns(p128))
    (ROOT / 'ui' / 'src' / 'assets' / 'logo-mark.png').write_bytes(png(72, render(72)))
    return 0


if __name__ == '__main__':
    sys.exit(main())
