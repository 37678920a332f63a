#!/usr/bin/env python3
"""Portfolio screen benchmark, in the real program (test build) with 200 apps of both stores whose
reads are all saved (auto-read off), as the data layer benchmark seeds them:

- time from the data being there to the portfolio committed (entering the screen until every
  card, or every table row, is in the page), cards and table, median of N;
- memory at rest (PSS of the program and its WebKit children) on the portfolio, next to the
  start-up benchmark's bare window plus the saved reads' JSON size.

Prints figures; it is not a test. Run it under a display, e.g.:
  xvfb-run -a dbus-run-session -- python3 tests/bench/portfolio_view.py [--runs 5]"""
from __future__ import annotations

import argparse
import statistics
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from data_layer import FOLDERS, READY, program_pid, seed, timed_start  # noqa: E402
from startup import descendants, measure, pss_kib  # noqa: E402
from harness import BUILD, Home  # noqa: E402

# Leaves the portfolio, then enters it again and waits for the frame after every app is there.
ENTER = """const [layout, count, done] = arguments;
localStorage.setItem('tidewarden.portfolio.v1', JSON.stringify({layout}));
const button = (label) => [...document.querySelectorAll('nav button, aside button')]
  .find((b) => b.textContent.trim() === label);
button('Settings').click();
const away = () => {
  if (document.querySelector('[data-testid=portfolio]')) return requestAnimationFrame(away);
  const t0 = performance.now();
  button('Portfolio').click();
  const sel = layout === 'table' ? '[data-testid=pf-table] tbody tr.clickable' : '[data-testid=pf-card]';
  const wait = () => {
    if (document.querySelectorAll(sel).length >= count) done(performance.now() - t0);
    else requestAnimationFrame(wait);
  };
  wait();
};
requestAnimationFrame(away);"""


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument('--runs', type=int, default=5)
    a = ap.parse_args()
    cards, table, mem, saved = [], [], [], 0
    home = Home()
    try:
        saved = seed(home)
        _, s = timed_start(home, READY)
        s.wait_for("return !!document.querySelector('[data-testid=portfolio]');", 60)
        s.execute_async(ENTER, 'cards', FOLDERS)  # warm: the screen's code is loaded once
        for _ in range(a.runs):
            cards.append(s.execute_async(ENTER, 'cards', FOLDERS))
            table.append(s.execute_async(ENTER, 'table', FOLDERS))
        s.execute_async(ENTER, 'cards', FOLDERS)
        time.sleep(3)  # at rest, as the start-up benchmark measures
        pid = program_pid(home)
        if pid:
            mem.append(sum(pss_kib(p) for p in descendants(pid)) / 1024)
        s.close()
    finally:
        home.remove()
    _, bare_mem = measure([str(BUILD / 'bench-bare-window'), str(BUILD / 'ui-dist')], 3.0)
    print(f'portfolio ({FOLDERS} apps of both stores, saved reads, auto-read off), median of {a.runs}')
    print(f'  data there to portfolio committed, cards {statistics.median(cards):8.1f} ms   (target <= 16.7)')
    print(f'  data there to portfolio committed, table {statistics.median(table):8.1f} ms   (target <= 16.7)')
    if mem:
        budget = bare_mem + saved / 1048576
        print(f'  PSS at rest on the portfolio             {mem[0]:8.1f} MiB   bare window {bare_mem:.1f} MiB + saved JSON '
              f'{saved / 1048576:.1f} MiB = {budget:.1f} MiB, ratio {mem[0] / budget:5.2f}x (target <= 1.10)')
    return 0


if __name__ == '__main__':
    raise SystemExit(main())
