#!/usr/bin/env python3
"""Bridge benchmark: the median round trip of `app_info` from the page next to the bare
bridge round trip of the same web view (a handler that echoes at once: no access check,
no dispatcher), and the median `cache_get` from the page with 10,000 saved reads.
Prints figures; not a test. Needs build/test (test hooks) and a display:
  xvfb-run -a dbus-run-session -- python3 tests/bench/bridge.py"""
import json
import sqlite3
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / 'e2e'))
from harness import Home, Session  # noqa: E402
sys.path.insert(0, str(Path(__file__).resolve().parent))
from figures import at_most, below, run_async  # noqa: E402

MEASURE = """
const done = arguments[arguments.length - 1];
const n = arguments[0];
const bare = (x) => window.webkit.messageHandlers.bench_echo.postMessage(x);
const real = () => window.__TIDEWARDEN_IPC__.invoke('app_info');
// The page's clock is coarse, so each sample is the mean of a batch of 250 calls.
async function median(fn) {
  for (let i = 0; i < 50; i++) await fn(i);
  const times = [];
  for (let b = 0; b < n / 250; b++) {
    const t = performance.now();
    for (let i = 0; i < 250; i++) await fn(i);
    times.push((performance.now() - t) / 250);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}
const cached = (i) => window.__TIDEWARDEN_IPC__.invoke('cache_get',
  {method: 'portfolio.status', projectId: 'project-' + (i % 50), args: {page: i % 10000}});
(async () => {
  const out = {bare: [], real: [], cache: []};
  for (let round = 0; round < 3; round++) {
    out.bare.push(await median(() => bare({cmd: 'app_info', args: {}})));
    out.real.push(await median(real));
    out.cache.push(await median(cached));
  }
  done(out);
})();
"""


def fill_cache(data_dir: Path, rows: int) -> None:
    """10,000 saved reads in the program's reads cache, keyed as the host keys them."""
    data_dir.mkdir(parents=True, exist_ok=True)
    db = sqlite3.connect(data_dir / 'cache.sqlite')
    db.executescript('PRAGMA journal_mode=WAL; CREATE TABLE IF NOT EXISTS reads (key TEXT PRIMARY KEY, '
                     'project TEXT NOT NULL, method TEXT NOT NULL, value TEXT NOT NULL, at TEXT NOT NULL);'
                     'CREATE INDEX IF NOT EXISTS reads_project ON reads(project);')
    value = json.dumps({'ok': True, 'data': {'apps': [1, 2, 3]}}, separators=(',', ':'))
    at = '2099-01-01T00:00:00Z'  # never pruned
    db.executemany('INSERT INTO reads VALUES (?, ?, ?, ?, ?)', [
        (f'project-{i % 50}\x1fportfolio.status\x1f{{"page":{i}}}', f'project-{i % 50}', 'portfolio.status',
         value, at) for i in range(rows)])
    db.commit()
    db.close()


def main() -> int:
    home = Home()
    fill_cache(home.app_data, 10000)
    try:
        s = Session(home)
        try:
            s.wait_for("return document.documentElement.getAttribute('data-booted') === '1';")
            out = run_async(s, MEASURE, 5000)
        finally:
            s.close()
    finally:
        home.remove()
    bare, real, cached = min(out['bare']), min(out['real']), min(out['cache'])
    print('host command round trip from the page (median of 20 batches of 250, best of 3 rounds)')
    at_most('app_info round trip / bare bridge round trip', real / bare, 1.25,
            detail=f'{real * 1000:.1f} / {bare * 1000:.1f} us')
    below('cache_get, 10,000 saved reads, median from the page', cached, 1.0, 'ms',
          detail=f'{cached / bare:.1f}x the bare bridge')
    return 0


if __name__ == '__main__':
    raise SystemExit(main())
