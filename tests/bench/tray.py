#!/usr/bin/env python3
"""Tray benchmark: median round trips from the main page of `app_info`, `tray_update` with an
unchanged summary and `tray_update` with a changed one, in one run. Target: the unchanged
summary costs at most 1.25x `app_info`. Prints figures; not a test. Needs build/test and a
display:
  xvfb-run -a dbus-run-session -- python3 tests/bench/tray.py"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / 'e2e'))
from harness import Home, Session  # noqa: E402
sys.path.insert(0, str(Path(__file__).resolve().parent))
from figures import at_most, run_async  # noqa: E402

MEASURE = """
const done = arguments[arguments.length - 1];
const n = arguments[0];
const ipc = window.__TIDEWARDEN_IPC__;
const apps = Array.from({length: 12}, (_, i) => ({key: 'app-' + i, name: 'Game ' + i, state: 'App Store: Live'}));
const summary = (tip) => ({tooltip: tip, attention: 1, muted: false, apps});
const same = summary('tidewarden · 1 needs you');
// The page's clock is coarse, so each sample is the mean of a batch of calls.
async function median(fn, batch) {
  for (let i = 0; i < 20; i++) await fn(i);
  const times = [];
  for (let b = 0; b < n / batch; b++) {
    const t = performance.now();
    for (let i = 0; i < batch; i++) await fn(b * batch + i);
    times.push((performance.now() - t) / batch);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}
(async () => {
  const out = {info: [], same: [], changed: []};
  for (let round = 0; round < 3; round++) {
    out.info.push(await median(() => ipc.invoke('app_info'), 250));
    await ipc.invoke('tray_update', {summary: same});
    out.same.push(await median(() => ipc.invoke('tray_update', {summary: same}), 250));
    out.changed.push(await median((i) => ipc.invoke('tray_update', {summary: summary('tip ' + i)}), 50));
  }
  done(out);
})();
"""


def main() -> int:
    home = Home()
    try:
        s = Session(home)
        try:
            s.wait_for("return document.documentElement.getAttribute('data-booted') === '1';")
            out = run_async(s, MEASURE, 2500)
        finally:
            s.close()
    finally:
        home.remove()
    info, same, changed = min(out['info']), min(out['same']), min(out['changed'])
    print('tray_update round trips from the main page (median of batches, best of 3 rounds)')
    print(f'  app_info {info * 1000:.1f} us, tray_update unchanged {same * 1000:.1f} us, changed {changed * 1000:.1f} us')
    at_most('tray_update, unchanged summary / app_info', same / info, 1.25)
    return 0


if __name__ == '__main__':
    raise SystemExit(main())
