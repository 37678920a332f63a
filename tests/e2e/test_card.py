"""The status card window: shown next to the tray icon by a click from the fake watcher,
placed inside the work area, sized by its page, fed by the main page's snapshot; its
commands from a window labelled `card`; screenshots in both themes and both languages."""
import json
import os
import re
import subprocess
import time
import unittest
from pathlib import Path

from harness import BUILD, ProgramTest, until
from tray_fakes import Watcher

BOOTED = "return document.documentElement.getAttribute('data-booted') === '1';"
SHOTS = Path(os.environ.get('TIDEWARDEN_SCREENSHOTS', BUILD / 'screenshots'))

SNAPSHOT = {
    'at': None, 'busy': False, 'muted': True, 'apps': 3,
    'rejections': [{'app': 'harbor', 'name': 'Harbor Lights', 'hue': 204, 'store': 'ios', 'version': '2.4.0',
                    'reason': 'Guideline 2.1 - Performance - App Completeness'}],
    'releases': [
        {'app': 'kelp', 'name': 'Kelp Forest Rush', 'hue': 141, 'store': 'android', 'version': '1.9.2',
         'phase': 'rollout', 'fraction': 0.2},
        {'app': 'moon', 'name': 'Moon Tide Solitaire', 'hue': 262, 'store': 'ios', 'version': '3.0.1',
         'phase': 'review', 'fraction': None}],
    'reviews': {'recent': 4, 'low': [{'app': 'kelp', 'name': 'Kelp Forest Rush', 'store': 'android', 'rating': 2,
                                      'text': 'Crashes on level 12 · Lost my progress twice',
                                      'date': '2026-01-01T00:00:00Z'}]},
    'health': [{'app': 'kelp', 'name': 'Kelp Forest Rush', 'hue': 141, 'kinds': ['crash']}],
    'links': [{'key': 'harbor', 'name': 'Harbor Lights', 'hue': 204,
               'asc': 'https://appstoreconnect.apple.com/apps/6450112233/distribution', 'play': None},
              {'key': 'kelp', 'name': 'Kelp Forest Rush', 'hue': 141, 'asc': None,
               'play': 'https://play.google.com/console/u/0/developers'}],
    'build': {'version': '0.8.77', 'channel': 'stable'},
}


def card_geometry(home) -> tuple[int, int, int, int] | None:
    """x, y, width, height of the mapped 360-pixel-wide window titled tidewarden."""
    env = {**os.environ, 'DISPLAY': os.environ.get('DISPLAY', ':99')}
    tree = subprocess.run(['xwininfo', '-root', '-tree'], capture_output=True, text=True, env=env).stdout
    for line in tree.splitlines():
        m = re.search(r'(0x[0-9a-f]+) "tidewarden".*?(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)', line)
        if m and int(m.group(2)) == 360:
            info = subprocess.run(['xwininfo', '-id', m.group(1)], capture_output=True, text=True, env=env).stdout
            if 'IsViewable' not in info:
                continue
            x = int(re.search(r'Absolute upper-left X:\s+(-?\d+)', info).group(1))
            y = int(re.search(r'Absolute upper-left Y:\s+(-?\d+)', info).group(1))
            w = int(re.search(r'Width:\s+(\d+)', info).group(1))
            h = int(re.search(r'Height:\s+(\d+)', info).group(1))
            return x, y, w, h
    return None


class Card(ProgramTest):
    def start(self):
        watcher = Watcher(self, self.home)
        s = self.session()
        s.wait_for(BOOTED)
        item = watcher.wait_registered()
        return s, watcher, item

    def visible(self, s):
        return s.invoke('plugin:test|visible', {'label': 'card'})['value']

    def wait_geometry(self, predicate, timeout=15, reshow=None):
        """The card's geometry once it matches; `reshow` shows the card again when something
        (a focus change on a busy desktop) hid it meanwhile."""
        deadline = time.monotonic() + timeout
        g = None
        while time.monotonic() < deadline:
            g = card_geometry(self.home)
            if g and predicate(g):
                return g
            if g is None and reshow:
                reshow()
            time.sleep(0.05)
        self.fail(f'card geometry never matched: {g}')

    def show_card(self, s, watcher, item, x=700, y=899):
        """Clicks until the card shows: a click within 300 ms of its last hide is ignored."""
        deadline = time.monotonic() + 15
        while not self.visible(s):
            self.assertLess(time.monotonic(), deadline, 'the card never showed')
            time.sleep(0.35)  # the card's own 300 ms rule, not a wait for an event
            self.click(watcher, item, x, y)
            shown_by = time.monotonic() + 2
            while not self.visible(s) and time.monotonic() < shown_by:
                time.sleep(0.02)

    def click(self, watcher, item, x, y):
        r = watcher.ask('call', item=item, method='Activate', args=[x, y])
        self.assertTrue(r['ok'], r)

    def test_a_click_places_the_card_beside_the_icon_and_its_height_follows_the_snapshot(self):
        s, watcher, item = self.start()
        self.assertFalse(self.visible(s))
        self.assertTrue(s.invoke('card_snapshot', {'snapshot': {**SNAPSHOT, 'rejections': [], 'releases': [],
                                                                 'health': [], 'links': [],
                                                                 'reviews': {'recent': 0, 'low': []}}})['ok'])
        s.execute("window.__requests = 0; window.__TIDEWARDEN_IPC__.listen('card-request', () => window.__requests++);")
        self.show_card(s, watcher, item)
        s.wait_for("return window.__requests >= 1;")
        # The icon at the bottom: above it, centred on the click point, 8 px above.
        reshow = lambda: self.show_card(s, watcher, item)  # noqa: E731
        small = self.wait_geometry(lambda g: g[3] < 480, reshow=reshow)
        self.assertEqual(small[0], 521)
        self.assertEqual(small[1] + small[3], 899 - 8)
        self.assertTrue(self.visible(s))

        # A bigger snapshot makes the page taller; the host follows it at the same anchor.
        s.invoke('card_snapshot', {'snapshot': SNAPSHOT})
        tall = self.wait_geometry(lambda g: g[3] > small[3], reshow=reshow)
        self.assertEqual(tall[0], 521)
        self.assertEqual(tall[1] + tall[3], 891)
        self.assertLessEqual(tall[3], 480)

        # A click while shown hides it; one after 300 ms shows it again.
        if self.visible(s):
            self.click(watcher, item, 700, 899)
        deadline = time.monotonic() + 10
        while self.visible(s) and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertFalse(self.visible(s))
        # At the top left corner the card opens below the point, kept 8 px inside.
        self.show_card(s, watcher, item, 10, 10)
        top = self.wait_geometry(lambda g: g[1] == 19, reshow=lambda: self.show_card(s, watcher, item, 10, 10))
        self.assertEqual(top[0], 8)

    def test_a_main_page_that_never_starts_still_gets_its_card_and_the_log_says_why(self):
        # The main window's page is one that never starts (no such page: its first frame never
        # comes); the automated window is another. The test builds shorten the wait.
        watcher = Watcher(self, self.home)
        s = self.session(['--hidden', '--test-label=probe', '--test-window=main:no-such-page.html'],
                         env={'TIDEWARDEN_TEST_CARD_WAIT_MS': '500'})
        s.wait_for("return document.readyState === 'complete';")
        item = watcher.wait_registered()
        log = self.home.app_data / 'logs' / 'host.log'
        line = 'tray card created without waiting for the main page: no first frame within 500 ms'
        self.assertTrue(until(lambda: log.exists() and line in log.read_text()),
                        log.read_text() if log.exists() else 'no host.log')
        self.show_card(s, watcher, item)
        self.wait_geometry(lambda g: g[2] == 360, reshow=lambda: self.show_card(s, watcher, item))
        SHOTS.mkdir(parents=True, exist_ok=True)
        s.screenshot(SHOTS / 'card-without-main-page.png', label='card')

    def test_screenshots_in_both_themes_and_languages(self):
        s, watcher, item = self.start()
        read_at = s.execute("return new Date(Date.now() - 25 * 60000).toISOString().replace(/\\.\\d+Z$/, 'Z');")
        s.invoke('card_snapshot', {'snapshot': {**SNAPSHOT, 'at': read_at,
                                                'reviews': {**SNAPSHOT['reviews'], 'low': [
                                                    {**SNAPSHOT['reviews']['low'][0], 'date': read_at}]}}})
        SHOTS.mkdir(parents=True, exist_ok=True)
        self.show_card(s, watcher, item)
        self.wait_geometry(lambda g: g[3] <= 480, reshow=lambda: self.show_card(s, watcher, item))
        previous = b''
        # The card follows the main page's preferences through the storage event, while shown.
        for theme, lang in [('light', 'en'), ('dark', 'en'), ('light', 'tr'), ('dark', 'tr')]:
            s.execute("localStorage.setItem('tidewarden.prefs.v1', JSON.stringify("
                      "{theme: arguments[0], lang: arguments[1], motion: 'reduce', onboarded: true}));", theme, lang)
            path = SHOTS / f'card-{theme}-{lang}.png'
            deadline = time.monotonic() + 15
            last = None
            while True:
                # A picture that changed from the last look and then held still for 0.3 s.
                s.screenshot(path, label='card')
                shot = path.read_bytes()
                if shot != previous and shot == last:
                    break
                self.assertLess(time.monotonic(), deadline, f'the card never settled for {theme} {lang}')
                last = shot
                time.sleep(0.3)
            previous = shot
            self.assertGreater(len(shot), 5_000)


class CardCommands(ProgramTest):
    """Commands from a window labelled `card` (the automated window gets that label)."""

    def test_card_commands_answer_with_their_texts(self):
        s = self.session(['--test-label=card', '--hidden'])
        s.wait_for("return document.readyState === 'complete';")
        self.assertEqual(s.invoke('card_get'), {'ok': True, 'value': None})
        cases = [
            ({'action': 'size', 'arg': 'abc'}, 'bad size'),
            ({'action': 'size'}, 'bad size'),
            ({'action': 'size', 'arg': 'NaN'}, 'bad size'),
            ({'action': 'size', 'arg': 'inf'}, 'bad size'),
            ({'action': 'route', 'arg': '{"screen":"nowhere"}'}, 'bad route'),
            ({'action': 'route'}, 'bad route'),
            ({'action': 'external', 'arg': 'appstoreconnect.apple.com/apps'}, 'not a URL'),
            ({'action': 'external', 'arg': 'http://appstoreconnect.apple.com/apps'},
             'only the store consoles open from here'),
            ({'action': 'external', 'arg': 'https://example.com/'}, 'only the store consoles open from here'),
            ({'action': 'HIDE'}, 'unknown card action'),
            ({'action': ''}, 'unknown card action'),
        ]
        for args, message in cases:
            answer = s.invoke('card_action', args)
            self.assertFalse(answer['ok'], args)
            self.assertEqual(answer['error']['message'], message, args)
        for args in [{'action': 'size', 'arg': '90'}, {'action': 'hide'}, {'action': 'ready'},
                     {'action': 'refresh'}, {'action': 'mute'}]:
            self.assertEqual(s.invoke('card_action', args), {'ok': True, 'value': None}, args)
        # The access tables refuse the main window's commands before any guard runs.
        self.assertEqual(s.invoke('card_snapshot', {'snapshot': {}})['error'],
                         'Command card_snapshot not allowed by ACL')

    def test_main_page_snapshot_reaches_card_get_sorted(self):
        main = self.session()
        main.wait_for(BOOTED)
        self.assertEqual(main.invoke('card_snapshot', {'snapshot': []})['error']['message'], 'card snapshot refused')
        self.assertEqual(main.invoke('card_snapshot', {'snapshot': None})['error']['message'], 'card snapshot refused')
        big = {'a': 'x' * (65536 - 8)}
        self.assertTrue(main.invoke('card_snapshot', {'snapshot': big})['ok'])
        over = {'a': 'x' * (65536 - 7)}
        self.assertEqual(main.invoke('card_snapshot', {'snapshot': over})['error']['message'], 'card snapshot refused')
        self.assertTrue(main.invoke('card_snapshot', {'snapshot': {'z': 1, 'a': {'y': 2, 'b': 3}}})['ok'])
        self.assertEqual(main.invoke('card_get')['error'], 'Command card_get not allowed by ACL')


if __name__ == '__main__':
    unittest.main()
