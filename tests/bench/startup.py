#!/usr/bin/env python3
"""Start-up benchmark: start to first paint and memory at rest, for the real program and
for a bare WebKitGTK window serving the same built pages from a custom scheme, measured
in one run on the same display. Prints figures; it is not a test.

Run it under a display, e.g.:
  xvfb-run -a dbus-run-session -- python3 tests/bench/startup.py [--runs 5]
(`make bench` does that for every benchmark.)"""
from __future__ import annotations

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get('TIDEWARDEN_BUILD', ROOT / 'build' / 'test'))


def descendants(pid: int) -> list[int]:
    out = [pid]
    for child in Path(f'/proc/{pid}/task').glob('*/children'):
        for c in child.read_text().split():
            out += descendants(int(c))
    return out


def pss_kib(pid: int) -> int:
    try:
        for line in Path(f'/proc/{pid}/smaps_rollup').read_text().splitlines():
            if line.startswith('Pss:'):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def measure(cmd: list[str], rest: float) -> tuple[float, float]:
    home = Path(tempfile.mkdtemp(prefix='tw-bench-'))
    env = dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(home / '.config'),
               XDG_DATA_HOME=str(home / '.local/share'), XDG_CACHE_HOME=str(home / '.cache'),
               TIDEWARDEN_BENCH_PAINT='1')
    start = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            start_new_session=True, text=True)
    try:
        line = proc.stdout.readline()
        if 'first-paint' not in line:
            raise RuntimeError(f'{cmd[0]} ended without painting')
        paint = time.monotonic() - start
        time.sleep(rest)
        memory = sum(pss_kib(p) for p in descendants(proc.pid)) / 1024
        return paint, memory
    finally:
        os.killpg(proc.pid, signal.SIGTERM)
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
        shutil.rmtree(home, ignore_errors=True)


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument('--runs', type=int, default=5)
    ap.add_argument('--rest', type=float, default=3.0, help='seconds at rest before memory is read')
    a = ap.parse_args()
    dist = BUILD / 'ui-dist'
    programs = {
        'tidewarden-desktop': [str(BUILD / 'tidewarden-desktop')],
        'bare WebKitGTK window': [str(BUILD / 'bench-bare-window'), str(dist)],
    }
    results: dict[str, list[tuple[float, float]]] = {k: [] for k in programs}
    for _ in range(a.runs):  # alternate, so drift on a shared machine hits both alike
        for name, cmd in programs.items():
            results[name].append(measure(cmd, a.rest))
    print(f'start to first paint (median of {a.runs}) and memory at rest (PSS, program + WebKit children)')
    medians = {}
    for name, runs in results.items():
        paint = statistics.median(r[0] for r in runs)
        mem = statistics.median(r[1] for r in runs)
        medians[name] = (paint, mem)
        print(f'  {name:24} {paint * 1000:8.0f} ms   {mem:8.1f} MiB')
    (p1, m1), (p0, m0) = medians['tidewarden-desktop'], medians['bare WebKitGTK window']
    print(f'  ratio (target <= 1.10)   {p1 / p0:8.2f}x     {m1 / m0:8.2f}x')
    return 0


if __name__ == '__main__':
    raise SystemExit(main())
