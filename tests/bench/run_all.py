#!/usr/bin/env python3
"""Runs every benchmark under a private display and D-Bus session and prints the figures."""
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
BENCHES = ['startup.py', 'bridge.py', 'bundle_size.py', 'bench-sidecar', 'bench-portfolio', 'data_layer.py', 'download.py']


def main() -> int:
    status = 0
    for bench in BENCHES:
        print(f'== {bench}', flush=True)
        cmd = ([str(ROOT / 'build' / 'test' / bench)] if bench.startswith('bench-')
               else [sys.executable, str(HERE / bench)])
        if bench in ('startup.py', 'bridge.py', 'data_layer.py'):
            cmd = ['xvfb-run', '-a', '-s', '-screen 0 1400x900x24', 'dbus-run-session', '--', *cmd]
        status |= subprocess.call(cmd)
    return status


if __name__ == '__main__':
    raise SystemExit(main())
