"""The tray icon against a fake status-notifier watcher on the test's private bus: it
registers, shows the start-up menu, follows tray_update, runs menu actions and quits; with the
demo games, the tray, the card and the notifications follow the stores."""
import json
import time
import unittest

from harness import WAIT_LIMIT, ProgramTest
import subprocess

from harness import PROGRAM
from test_data_layer import IDLE, READY, seed_games
from tray_fakes import Notifications, Watcher, layout_tree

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

    def page_published(self, watcher):
        """Waits for the page's own first tray summary, so a test's summary is not overtaken."""
        deadline = time.monotonic() + 15
        while watcher.signals('NewToolTip') < 1:
            self.assertLess(time.monotonic(), deadline, 'the page never published its summary')
            time.sleep(0.02)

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
        self.page_published(watcher)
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
        while (watcher.signals('NewToolTip') == before[0] or watcher.signals('NewIcon') == before[1]) and \
                time.monotonic() < deadline:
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

    def test_menu_events_emit_routes_and_actions(self):
        watcher = Watcher(self, self.home)
        s = self.start(['--hidden'])
        item = watcher.wait_registered()
        self.page_published(watcher)
        s.invoke('tray_update', {'summary': {'apps': [{'key': 'a"b:c', 'name': 'Q'}]}})
        s.execute("""
            window.__seen = [];
            for (const name of ['tray-route', 'tray-action'])
              window.__TIDEWARDEN_IPC__.listen(name, (e) => window.__seen.push([name, e.payload]));""")
        s.wait_for("return true;")

        def choose(label):
            # Ids are looked up afresh, and again when the menu was rebuilt in between (the
            # page publishes its own summary once it has started).
            for _ in range(5):
                items = self.root_items(watcher)
                ids = {i['label']: i['id'] for i in items}
                ids.update({c['label']: c['id'] for c in items[3]['children']})
                if label not in ids:
                    s.invoke('tray_update', {'summary': {'apps': [{'key': 'a"b:c', 'name': 'Q'}]}})
                    continue
                if watcher.ask('event', item=item, id=ids[label])['ok']:
                    return
            self.fail(f'could not choose {label}')

        for label in ['Read the stores now', 'Check for updates', 'Settings', 'Q']:
            choose(label)
        choose('Mute notifications for 1 hour')
        seen = s.wait_for("return window.__seen.length >= 5 && window.__seen;")
        self.assertEqual(seen, [
            ['tray-action', 'read'],
            ['tray-route', '{"screen":"settings","section":"updates"}'], ['tray-route', '{"screen":"settings"}'],
            ['tray-route', '{"appId":"a\\"b:c","screen":"app","tab":"releases"}'], ['tray-action', 'mute-toggle']])
        self.assertTrue(s.invoke('plugin:test|visible', {'label': 'main'})['value'])

    def test_muting_from_the_tray_mutes_the_page_and_the_tray_says_so(self):
        watcher = Watcher(self, self.home)
        s = self.start()
        item = watcher.wait_registered()
        ids = {i['label']: i['id'] for i in self.root_items(watcher)}
        self.assertTrue(watcher.ask('event', item=item, id=ids['Mute notifications for 1 hour'])['ok'])
        s.wait_for("return Number(localStorage.getItem('tidewarden.muteUntil')) > Date.now() + 3500000;")
        deadline = time.monotonic() + 10
        while watcher.ask('props', item=item)['value']['ToolTip'][2] != 'tidewarden · muted':
            self.assertLess(time.monotonic(), deadline, 'the tray never said muted')
            time.sleep(0.05)
        labels = [i['label'] for i in self.root_items(watcher)]
        self.assertIn('Unmute notifications', labels)
        ids = {i['label']: i['id'] for i in self.root_items(watcher)}
        self.assertTrue(watcher.ask('event', item=item, id=ids['Unmute notifications'])['ok'])
        s.wait_for("return localStorage.getItem('tidewarden.muteUntil') === '0';")

    def test_notify_reaches_the_server_and_its_target_comes_back_once_after_open(self):
        watcher = Watcher(self, self.home)
        server = Notifications(self, self.home, markup=True)
        s = self.start(['--hidden'])
        item = watcher.wait_registered()
        target = '{"screen":"app","appId":"kelp","tab":"releases"}'
        answer = s.invoke('notify', {'title': 'Kelp\tForest: ' + 'x' * 100, 'body': 'line one\nline <b>two</b> & more',
                                     'target': target})
        self.assertEqual(answer, {'ok': True, 'value': None})
        shown = server.shown()
        self.assertEqual(len(shown), 1)
        self.assertEqual(shown[0]['app'], 'tidewarden')
        self.assertEqual(shown[0]['replaces'], 0)
        self.assertEqual(shown[0]['actions'], [])
        self.assertEqual(shown[0]['timeout'], -1)
        self.assertEqual(shown[0]['title'], ('KelpForest: ' + 'x' * 100)[:80])
        # Line breaks dropped, markup characters escaped for a server that reads markup.
        self.assertEqual(shown[0]['body'], 'line oneline &lt;b&gt;two&lt;/b&gt; &amp; more')
        self.assertEqual(s.invoke('notify', {'title': 't', 'body': 'b', 'target': '{"screen":"nowhere"}'})['ok'], True)
        s.execute("window.__routes = []; window.__TIDEWARDEN_IPC__.listen('tray-route', (e) => window.__routes.push(e.payload));")
        s.wait_for("return true;")
        ids = {i['label']: i['id'] for i in self.root_items(watcher)}
        watcher.ask('event', item=item, id=ids['Open tidewarden'])
        s.wait_for("return window.__routes.length === 1;")
        watcher.ask('event', item=item, id=ids['Open tidewarden'])
        watcher.ask('event', item=item, id=ids['Settings'])
        routes = s.wait_for("return window.__routes.length === 2 && window.__routes;")
        self.assertEqual(routes, [target, '{"screen":"settings"}'])

    def test_without_a_notification_server_notify_fails_and_keeps_no_route(self):
        watcher = Watcher(self, self.home)
        s = self.start(['--hidden'])
        item = watcher.wait_registered()
        answer = s.invoke('notify', {'title': 't', 'body': 'b', 'target': '{"screen":"settings"}'})
        self.assertFalse(answer['ok'])
        self.assertIn('org.freedesktop.Notifications', answer['error']['message'])
        self.assertEqual(answer['error']['code'], -1)
        s.execute("window.__routes = []; window.__TIDEWARDEN_IPC__.listen('tray-route', (e) => window.__routes.push(e.payload));")
        ids = {i['label']: i['id'] for i in self.root_items(watcher)}
        watcher.ask('event', item=item, id=ids['Open tidewarden'])
        s.wait_for("return document.visibilityState === 'visible' || true;")
        self.assertTrue(s.invoke('plugin:test|visible', {'label': 'main'})['value'])
        # The marker route arrives; nothing came before it.
        watcher.ask('event', item=item, id=ids['Settings'])
        self.assertEqual(s.wait_for("return window.__routes.length >= 1 && window.__routes;"), ['{"screen":"settings"}'])

    def test_quit_from_the_tray_exits_with_code_0_while_hidden(self):
        watcher = Watcher(self, self.home)
        program = subprocess.Popen([str(PROGRAM), '--hidden'], env=self.home.env(), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: program.poll() is None and program.kill())
        item = watcher.wait_registered()
        # Looked up again should the page's first summary have rebuilt the menu in between.
        for _ in range(5):
            ids = {i['label']: i['id'] for i in self.root_items(watcher)}
            if watcher.ask('event', item=item, id=ids['Quit tidewarden'])['ok']:
                break
        self.assertEqual(program.wait(60), 0)

    def test_without_a_session_bus_there_is_no_tray_and_the_program_runs(self):
        s = self.session(env={'DBUS_SESSION_BUS_ADDRESS': 'unix:path=' + str(self.home.path / 'no-bus')})
        s.wait_for(BOOTED)
        self.assertEqual(s.invoke('tray_update', {'summary': {'tooltip': 'x'}}), {'ok': True, 'value': None})
        host = (self.home.app_data / 'logs' / 'host.log').read_text()
        self.assertRegex(host, r'warn  \[host\] tray icon not available: ')
        self.assertFalse(s.invoke('notify', {'title': 't', 'body': 'b'})['ok'])


class TrayWithTheDemoGames(ProgramTest):
    """Three demo games read from the stand-in; its phase-change control moves Harbor Lights'
    App Store 2.5.0 from review to approved after the first live read, so the first live read
    of the page that sees it tells it once, however many reads the start makes."""

    OTHERS = ['Kelp Forest Rush  ·  App Store: Rejected · Play: Halted',
              'Moon Tide Solitaire  ·  App Store: Rollout · Play: Live']
    BEFORE = ('Harbor Lights  ·  App Store: In review · Play: Rollout', 'tidewarden · 1 in review · 1 needs you')
    AFTER = ('Harbor Lights  ·  App Store: Approved · Play: Rollout', 'tidewarden · 1 needs you')

    def tray(self, watcher, item, wanted):
        """The tray's tooltip and app labels once `wanted` holds for them."""
        deadline = time.monotonic() + 60
        while True:
            layout = watcher.ask('layout')
            apps = layout['ok'] and [a['label'] for a in layout_tree(layout['value'])['children'][3]['children']]
            tip = watcher.ask('props', item=item)['value']['ToolTip'][2]
            if apps and wanted(tip, apps):
                return tip, apps
            self.assertLess(time.monotonic(), deadline, f'the tray shows {tip!r} and {apps!r}')
            time.sleep(0.05)

    def release_notices(self, server):
        return [(n['app'], n['title'], n['body']) for n in server.shown() if 'low rating' not in n['title']]

    def test_tray_card_and_one_notification_follow_the_demo_games(self):
        seed_games(self.home)
        watcher = Watcher(self, self.home)
        server = Notifications(self, self.home)
        s = self.session(env={'TIDEWARDEN_STANDIN_FAULT': 'phase-change'})
        item = watcher.wait_registered()
        s.wait_for(READY, 60)
        s.wait_for("const d = window.__tidewardenData; return !!d.live;", 60)
        s.wait_for(IDLE, 120)

        # The tray: every game with its stores' most urgent phases, and the counts in the tooltip.
        tip, apps = self.tray(watcher, item, lambda tip, apps: apps[1:] == self.OTHERS and
                              (apps[0], tip) in (self.BEFORE, self.AFTER))
        # The card: the main page's snapshot holds the games' rows.
        card = s.wait_for("const c = window.__tidewardenCardSnapshot;"
                          "return c && c.apps === 3 && c.health.length > 0 && c;", 60)
        self.assertEqual([(r['name'], r['store'], r['version']) for r in card['rejections']],
                         [('Kelp Forest Rush', 'ios', '1.9.0')])
        harbor = 'review' if (apps[0], tip) == self.BEFORE else 'approved'
        self.assertEqual(sorted((r['name'], r['store'], r['phase']) for r in card['releases']), [
            ('Harbor Lights', 'android', 'rollout'), ('Harbor Lights', 'ios', harbor),
            ('Kelp Forest Rush', 'android', 'halted'), ('Moon Tide Solitaire', 'ios', 'rollout')])
        self.assertEqual([(h['name'], h['kinds']) for h in card['health']], [('Kelp Forest Rush', ['crash'])])

        # Reading again from the tray: the tray and the card follow the change, and it was told once.
        ids = {i['label']: i['id'] for i in self.root_items(watcher)}
        self.assertTrue(watcher.ask('event', item=item, id=ids['Read the stores now'])['ok'])
        self.tray(watcher, item, lambda tip, apps: apps == [self.AFTER[0], *self.OTHERS] and tip == self.AFTER[1])
        s.wait_for("const c = window.__tidewardenCardSnapshot;"
                   "return c.releases.some((r) => r.name === 'Harbor Lights' && r.phase === 'approved');", 60)
        told = [('tidewarden', 'Harbor Lights: approved', 'App Store 2.5.0 passed review and is ready for release.')]
        if harbor == 'review':
            # The start saw the release in review: the tray's read saw it change and told it.
            deadline = time.monotonic() + WAIT_LIMIT
            while not self.release_notices(server):
                self.assertLess(time.monotonic(), deadline, f'no notification came: {server.shown()!r}')
                time.sleep(0.05)
            s.wait_for(IDLE, 120)
            self.assertEqual(self.release_notices(server), told)
        else:
            # The start itself already read the change; whether a read of the start had the
            # earlier phase to compare with depends on timing. It is told at most once.
            s.wait_for(IDLE, 120)
            self.assertIn(self.release_notices(server), ([], told))
        if not server.shown():
            return

        # The last notification's app comes back as the route after "Open tidewarden" (the new
        # one-star review may be told as well, depending on when its first read ran).
        tab = 'reviews' if 'low rating' in server.shown()[-1]['title'] else 'releases'
        s.execute("window.__routes = []; window.__TIDEWARDEN_IPC__.listen('tray-route', (e) => window.__routes.push(e.payload));")
        ids = {i['label']: i['id'] for i in self.root_items(watcher)}
        self.assertTrue(watcher.ask('event', item=item, id=ids['Open tidewarden'])['ok'])
        routes = s.wait_for("return window.__routes.length === 1 && window.__routes;")
        self.assertEqual(json.loads(routes[0]), {'screen': 'app', 'appId': '00000000000000a0', 'tab': tab})

    def root_items(self, watcher):
        layout = watcher.ask('layout')
        self.assertTrue(layout['ok'], layout)
        return layout_tree(layout['value'])['children']

if __name__ == '__main__':
    unittest.main()
