#!/usr/bin/env python3
"""Data layer benchmark, in one run of the real program (test build) and the stand-in:

- start to the data layer ready with 200 app folders of both stores whose reads are all saved
  (auto-read off), next to start to first paint with an empty workspace (median of N);
- memory at rest (PSS of the program and its WebKit children) with those apps, next to the
  start-up benchmark's bare window plus the saved reads' JSON size;
- reads per second through the read scheduler to the stand-in (local lane, two at a time),
  next to bare `sidecar_call` at the same concurrency.

Prints figures; it is not a test. Run it under a display, e.g.:
  xvfb-run -a dbus-run-session -- python3 tests/bench/data_layer.py [--runs 5]"""
from __future__ import annotations

import argparse
import hashlib
import json
import os
import sqlite3
import statistics
import subprocess
import sys
import time
from datetime import datetime, timezone
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(ROOT / 'tests' / 'e2e'))
from harness import BUILD, Home, Session  # noqa: E402
sys.path.insert(0, str(HERE))
from startup import measure  # noqa: E402
from figures import at_least, at_most, run_async  # noqa: E402

P8 = '-----BEGIN PRIVATE KEY-----\nMIGTAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBHkwdwIBAQQgBENCHKEYBODY\n-----END PRIVATE KEY-----\n'
PLAY_KEY = {'type': 'service_account', 'client_email': 'bench@demo.iam.gserviceaccount.com',
            'private_key': '-----BEGIN PRIVATE KEY-----\nBENCHPLAYKEY\n-----END PRIVATE KEY-----\n'}
FOLDERS = 200
US = '\x1f'

# The reads of a folder app on both stores, as the data layer makes them.
APP_READS = [('apple.status', {}), ('apple.testflight_status', {}), ('play.status', {}),
             ('reviews.list', {'days': 30}), ('health', {}), ('scan', {}), ('project.listings', {}),
             ('project.editable', {}), ('catalog.diff', {}), ('prices.current', {}), ('validate', {}),
             ('analytics.compare', {}), ('aso.audit', {}), ('apple.ppo_status', {})]


def account_id(kind: str, profile: str) -> str:
    return hashlib.sha256(f'{kind}:{profile}'.encode()).hexdigest()[:16]


def canonical(value) -> str:
    return json.dumps(value, separators=(',', ':'), sort_keys=True, ensure_ascii=False)


def seed(home: Home) -> int:
    """200 folders, one profile with both keys, every read saved just now. Returns the saved JSON size."""
    creds = home.path / '.tidewarden' / 'credentials'
    (creds / 'bench').mkdir(parents=True)
    (creds / 'bench' / 'app-store-connect.p8').write_text(P8)
    (creds / 'bench' / 'play-service-account.json').write_text(json.dumps(PLAY_KEY))
    (creds / 'bench.json').write_text(json.dumps({
        'ASC_KEY_ID': 'BENCH12345', 'ASC_ISSUER_ID': '0a1b2c3d-0000-1111-2222-333344445555',
        'ASC_P8': 'bench/app-store-connect.p8', 'PLAY_SERVICE_ACCOUNT': 'bench/play-service-account.json',
        'label': 'Bench'}))
    apple, play = account_id('apple', 'bench'), account_id('play', 'bench')
    now = datetime.now(timezone.utc).strftime('%Y-%m-%dT%H:%M:%SZ')
    projects, entries, rows = [], [], []
    for i in range(FOLDERS):
        folder = home.path / 'games' / f'game{i:03}'
        folder.mkdir(parents=True)
        bundle = f'com.bench.game{i:03}'
        (folder / 'tidewarden.config.json').write_text(json.dumps({
            'name': f'Game {i:03}', 'apple': {'bundleId': bundle, 'appId': str(7000000000 + i)},
            'play': {'packageName': bundle}}))
        pid = f'{i:016x}'
        projects.append({'id': pid, 'path': str(folder), 'name': f'Game {i:03}', 'playAccount': play,
                         'appleAccount': apple, 'added': now})
        entry = {'project': str(folder), 'app': {'name': f'Game {i:03}', 'platforms': {'ios': {'bundleId': bundle}, 'android': {'packageName': bundle}}},
                 'summary': {'name': f'Game {i:03}', 'apple': {'appId': str(7000000000 + i), 'bundleId': bundle}, 'play': {'packageName': bundle}},
                 'release': {'source': 'live', 'all': [{'store': 'ios', 'version': '1.0', 'phase': 'live'},
                                                        {'store': 'android', 'version': '1.0', 'phase': 'live'}], 'storeErrors': {}},
                 'errors': [], 'check': {'problems': [], 'warnings': []}, 'at': now}
        entries.append(entry)
        for method, args in APP_READS:
            value = {'ok': True, 'outcome': 'ok', 'exitCode': 0, 'data': {'method': method, 'items': []}, 'output': '', 'command': f'tidewarden {method}'}
            rows.append((f'{pid}{US}{method}{US}{canonical(args)}', pid, method, canonical(value), now))
    portfolio = {'apps': entries, 'at': now}
    rows.append((f'*{US}portfolio.status{US}{canonical({"live": True})}', '*', 'portfolio.status', canonical(portfolio), now))
    home.app_data.mkdir(parents=True, exist_ok=True)
    (home.app_data / 'state.json').write_text(json.dumps({
        'version': 2, 'projects': projects,
        'accounts': [{'id': apple, 'label': 'Bench', 'kind': 'apple', 'created': now, 'studio': None, 'profile': 'bench'},
                     {'id': play, 'label': 'Bench', 'kind': 'play', 'created': now, 'studio': None, 'profile': 'bench'}],
        'studios': [], 'settings': {'refresh': {'autoRead': False, 'everyMinutes': 0}}}))
    db = sqlite3.connect(home.app_data / 'cache.sqlite')
    db.executescript('CREATE TABLE IF NOT EXISTS reads (key TEXT PRIMARY KEY, project TEXT NOT NULL, method TEXT NOT NULL,'
                     ' value TEXT NOT NULL, at TEXT NOT NULL); CREATE INDEX IF NOT EXISTS reads_project ON reads(project);')
    db.executemany('INSERT INTO reads VALUES (?,?,?,?,?)', rows)
    db.commit()
    db.close()
    return sum(len(r[3]) for r in rows)


BOOTED = "return document.documentElement.getAttribute('data-booted') === '1';"
READY = ("const d = window.__tidewardenData;"
         f"return !!d && d.ready && d.apps.length === {FOLDERS} && !!d.live;")


def timed_start(home: Home, condition: str) -> tuple[float, Session]:
    start = time.monotonic()
    s = Session(home)
    while not s.execute(condition):
        time.sleep(0.01)
    return time.monotonic() - start, s


def program_pid(home: Home) -> int | None:
    for proc in Path('/proc').iterdir():
        if not proc.name.isdigit():
            continue
        try:
            cmd = (proc / 'cmdline').read_bytes().split(b'\0')
            env = (proc / 'environ').read_bytes()
        except OSError:
            continue
        if cmd and cmd[0].endswith(b'tidewarden-desktop') and f'HOME={home.path}'.encode() in env:
            return int(proc.name)
    return None


THROUGH = ("const [target, n, round, done] = arguments; const d = window.__tidewardenData; const t0 = performance.now();"
           "Promise.all(Array.from({length: n}, (_, i) => d.schedule(target, 'project.icon', {bench: i, round}, 2, true)))"
           ".then(() => done(performance.now() - t0), () => done(-1));")
BARE = ("const [target, n, round, done] = arguments; const ipc = window.__TIDEWARDEN_IPC__; const t0 = performance.now();"
        "let next = 0; const worker = async () => { while (next < n) { const i = next++;"
        " await ipc.invoke('sidecar_call', {method: 'project.icon', projectId: target,"
        " params: {args: {bench: i, round}}, job: `bench-${round}-${i}`}); } };"
        "Promise.all([worker(), worker()]).then(() => done(performance.now() - t0), () => done(-1));")


def reads_per_second(s: Session, target: str, count: int, rounds: int = 3, first: int = 0) -> tuple[float, float]:
    """Medians of alternating rounds, after the start-up reads (icons, folder check) are done."""
    run_async(s, "const done = arguments[0]; const d = () => window.__tidewardenData;"
                    f"const wait = () => (Object.keys(d().icons).length >= {FOLDERS} && d().portfolioBusy === null"
                    " ? done(true) : setTimeout(wait, 50)); wait();")
    run_async(s, BARE, target, 20, -1 - first)  # warm-up
    through, bare = [], []
    for r in range(first, first + rounds):
        through.append(run_async(s, THROUGH, target, count, r))
        bare.append(run_async(s, BARE, target, count, r))
    return count / (statistics.median(through) / 1000), count / (statistics.median(bare) / 1000)


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument('--runs', type=int, default=5)
    ap.add_argument('--reads', type=int, default=200)
    a = ap.parse_args()
    program = [str(BUILD / 'tidewarden-desktop')]
    bare = [str(BUILD / 'bench-bare-window'), str(BUILD / 'ui-dist')]
    paint, ready, mem, bare_mem, saved_size = [], [], [], [], 0
    # Alternate the three starts, so that drift on a shared machine hits them alike. Each time is
    # the program's start to its own "first-paint" line: the empty page's first frame, or the
    # first frame with the data layer ready (the host's test-build seam).
    for _ in range(a.runs):
        empty = Home()
        try:
            paint.append(measure(program, 0.0, empty.path, empty.env())[0])
        finally:
            empty.remove()
        full = Home()
        try:
            saved_size = seed(full)
            t, m = measure(program, 3.0, full.path, full.env(), paint='data')
            ready.append(t)
            mem.append(m)
        finally:
            full.remove()
        bare_mem.append(measure(bare, 3.0)[1])
    rps = still = None
    full = Home()
    try:
        seed(full)
        _, s = timed_start(full, READY)
        try:
            first = s.execute("return window.__tidewardenData.apps[0].target;")
            rps = reads_per_second(s, first, a.reads)
            # The same with the spinners still (the stylesheet's reduced motion), which tells the
            # scheduler's own cost from the paint of the spinners the reads show.
            s.execute("document.documentElement.setAttribute('data-motion', 'reduce');")
            still = reads_per_second(s, first, a.reads, first=100)
        finally:
            s.close()
    finally:
        full.remove()
    p, r = statistics.median(paint), statistics.median(ready)
    print(f'data layer ({FOLDERS} folders of both stores, saved reads, auto-read off), median of {a.runs}')
    at_most(f'start to data layer ready ({FOLDERS} apps) / empty first paint', r / p, 1.25,
            detail=f'{r * 1000:.0f} / {p * 1000:.0f} ms')
    m, b = statistics.median(mem), statistics.median(bare_mem)
    budget = b + saved_size / 1048576
    at_most(f'PSS at rest, {FOLDERS} apps / (bare window + saved JSON)', m / budget, 1.10,
            detail=f'{m:.0f} / ({b:.0f} + {saved_size / 1048576:.1f}) MiB')
    if rps:
        through, bare_rate = rps
        at_least('reads/s, scheduler (local lane) / bare sidecar_call x2', through / bare_rate, 0.9,
                 detail=f'{through:.0f} / {bare_rate:.0f} per s')
    if still:
        through, bare_rate = still
        at_least('the same with reduced motion (scheduler alone)', through / bare_rate, 0.9,
                 detail=f'{through:.0f} / {bare_rate:.0f} per s')
    return 0


if __name__ == '__main__':
    raise SystemExit(main())
