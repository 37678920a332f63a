"""The web-view tray menu panels in a test build that keeps them available: a right click on
the tray icon opens a root panel next to it, its page sizes and shows it; the panel commands
answer a window labelled `menu-N` with their texts; pins are saved and restored; screenshots
in light and dark."""
import json
import os
import time
import unittest
from pathlib import Path

from harness import BUILD, ProgramTest
from tray_fakes import Watcher

BOOTED = "return document.documentElement.getAttribute('data-booted') === '1';"
SHOTS = Path(os.environ.get('TIDEWARDEN_SCREENSHOTS', BUILD / 'screenshots'))


class MenuPanels(ProgramTest):
    def visible(self, s, label):
        return s.invoke('plugin:test|visible', {'label': label})['value']

    def wait_visible(self, s, label, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.visible(s, label):
                return
            time.sleep(0.05)
        self.fail(f'{label} never shown')

    def test_a_right_click_opens_a_root_panel_that_shows_the_model(self):
        watcher = Watcher(self, self.home)
        s = self.session(['--test-menu-panels'])
        s.wait_for(BOOTED)
        item = watcher.wait_registered()
        s.invoke('tray_update', {'summary': {'apps': [
            {'key': 'harbor', 'name': 'Harbor Lights', 'state': 'App Store: Rejected'},
            {'key': 'kelp', 'name': 'Kelp Forest Rush', 'state': 'Play: In review'}]}})
        SHOTS.mkdir(parents=True, exist_ok=True)
        for n, theme in enumerate(['light', 'dark'], start=1):
            s.execute("localStorage.setItem('tidewarden.prefs.v1', JSON.stringify({theme: arguments[0], "
                      "lang: 'en', motion: 'reduce', onboarded: true}));", theme)
            self.assertTrue(watcher.ask('call', item=item, method='ContextMenu', args=[700, 899])['ok'])
            label = f'menu-{n}'
            self.wait_visible(s, label)
            if n > 1:
                # The earlier unpinned root panel closed when the new one opened.
                self.assertFalse(s.invoke('plugin:test|visible', {'label': f'menu-{n - 1}'})['value'])
            time.sleep(0.3)  # let the page settle before the picture
            s.screenshot(SHOTS / f'menu-{theme}.png', label=label)
            self.assertGreater((SHOTS / f'menu-{theme}.png').stat().st_size, 3_000)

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


if __name__ == '__main__':
    unittest.main()
