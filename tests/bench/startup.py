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

from figures import at_most

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get('TIDEWARDEN_BUILD', ROOT / 'build' / 'test'))


def descendants(pid: int) -> list[int]:
    out = [pid]
    for child in Path(f'/proc/{pid}/task').glob('*/children'):
        for c in child.read_text().split():
            out += descendants(int(c))
    return out


def program_pss_mib(pid: int) -> float:
    """PSS of the program and its WebKit children, in MiB; the sidecar (the command-line tool,
    here the stand-in) is a program of its own and is left out."""
    total = 0
    for p in descendants(pid):
        try:
            if Path(f'/proc/{p}/comm').read_text().strip() == 'tidewarden':
                continue
        except OSError:
            continue
        total += pss_kib(p)
    return total / 1024


def pss_kib(pid: int, field: str = 'Pss') -> int:
    """A figure of the process's smaps rollup in KiB: the PSS, or another such as 'Pss_Anon'."""
    try:
        for line in Path(f'/proc/{pid}/smaps_rollup').read_text().splitlines():
            if line.startswith(f'{field}:'):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def measure(cmd: list[str], rest: float, home: Path | None = None, env: dict[str, str] | None = None,
            paint: str = '1') -> tuple[float, float]:
    """Start of the process to its "first-paint" line on stdout (with TIDEWARDEN_BENCH_PAINT
    `paint`: "1" the first frame of the page, "data" the first frame with the data layer ready),
    then the PSS after `rest` seconds. A given `home` is the caller's to remove."""
    own = home is None
    home = Path(tempfile.mkdtemp(prefix='tw-bench-')) if own else home
    env = dict(env or os.environ)
    env.update(HOME=str(home), XDG_CONFIG_HOME=str(home / '.config'), XDG_DATA_HOME=str(home / '.local/share'),
               XDG_CACHE_HOME=str(home / '.cache'), XDG_STATE_HOME=str(home / '.local/state'),
               TIDEWARDEN_BENCH_PAINT=paint)
    start = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            start_new_session=True, text=True)
    try:
        line = proc.stdout.readline()
        if 'first-paint' not in line:
            raise RuntimeError(f'{cmd[0]} ended without painting')
        took = time.monotonic() - start
        time.sleep(rest)
        memory = program_pss_mib(proc.pid)
        return took, memory
    finally:
        os.killpg(proc.pid, signal.SIGTERM)
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
        if own:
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
    at_most('start to first paint, program / bare window', p1 / p0, 1.10,
            detail=f'{p1 * 1000:.0f} / {p0 * 1000:.0f} ms')
    at_most('PSS at rest on the main page, program / bare window', m1 / m0, 1.10,
            detail=f'{m1:.0f} / {m0:.0f} MiB')
    return 0


if __name__ == '__main__':
    raise SystemExit(main())
