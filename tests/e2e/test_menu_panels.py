"""The web-view tray menu panels in a test build that keeps them available: a right click on
the tray icon opens a root panel next to it, its page sizes and shows it; the panel commands
answer a window labelled `menu-N` with their texts; pins are saved and restored; screenshots
in light and dark."""
import json
import os
import signal
import subprocess
import time
import unittest
from pathlib import Path

from harness import BUILD, PROGRAM, WAIT_LIMIT, ProgramTest
from tray_fakes import Watcher

BOOTED = "return document.documentElement.getAttribute('data-booted') === '1';"
SHOTS = Path(os.environ.get('TIDEWARDEN_SCREENSHOTS', BUILD / 'screenshots'))


def alive(pid: int) -> bool:
    """Whether the process runs (a zombie waiting to be reaped does not)."""
    try:
        return Path(f'/proc/{pid}/stat').read_text().rsplit(')', 1)[1].split()[0] != 'Z'
    except (OSError, IndexError):
        return False


class MenuPanels(ProgramTest):
    def visible(self, s, label):
        return s.invoke('plugin:test|visible', {'label': label})['value']

    def wait_visible(self, s, label, timeout=WAIT_LIMIT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.visible(s, label):
                return
            time.sleep(0.05)
        self.fail(f'{label} never shown')

    def test_a_right_click_opens_a_root_panel_that_shows_the_model(self):
        watcher = Watcher(self, self.home)
        # A loaded machine may take seconds to draw the panel: no fallback to the native menu here.
        s = self.session(['--test-menu-panels'], env={'TIDEWARDEN_TEST_PANEL_WAIT_MS': '60000'})
        s.wait_for(BOOTED)
        item = watcher.wait_registered()
        s.invoke('tray_update', {'summary': {'apps': [
            {'key': 'harbor', 'name': 'Harbor Lights', 'state': 'App Store: Rejected'},
            {'key': 'kelp', 'name': 'Kelp Forest Rush', 'state': 'Play: In review'}]}})
        SHOTS.mkdir(parents=True, exist_ok=True)
        # The last picture is the Turkish panel, whose upper-case title keeps the product's name.
        for n, (theme, lang) in enumerate([('light', 'en'), ('dark', 'en'), ('light', 'tr')], start=1):
            s.execute("localStorage.setItem('tidewarden.prefs.v1', JSON.stringify({theme: arguments[0], "
                      "lang: arguments[1], motion: 'reduce', onboarded: true}));", theme, lang)
            self.assertTrue(watcher.ask('call', item=item, method='ContextMenu', args=[700, 899])['ok'])
            label = f'menu-{n}'
            self.wait_visible(s, label)
            if n > 1:
                # The earlier unpinned root panel closed when the new one opened.
                self.assertFalse(s.invoke('plugin:test|visible', {'label': f'menu-{n - 1}'})['value'])
            time.sleep(0.3)  # let the page settle before the picture
            shot = SHOTS / (f'menu-{theme}.png' if lang == 'en' else f'menu-{lang}.png')
            s.screenshot(shot, label=label)
            self.assertGreater(shot.stat().st_size, 3_000)

    def test_panel_commands_from_a_menu_window(self):
        s = self.session(['--test-label=menu-7', '--hidden'])
        s.wait_for("return document.readyState === 'complete';")
        # No record for this window: null state, quiet no-ops, and the selection rule.
        self.assertEqual(s.invoke('menu_state'), {'ok': True, 'value': None})
        for cmd, args in [('menu_ready', {'width': 200, 'height': 100}), ('menu_close_subs', {}),
                          ('menu_close', {'refocusParent': True}), ('menu_dismiss', {}),
                          ('menu_open_sub', {'key': 'apps', 'top': 10, 'focus': False})]:
            self.assertEqual(s.invoke(cmd, args), {'ok': True, 'value': None}, cmd)
        for bad in ['tray-none', 'tray-app:', 'nothing', 'tray-app:' + 'x' * 300]:
            answer = s.invoke('menu_select', {'id': bad})
            self.assertEqual(answer['error']['message'], 'unknown menu item', bad)
        self.assertFalse(s.invoke('menu_ready', {'width': 'wide', 'height': 1})['ok'])
        self.assertEqual(s.invoke('card_get')['error'], 'Command card_get not allowed by ACL')


class PanelLife(ProgramTest):
    """The automated window takes the label the first right click gives its panel, so the test
    speaks for that panel's page."""

    def start(self, env=None):
        watcher = Watcher(self, self.home)
        s = self.session(['--test-label=menu-1', '--test-menu-panels', '--hidden'], env=env)
        s.wait_for("return document.readyState === 'complete';")
        return s, watcher, watcher.wait_registered()

    def host_log(self):
        return (self.home.app_data / 'logs' / 'host.log').read_text()

    def test_a_root_panel_that_never_reports_ready_falls_back_to_the_native_menu(self):
        watcher = Watcher(self, self.home)
        program = subprocess.Popen(
            [str(PROGRAM), '--hidden', '--test-window=menu-1:index.html', '--test-menu-panels'],
            env=self.home.env({'TIDEWARDEN_TEST_PANEL_WAIT_MS': '300'}),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: program.poll() is None and (program.terminate(), program.wait(10)))
        item = watcher.wait_registered()
        self.assertTrue(watcher.ask('call', item=item, method='ContextMenu', args=[700, 899])['ok'])
        log = self.home.app_data / 'logs' / 'host.log'
        deadline = time.monotonic() + 15
        while 'tray menu panels unavailable: the native menu is used' not in log.read_text():
            self.assertLess(time.monotonic(), deadline, log.read_text())
            time.sleep(0.05)
        text = log.read_text()
        self.assertIn('warn  [host] tray menu panel never reported ready', text)
        # From now on a right click opens nothing; the warning stays single.
        self.assertTrue(watcher.ask('call', item=item, method='ContextMenu', args=[700, 899])['ok'])
        self.assertTrue(watcher.ask('props', item=item)['ok'])
        self.assertEqual(log.read_text().count('tray menu panels unavailable'), 1)

    def test_pinning_saves_the_panel_and_a_restart_restores_it(self):
        s, watcher, item = self.start({'TIDEWARDEN_TEST_PANEL_WAIT_MS': '60000'})
        self.assertTrue(watcher.ask('call', item=item, method='ContextMenu', args=[700, 899])['ok'])
        state = s.wait_for("return window.__TIDEWARDEN_IPC__.invoke('menu_state').then((v) => v, () => null);")
        self.assertEqual([state['label'], state['path'], state['pinned'], state['hasParent']], ['menu-1', [], False, False])
        self.assertEqual(state['nodes'][0], {'kind': 'item', 'id': 'tray-open', 'label': 'Open tidewarden', 'enabled': True})
        self.assertEqual(s.invoke('menu_ready', {'width': 250, 'height': 300}), {'ok': True, 'value': None})
        self.assertTrue(s.invoke('plugin:test|visible', {'label': 'menu-1'})['value'])
        s.execute("window.__panel = []; window.__TIDEWARDEN_IPC__.listen('menu-panel', (e) => window.__panel.push(e.payload));")
        s.wait_for("return true;")
        self.assertEqual(s.invoke('menu_pin', {'pinned': True}), {'ok': True, 'value': None})
        self.assertEqual(s.wait_for("return window.__panel.length && window.__panel;"), ['pinned'])
        saved = json.loads((self.home.app_data / 'state.json').read_text())
        self.assertEqual(len(saved['menuPins']), 1)
        self.assertEqual(saved['menuPins'][0]['path'], [])
        pin = saved['menuPins'][0]
        # The test's window is the main window's size: kept 8 px inside the 1400 x 900 screen.
        self.assertTrue(8 <= pin['x'] <= 1400 - 8 and 8 <= pin['y'] <= 900 - 8, pin)
        # Selecting from a pinned panel closes nothing and runs the item.
        self.assertEqual(s.invoke('menu_select', {'id': 'tray-open'}), {'ok': True, 'value': None})
        self.assertTrue(s.invoke('plugin:test|visible', {'label': 'menu-1'})['value'])
        first = int((self.home.app_data / 'logs' / 'start.log').read_text().splitlines()[-1].rsplit('pid=', 1)[1])
        s.close()
        # The restart must not find the first program still running (it would hand over to it).
        deadline = time.monotonic() + 20
        while alive(first) and time.monotonic() < deadline:
            time.sleep(0.05)
        if alive(first):
            os.kill(first, signal.SIGTERM)
            while alive(first):
                time.sleep(0.05)

        # A restart restores the pinned panel (it takes the first label again).
        s = self.session(['--test-label=menu-1', '--test-menu-panels', '--hidden'],
                         env={'TIDEWARDEN_TEST_PANEL_WAIT_MS': '60000'})
        state = s.wait_for("return window.__TIDEWARDEN_IPC__.invoke('menu_state').then((v) => v, () => null);")
        self.assertEqual([state['label'], state['path'], state['pinned']], ['menu-1', [], True])
        # Unpinning keeps it open and saves the now empty list of pins.
        self.assertEqual(s.invoke('menu_pin', {'pinned': False}), {'ok': True, 'value': None})
        saved = json.loads((self.home.app_data / 'state.json').read_text())
        self.assertNotIn('menuPins', saved)


if __name__ == '__main__':
    unittest.main()
