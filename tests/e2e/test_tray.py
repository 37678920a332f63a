"""The tray icon against a fake status-notifier watcher on the test's private bus: it
registers, shows the start-up menu, follows tray_update, runs menu actions and quits."""
import time
import unittest

from harness import ProgramTest
from tray_fakes import Watcher, layout_tree

BOOTED = "return document.documentElement.getAttribute('data-booted') === '1';"

START_MENU = [
    ('Open tidewarden', True, 'standard'), ('Read the stores now', True, 'standard'), (None, True, 'separator'),
    ('Apps', True, 'standard'), (None, True, 'separator'), ('Mute notifications for 1 hour', True, 'standard'),
    ('Check for updates', True, 'standard'), ('Settings', True, 'standard'), (None, True, 'separator'),
    ('Quit tidewarden', True, 'standard'),
]


class Tray(ProgramTest):
    def start(self, args=None):
        s = self.session(args)
        s.wait_for(BOOTED)
        return s

    def root_items(self, watcher):
        layout = watcher.ask('layout')
        self.assertTrue(layout['ok'], layout)
        return layout_tree(layout['value'])['children']

    def test_registers_and_serves_the_start_up_model(self):
        watcher = Watcher(self, self.home)
        s = self.start()
        item = watcher.wait_registered()
        props = watcher.ask('props', item=item)['value']
        self.assertEqual(props['Id'], 'main')
        self.assertEqual(props['Status'], 'Active')
        self.assertFalse(props['ItemIsMenu'])
        self.assertNotIn('IconName', props)
        self.assertEqual(props['ToolTip'][2], 'tidewarden')
        w, h, pixels = props['IconPixmap'][0]
        self.assertEqual((w, h, len(pixels)), (32, 32, 32 * 32 * 4))
        items = self.root_items(watcher)
        self.assertEqual([(i['label'], i['enabled'], i['type']) for i in items], START_MENU)
        apps = items[3]['children']
        self.assertEqual([(a['label'], a['enabled']) for a in apps], [('No apps yet', False)])
        self.assertTrue(s.invoke('app_info')['ok'])

    def test_a_watcher_that_starts_later_gets_the_item(self):
        s = self.start()
        watcher = Watcher(self, self.home)
        self.assertTrue(watcher.wait_registered().startswith('org.kde.StatusNotifierItem-'))

    def test_tray_update_sets_tooltip_labels_and_badge_and_an_equal_summary_sends_nothing(self):
        watcher = Watcher(self, self.home)
        s = self.start()
        item = watcher.wait_registered()
        plain = watcher.ask('props', item=item)['value']['IconPixmap'][0][2]
        summary = {'tooltip': 'tidewarden · 1 needs you', 'attention': 1,
                   'apps': [{'key': 'space_game', 'name': 'Space Game', 'state': 'App Store: Rejected'}],
                   'labels': {'quit': 'Quit now'}}
        self.assertEqual(s.invoke('tray_update', {'summary': summary}), {'ok': True, 'value': None})
        props = watcher.ask('props', item=item)['value']
        self.assertEqual(props['ToolTip'][2], 'tidewarden · 1 needs you')
        badge = props['IconPixmap'][0][2]
        self.assertNotEqual(badge, plain)
        # Top right pixel area carries the red dot (ARGB, network order): pixel (22, 9).
        i = (9 * 32 + 22) * 4
        self.assertEqual(badge[i:i + 4], [255, 229, 57, 53])
        items = self.root_items(watcher)
        self.assertEqual(items[-1]['label'], 'Quit now')
        self.assertEqual([a['label'] for a in items[3]['children']], ['Space Game  ·  App Store: Rejected'])
        before = (watcher.signals('NewToolTip'), watcher.signals('NewIcon'), watcher.signals('LayoutUpdated'))
        self.assertEqual(s.invoke('tray_update', {'summary': summary}), {'ok': True, 'value': None})
        # The marker call is answered after anything the equal summary would have sent.
        s.invoke('tray_update', {'summary': {**summary, 'tooltip': 'marker'}})
        deadline = time.monotonic() + 10
        while watcher.signals('NewToolTip') == before[0] and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertEqual(watcher.signals('NewToolTip'), before[0] + 1)
        self.assertEqual(watcher.signals('NewIcon'), before[1] + 1)

        bad = s.invoke('tray_update', {'summary': {'attention': -1}})
        self.assertFalse(bad['ok'])
        self.assertTrue(bad['error'].startswith('invalid args `summary` for command `tray_update`: '), bad)
        self.assertEqual(watcher.ask('props', item=item)['value']['ToolTip'][2], 'marker')
        # Back to attention 0: the plain icon again.
        s.invoke('tray_update', {'summary': {}})
        self.assertEqual(watcher.ask('props', item=item)['value']['IconPixmap'][0][2], plain)

    def test_menu_events_emit_routes_and_actions_and_quit_exits(self):
        watcher = Watcher(self, self.home)
        s = self.start(['--hidden'])
        item = watcher.wait_registered()
        s.invoke('tray_update', {'summary': {'apps': [{'key': 'a"b:c', 'name': 'Q'}]}})
        s.execute("""
            window.__seen = [];
            for (const name of ['tray-route', 'tray-action'])
              window.__TIDEWARDEN_IPC__.listen(name, (e) => window.__seen.push([name, e.payload]));""")
        s.wait_for("return true;")
        items = self.root_items(watcher)
        ids = {i['label']: i['id'] for i in items}
        app_id = items[3]['children'][0]['id']
        for label in ['Read the stores now', 'Mute notifications for 1 hour', 'Check for updates', 'Settings']:
            self.assertTrue(watcher.ask('event', item=item, id=ids[label])['ok'])
        self.assertTrue(watcher.ask('event', item=item, id=app_id)['ok'])
        seen = s.wait_for("return window.__seen.length >= 5 && window.__seen;")
        self.assertEqual(seen, [
            ['tray-action', 'read'], ['tray-action', 'mute-toggle'],
            ['tray-route', '{"screen":"settings","section":"updates"}'], ['tray-route', '{"screen":"settings"}'],
            ['tray-route', '{"appId":"a\\"b:c","screen":"app","tab":"releases"}']])
        self.assertTrue(s.invoke('plugin:test|visible', {'label': 'main'})['value'])
        pid_before = watcher.ask('items')
        self.assertTrue(pid_before['items'])
        quit_answer = watcher.ask('event', item=item, id=ids['Quit tidewarden'])
        self.assertTrue(quit_answer['ok'], quit_answer)


if __name__ == '__main__':
    unittest.main()
