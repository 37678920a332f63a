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
from startup import measure, program_pss_mib  # noqa: E402
from figures import at_most, run_async  # noqa: E402
from harness import BUILD, Home  # noqa: E402

# Leaves the portfolio, then enters it again: the data is there already, so the time from the
# click to the commit that puts every app in the page (a card or a light placeholder for those
# out of sight, or a table row) is the time from the data to the portfolio committed. The commit
# is seen by a mutation observer (a microtask after the commit), not by polling frames, whose
# own wait would count. Answers [commit ms, ms to the next frame after the commit].
ENTER = """const [layout, count, done] = arguments;
localStorage.setItem('tidewarden.portfolio.v1', JSON.stringify({layout}));
const button = (label) => [...document.querySelectorAll('nav button, aside button')]
  .find((b) => b.textContent.trim() === label);
const sel = layout === 'table' ? '[data-testid=pf-table] tbody tr.clickable' : '[data-testid=pf-card]';
const there = () => document.querySelectorAll(sel).length >= count;
button('Settings').click();
const away = () => {
  if (document.querySelector('[data-testid=portfolio]')) return requestAnimationFrame(away);
  // Two frames on the other screen, so that nothing of the leave is left to run.
  requestAnimationFrame(() => requestAnimationFrame(() => {
    let committed = null;
    const finish = () => {
      committed = performance.now() - t0;
      observer.disconnect();
      requestAnimationFrame(() => done([committed, performance.now() - t0]));
    };
    const observer = new MutationObserver(() => { if (committed === null && there()) finish(); });
    observer.observe(document.body, {childList: true, subtree: true});
    const t0 = performance.now();
    button('Portfolio').click();
    if (committed === null && there()) finish();
  }));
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
        try:
            s.wait_for("return !!document.querySelector('[data-testid=portfolio]');", 60)
            run_async(s, ENTER, 'cards', FOLDERS)  # warm: the screen's code is loaded once
            run_async(s, ENTER, 'table', FOLDERS)
            for _ in range(a.runs):
                cards.append(run_async(s, ENTER, 'cards', FOLDERS))
                table.append(run_async(s, ENTER, 'table', FOLDERS))
            run_async(s, ENTER, 'cards', FOLDERS)
            time.sleep(3)  # at rest, as the start-up benchmark measures
            pid = program_pid(home)
            if pid:
                mem.append(program_pss_mib(pid))
        finally:
            s.close()
    finally:
        home.remove()
    bare_mem = statistics.median(measure([str(BUILD / 'bench-bare-window'), str(BUILD / 'ui-dist')], 3.0)[1]
                                 for _ in range(3))
    print(f'portfolio ({FOLDERS} apps of both stores, saved reads, auto-read off), median of {a.runs}')
    for name, runs in (('cards', cards), ('table', table)):
        commit = statistics.median(r[0] for r in runs)
        frame = statistics.median(r[1] for r in runs)
        at_most(f'data there to portfolio committed, {name}', commit, 16.7, 'ms',
                detail=f'drawn {frame:.1f} ms')
    if mem:
        budget = bare_mem + saved / 1048576
        at_most(f'PSS at rest on the portfolio / (bare window + saved JSON)', mem[0] / budget, 1.15,
                detail=f'{mem[0]:.0f} / ({bare_mem:.0f} + {saved / 1048576:.1f}) MiB')
    return 0


if __name__ == '__main__':
    raise SystemExit(main())
