#!/usr/bin/env python3
"""Reviews tab benchmark, in the real program (test build) and the stand-in, with 10,000 reviews
and with 100 (the stand-in's TIDEWARDEN_STANDIN_REVIEWS control), one program each:

- time from opening the tab to the drawn list (the 10,000 figure at most twice the 100 one);
- JavaScript heap (where the web view reports it) and PSS of the program and its WebKit children
  after the list is drawn (at most 40 MiB more heap with 10,000);
- the longest animation frame while scrolling the list from top to bottom, with 10,000 against
  the same number of frames at the same pace over the list of 100, up and down (at most 1.15x:
  the program's own share, whatever the display costs); the median of three passes;
- a filter change (a star toggled) to the new list drawn (under 100 ms).

Prints figures; it is not a test. Run it under a display, e.g.:
  xvfb-run -a dbus-run-session -- python3 tests/bench/reviews.py"""
from __future__ import annotations

import json
import statistics
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(ROOT / 'tests' / 'e2e'))
from harness import Home, Session  # noqa: E402
sys.path.insert(0, str(HERE))
from startup import program_pss_mib  # noqa: E402
from figures import at_most, below, figure, run_async  # noqa: E402

BOOTED = "return document.documentElement.getAttribute('data-booted') === '1';"
FOLDER_ID = '00000000000000f1'
HARBOR = 'com.tidewarden.demo.harborlights'
P8 = '-----BEGIN PRIVATE KEY-----\nMIGTAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBHkwdwIBAQQgBENCHKEYBODY\n-----END PRIVATE KEY-----\n'
PLAY_KEY = {'type': 'service_account', 'client_email': 'bench@demo.iam.gserviceaccount.com',
            'private_key': '-----BEGIN PRIVATE KEY-----\nBENCHPLAYKEY\n-----END PRIVATE KEY-----\n'}

# Opens the tab and resolves with the milliseconds until the inbox shows its entries.
OPEN = """
const [payload, done] = arguments;
const t0 = performance.now();
window.__TIDEWARDEN_IPC__.invoke('plugin:test|emit_to', {label: 'main', event: 'tray-route', payload});
const tick = () => {
  const n = document.querySelectorAll('.rv-entry').length;
  if (n > 0 && document.querySelector('[data-testid=rv-shown]')) done(performance.now() - t0);
  else requestAnimationFrame(tick);
};
tick();
"""

# Scrolls the inbox four viewports per frame, turning at either end, for `steps` frames (0: until
# the end of the list); resolves with the longest frame (ms) and the frames taken. The short list
# is scrolled as many frames as the long one took from top to bottom, so both figures are the
# longest of the same number of frames at the same distance per frame.
SCROLL = """
const [steps, done] = arguments;
const box = document.querySelector('.rv-inbox');
let last = performance.now(), longest = 0, taken = 0, down = true;
const step = () => {
  const now = performance.now();
  longest = Math.max(longest, now - last);
  last = now;
  const end = box.scrollHeight - box.clientHeight;
  if (steps ? taken >= steps : box.scrollTop >= end - 1) { done([longest, taken]); return; }
  if (down && box.scrollTop >= end - 1) down = false;
  else if (!down && box.scrollTop <= 0) down = true;
  box.scrollTop += (down ? 1 : -1) * box.clientHeight * 4;
  taken += 1;
  requestAnimationFrame(step);
};
box.scrollTop = 0;
requestAnimationFrame(() => { last = performance.now(); requestAnimationFrame(step); });
"""
# Passes of the scroll; the figure is the median of their longest frames.
PASSES = 3

# Toggles the 1-star filter and resolves when "shown" changed, in ms.
FILTER = """
const done = arguments[arguments.length - 1];
const shown = document.querySelector('[data-testid=rv-shown]');
const before = shown.textContent;
const t0 = performance.now();
[...document.querySelectorAll('.rv-star-row')].find((b) => b.textContent.trim().startsWith('1')).click();
const tick = () => { if (shown.textContent !== before) done(performance.now() - t0); else requestAnimationFrame(tick); };
tick();
"""

HEAP = "return (performance.memory && performance.memory.usedJSHeapSize) || null;"


def seed(home: Home) -> None:
    creds = home.path / '.tidewarden' / 'credentials'
    (creds / 'bench').mkdir(parents=True)
    (creds / 'bench' / 'app-store-connect.p8').write_text(P8)
    (creds / 'bench' / 'play-service-account.json').write_text(json.dumps(PLAY_KEY))
    (creds / 'bench.json').write_text(json.dumps({
        'ASC_KEY_ID': 'ABCDE12345', 'ASC_ISSUER_ID': '0a1b2c3d-0000-1111-2222-333344445555',
        'ASC_P8': 'bench/app-store-connect.p8', 'PLAY_SERVICE_ACCOUNT': 'bench/play-service-account.json'}))
    folder = home.path / 'games' / 'harbor'
    folder.mkdir(parents=True)
    (folder / 'tidewarden.config.json').write_text(json.dumps({
        'name': 'Harbor Lights', 'apple': {'bundleId': HARBOR, 'appId': '6450112233'}, 'play': {'packageName': HARBOR}}))
    import hashlib
    aid = hashlib.sha256(b'apple:bench').hexdigest()[:16]
    pid = hashlib.sha256(b'play:bench').hexdigest()[:16]
    home.app_data.mkdir(parents=True, exist_ok=True)
    (home.app_data / 'state.json').write_text(json.dumps({
        'version': 2,
        'projects': [{'id': FOLDER_ID, 'path': str(folder), 'name': 'Harbor Lights', 'playAccount': pid,
                      'appleAccount': aid, 'added': '2024-01-01T00:00:00Z'}],
        'accounts': [{'id': aid, 'label': 'Bench', 'kind': 'apple', 'created': '2024-01-01T00:00:00Z', 'studio': None, 'profile': 'bench'},
                     {'id': pid, 'label': 'Bench', 'kind': 'play', 'created': '2024-01-01T00:00:00Z', 'studio': None, 'profile': 'bench'}],
        'studios': [], 'settings': {}}))


def run(count: int, steps: int = 0) -> dict:
    home = Home()
    try:
        seed(home)
        s = Session(home, env={'TIDEWARDEN_STANDIN_REVIEWS': str(count)})
        try:
            deadline = time.monotonic() + 60
            while not s.execute(BOOTED):
                if time.monotonic() > deadline:
                    raise RuntimeError('the program did not start')
                time.sleep(0.05)
            # Read the reviews once so opening the tab draws the saved copy, not the sidecar's pace.
            s.invoke('sidecar_call', {'method': 'reviews.list', 'projectId': FOLDER_ID,
                                      'params': {'args': {'days': 30}}, 'job': None})
            heap0 = s.execute(HEAP)
            route = json.dumps({'screen': 'app', 'appId': FOLDER_ID, 'tab': 'reviews'})
            drawn = run_async(s, OPEN, route)
            shown = s.execute("return document.querySelector('[data-testid=rv-shown]').textContent;")
            time.sleep(1)  # let the read settle before memory is taken
            heap1 = s.execute(HEAP)
            pss = program_pss_mib(s.pid) if s.pid else None
            passes = [run_async(s, SCROLL, steps) for _ in range(PASSES)]
            longest = statistics.median(p[0] for p in passes)
            taken = passes[0][1]
            filt = run_async(s, FILTER)
            rows = s.execute("return document.querySelectorAll('.rv-entry').length;")
            return {'drawn': drawn, 'shown': shown, 'heap': (heap1 - heap0) / 2**20 if heap0 and heap1 else None,
                    'pss': pss, 'frame': longest, 'steps': taken, 'filter': filt, 'rows': rows}
        finally:
            s.close()
    finally:
        home.remove()


def main() -> None:
    big = run(10000)
    small = run(100, big['steps'])
    print('reviews tab: 10,000 reviews against 100 (one program each)')
    print(f"  shown: {big['shown']} / {small['shown']}; entries in the document: {big['rows']} / {small['rows']}"
          ' (only those near the viewport)')
    at_most('open to drawn list, 10,000 / 100 reviews', big['drawn'] / small['drawn'], 2.0,
            detail=f"{big['drawn']:.0f} / {small['drawn']:.0f} ms")
    if big['heap'] is not None and small['heap'] is not None:
        at_most('JS heap growth, 10,000 - 100 reviews', big['heap'] - small['heap'], 40, 'MiB')
    elif big['pss'] is not None and small['pss'] is not None:
        # WebKit gives the page no heap figure; the heap is part of the PSS, so the PSS
        # difference bounds the heap's from above.
        at_most('PSS (bounds the JS heap), 10,000 - 100 reviews', big['pss'] - small['pss'], 40, 'MiB',
                detail=f"{big['pss']:.0f} - {small['pss']:.0f} MiB")
    else:
        figure('memory growth, 10,000 - 100 reviews', 'n/a (no heap or PSS figure)', '<= 40 MiB', False)
    at_most('longest frame scrolling, 10,000 / 100 reviews', big['frame'] / small['frame'], 1.15,
            detail=f"{big['frame']:.0f} / {small['frame']:.0f} ms, {big['steps']} frames each")
    below('filter change to the new list, 10,000 reviews', big['filter'], 100, 'ms',
          detail=f"100 reviews: {small['filter']:.1f} ms")

if __name__ == '__main__':
    main()
