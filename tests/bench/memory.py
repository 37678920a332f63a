#!/usr/bin/env python3
"""Where the memory goes: PSS of each process of the program (the host, each WebKit web process,
the network process) with the DOM's figures, in the states the memory figures are taken in:

- the bare WebKitGTK window and the program with an empty workspace;
- 200 app folders of both stores with saved reads (as data_layer.py seeds them) at rest on the
  portfolio, then after leaving it for Settings (what a left screen keeps);
- the reviews tab with 100 and with 10,000 reviews (as reviews.py opens it).

With --gc-log, each program also runs with JavaScriptCore's collector log (JSC_logGC in the
environment, which the web processes inherit) and its last heap size is shown. Prints a table;
it is not a test and sets no target. Run it under a display, e.g.:
  xvfb-run -a dbus-run-session -- python3 tests/bench/memory.py"""
from __future__ import annotations

import argparse
from contextlib import contextmanager
import json
import os
import re
import signal
import subprocess
import statistics
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from data_layer import BOOTED, READY, seed as seed_apps  # noqa: E402
from figures import run_async  # noqa: E402
from startup import BUILD, descendants, measure, pss_kib  # noqa: E402
import reviews  # noqa: E402
from harness import Home, Session  # noqa: E402

DOM = """return {nodes: document.getElementsByTagName('*').length,
  images: document.images.length,
  distinctImages: new Set([...document.images].map((i) => i.currentSrc || i.src)).size,
  imageText: [...new Set([...document.images].map((i) => i.src))].reduce((n, s) => n + s.length, 0)};"""


def split_pss(pid: int) -> dict[str, float]:
    """PSS in MiB by process kind, and 'anon' (the anonymous part of the total); the sidecar is
    left out, as program_pss_mib does."""
    out: dict[str, float] = {}
    anon = 0
    for p in descendants(pid):
        try:
            comm = Path(f'/proc/{p}/comm').read_text().strip()
        except OSError:
            continue
        if comm == 'tidewarden':
            continue
        kind = ('web' if 'WebProcess' in comm or 'WebKitWeb' in comm else
                'network' if 'Network' in comm else 'host' if p == pid else comm)
        out[kind] = out.get(kind, 0.0) + pss_kib(p) / 1024
        # The process's own anonymous memory (heaps, JIT code, JavaScript heap): unlike the PSS
        # of mapped libraries, it does not change with what else runs on the machine.
        anon += pss_kib(p, 'Pss_Anon')
    out['total'] = sum(out.values())
    out['anon'] = anon / 1024
    return out


def go(s: Session, label: str) -> None:
    s.execute("const b = [...document.querySelectorAll('nav button, aside button')]"
              ".find((x) => x.textContent.trim() === arguments[0]); b.click();", label)


def at_rest(s: Session, rest: float) -> tuple[dict[str, float], dict]:
    time.sleep(rest)
    return split_pss(s.pid), s.execute(DOM)


def row(name: str, pss: dict[str, float], dom: dict | None, note: str = '') -> None:
    d = dom or {}
    anon = f"{pss['anon']:7.1f}" if 'anon' in pss else ' ' * 7
    print(f"  {name:40} {pss.get('total', 0):7.1f} {anon} {pss.get('host', 0):7.1f} {pss.get('web', 0):7.1f} "
          f"{pss.get('network', 0):7.1f}  {d.get('nodes', ''):>6} {d.get('images', ''):>5} "
          f"{d.get('distinctImages', ''):>5} {d.get('imageText', ''):>8}  {note}", flush=True)


def gc_heap(log: Path) -> str:
    """The heap size after the last collection of the largest heap in the collector's log (the
    main page's; the card page and the host have small heaps of their own), if any."""
    try:
        text = log.read_text(errors='replace')
    except OSError:
        return ''
    last: dict[str, float] = {}
    for heap, value, unit in re.findall(r'GC<(0x[0-9a-f]+)>: [^\n]*?=>\s*([\d.]+)\s*(kb|mb)', text, re.I):
        last[heap] = float(value) / (1024 if unit.lower() == 'kb' else 1)
    if not last:
        return ''
    return f'JS heap after last GC {max(last.values()):.1f} MiB'


@contextmanager
def program(env: dict[str, str], seed=None):
    """The program under the driver in a fresh home, seeded by `seed` (whose answer comes along)."""
    home = Home()
    try:
        seeded = seed(home) if seed else None
        s = Session(home, env=env)
        try:
            yield s, seeded
        finally:
            s.close()
    finally:
        home.remove()


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument('--rest', type=float, default=3.0)
    ap.add_argument('--runs', type=int, default=3, help='runs of the bare window and the empty program (median)')
    ap.add_argument('--gc-log', action='store_true')
    a = ap.parse_args()
    print('PSS in MiB (total, its anonymous part, host, web processes, network process); DOM elements,'
          ' <img>, distinct picture URLs, characters of those URLs')
    bare = statistics.median(measure([str(BUILD / 'bench-bare-window'), str(BUILD / 'ui-dist')], a.rest)[1]
                             for _ in range(a.runs))
    row('bare WebKitGTK window', {'total': bare}, None)
    empty = statistics.median(measure([str(BUILD / 'tidewarden-desktop')], a.rest)[1] for _ in range(a.runs))
    row('program, empty workspace', {'total': empty}, None)

    # The JIT's code is the web process's own memory: each state again with the JavaScript JIT off
    # (an environment option of JavaScriptCore) tells it apart from the rest.
    for suffix, env in (('', {}), (', JavaScript JIT off', {'JSC_useJIT': '0'})):
        with program(env) as (s, _):
            s.wait_for(BOOTED, 60)
            pss, dom = at_rest(s, a.rest)
            row(f'empty workspace{suffix}', pss, dom)
        with program(env, seed_apps) as (s, saved):
            s.wait_for(READY, 60)
            s.wait_for("return !!document.querySelector('[data-testid=portfolio]');", 60)
            run_async(s, "const done = arguments[0]; const d = () => window.__tidewardenData;"
                         "const wait = () => (Object.keys(d().icons).length >= 200 ? done(true) : setTimeout(wait, 50)); wait();")
            pss, dom = at_rest(s, a.rest)
            row(f'200 apps, portfolio{suffix}', pss, dom, f'saved JSON {saved / 1048576:.1f} MiB')
            if not suffix:
                go(s, 'Settings')
                s.wait_for("return !document.querySelector('[data-testid=portfolio]');", 60)
                pss, dom = at_rest(s, a.rest)
                row('200 apps, portfolio left for Settings', pss, dom)

    for count in (100, 10000):
        with program({'TIDEWARDEN_STANDIN_REVIEWS': str(count)}, reviews.seed) as (s, _):
            s.wait_for(reviews.BOOTED, 60)
            s.invoke('sidecar_call', {'method': 'reviews.list', 'projectId': reviews.FOLDER_ID,
                                      'params': {'args': {'days': 30}}, 'job': None})
            route = json.dumps({'screen': 'app', 'appId': reviews.FOLDER_ID, 'tab': 'reviews'})
            run_async(s, reviews.OPEN, route)
            pss, dom = at_rest(s, a.rest)
            row(f'reviews tab, {count} reviews', pss, dom)

    if a.gc_log:
        # The collector's log goes to the program's standard error: a start without the driver.
        for name, seeded in (('empty workspace', False), ('200 apps, portfolio', True)):
            home = Home()
            try:
                if seeded:
                    seed_apps(home)
                log = home.path / 'jsc-gc.log'
                env = home.env({'JSC_logGC': '1'})
                with log.open('w') as err:
                    proc = subprocess.Popen([str(BUILD / 'tidewarden-desktop')], env=env, stdout=subprocess.DEVNULL,
                                            stderr=err, start_new_session=True)
                    try:
                        time.sleep(10 + a.rest)
                        row(f'{name} (collector log on)', split_pss(proc.pid), None, gc_heap(log))
                    finally:
                        os.killpg(proc.pid, signal.SIGTERM)
                        proc.wait(10)
            finally:
                home.remove()
    return 0


if __name__ == '__main__':
    raise SystemExit(main())
