#!/usr/bin/env python3
"""Size figures: the initial JavaScript of index.html after Brotli (target <= 250 KB, aim
<= 150 KB) and
the stripped release binary with its embedded pages (target <= 10 MB)."""
import os
import re
import subprocess
import tempfile
from pathlib import Path

from figures import at_most

ROOT = Path(__file__).resolve().parents[2]


def brotli_size(path: Path) -> int:
    out = subprocess.run(
        ['node', '-e', "const z=require('zlib');const b=require('fs').readFileSync(process.argv[1]);"
         "process.stdout.write(String(z.brotliCompressSync(b,{params:{[z.constants.BROTLI_PARAM_QUALITY]:11}}).length))",
         str(path)], capture_output=True, text=True, check=True)
    return int(out.stdout)


def main() -> int:
    build = Path(os.environ.get('TIDEWARDEN_BUILD', ROOT / 'build' / 'release'))
    dist = build / 'ui-dist'
    html = (dist / 'index.html').read_text()
    scripts = re.findall(r'<script[^>]*src="([^"]+)"', html) + re.findall(r'rel="modulepreload"[^>]*href="([^"]+)"', html)
    total = 0
    for src in scripts:
        size = brotli_size(dist / src.lstrip('/'))
        total += size
        print(f'  {src:42} {size / 1024:8.1f} KiB')
    at_most('initial JavaScript of index.html after Brotli', total / 1000, 250, 'KB')
    at_most('initial JavaScript of index.html after Brotli (aim)', total / 1000, 150, 'KB')
    binary = build / 'tidewarden-desktop'
    with tempfile.TemporaryDirectory() as tmp:
        stripped = Path(tmp) / 'stripped'
        subprocess.run(['strip', '-o', str(stripped), str(binary)], check=True)
        at_most('stripped release binary with its embedded pages', stripped.stat().st_size / 1e6, 10, 'MB')
    return 0


if __name__ == '__main__':
    raise SystemExit(main())
