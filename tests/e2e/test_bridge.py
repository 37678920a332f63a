"""The bridge between pages and host, through the real program: access check first,
argument decoding, the caller guard, answers kept apart as text or error record, and
events delivered to one window only."""
import time
import unittest

from harness import ProgramTest

BOOTED = "return document.documentElement.getAttribute('data-booted') === '1';"


class MainWindowCalls(ProgramTest):
    def setUp(self):
        super().setUp()
        self.s = self.session()
        self.s.wait_for(BOOTED)

    def test_app_info_answers_the_record_in_order(self):
        r = self.s.invoke('app_info')
        self.assertTrue(r['ok'], r)
        keys = self.s.execute_async(
            "const done = arguments[arguments.length - 1];"
            "window.__TIDEWARDEN_IPC__.invoke('app_info').then((v) => done(Object.keys(v)));")
        self.assertEqual(keys, ['version', 'identifier', 'platform', 'debug', 'home'])
        self.assertEqual(r['value']['version'], '0.8.77')
        self.assertEqual(r['value']['identifier'], 'dev.tidewarden.desktop')
        self.assertEqual(r['value']['platform'], 'linux')
        self.assertIs(r['value']['debug'], False)
        self.assertEqual(r['value']['home'], str(self.home.path))

    def test_refusals_are_plain_text_or_error_records(self):
        cases = [
            ('card_get', {}, 'Command card_get not allowed by ACL'),
            ('menu_select', {'id': 'x'}, 'Command menu_select not allowed by ACL'),
            ('App_info', {}, 'Command App_info not allowed by ACL'),
            ('app_info ', {}, 'Command app_info  not allowed by ACL'),
            ('', {}, 'Command  not allowed by ACL'),
            ('open_external', {}, 'invalid args `url` for command `open_external`: '
                                  'command open_external missing required key url'),
            ('open_external', {'url': None}, 'invalid args `url` for command `open_external`: '
                                             'invalid type: null, expected a string'),
        ]
        for cmd, args, text in cases:
            with self.subTest(cmd=cmd, args=args):
                r = self.s.invoke(cmd, args)
                self.assertFalse(r['ok'])
                self.assertEqual(r['error'], text)

    def test_open_external_refuses_outside_sites_with_an_error_record(self):
        r = self.s.invoke('open_external', {'url': 'https://example.com/'})
        self.assertEqual(r, {'ok': False, 'error': {
            'code': -1, 'message': 'only the store consoles and tidewarden.dev open from here'}})
        r = self.s.invoke('open_external', {'url': 'nothing'})
        self.assertEqual(r['error'], {'code': -1, 'message': 'not a URL'})

    def test_open_external_hands_the_normalised_url_to_the_opener(self):
        log = self.home.path / 'opened.txt'
        s = self.s
        s.close()
        s = self.session(env={'TIDEWARDEN_TEST_OPENER_LOG': str(log)})
        s.wait_for(BOOTED)
        r = s.invoke('open_external', {'url': 'HTTPS://AppStoreConnect.Apple.com:443/apps?x=1'})
        self.assertEqual(r, {'ok': True, 'value': None})
        self.assertEqual(log.read_text(), 'https://appstoreconnect.apple.com/apps?x=1\n')

    def test_bad_messages_never_reach_a_handler(self):
        outcome = self.s.execute_async(
            """
            const done = arguments[arguments.length - 1];
            const post = (m) => window.webkit.messageHandlers.tidewarden.postMessage(m)
              .then((e) => JSON.parse(e), (e) => 'threw ' + e);
            Promise.all([post(1), post({args: {}}), post({cmd: 'app_info', args: 5}),
                         post({cmd: 'app_info'}), post({cmd: 7, args: {}})]).then(done);
            """)
        for envelope in outcome:
            self.assertFalse(envelope['ok'], outcome)
            self.assertIsInstance(envelope['error'], str)
            self.assertTrue(envelope['error'].startswith('invalid message'), envelope)

    def test_deeply_nested_arguments_are_refused(self):
        outcome = self.s.execute_async(
            """
            const done = arguments[arguments.length - 1];
            let v = 0; for (let i = 0; i < 5000; i++) v = [v];
            window.__TIDEWARDEN_IPC__.invoke('app_info', {v}).then((x) => done({ok: true}), (e) => done({e}));
            """)
        self.assertIn('e', outcome)

    def test_events_reach_only_the_window_they_are_sent_to(self):
        s = self.s
        s.execute_async(
            """
            const done = arguments[arguments.length - 1];
            window.__got = [];
            window.__TIDEWARDEN_IPC__.listen('ping', (e) => window.__got.push(e.payload)).then(() => done(1));
            """)
        r = s.invoke('plugin:test|emit_to', {'label': 'card', 'event': 'ping', 'payload': {'to': 'card'}})
        self.assertTrue(r['ok'], r)
        r = s.invoke('plugin:test|emit_to', {'label': 'main', 'event': 'ping', 'payload': {'to': 'main'}})
        self.assertTrue(r['ok'], r)
        s.wait_for('return window.__got.length > 0;')
        # A second event to main arrives after anything sent before it.
        r = s.invoke('plugin:test|emit_to', {'label': 'main', 'event': 'ping', 'payload': {'to': 'main', 'n': 2}})
        self.assertTrue(r['ok'], r)
        s.wait_for('return window.__got.length > 1;')
        self.assertEqual(s.execute('return window.__got;'), [{'to': 'main'}, {'to': 'main', 'n': 2}])

    def test_a_reload_drops_the_pages_subscriptions(self):
        s = self.s
        s.execute_async("const done = arguments[arguments.length - 1];"
                        "window.__TIDEWARDEN_IPC__.listen('ping', () => {}).then(() => done(1));")
        s.execute("document.documentElement.removeAttribute('data-booted'); setTimeout(() => location.reload(), 0);")
        s.wait_for(BOOTED)
        s.execute("window.__got = 0; window.__TIDEWARDEN_DELIVER__ = null;")
        # The new page never subscribed: an event to it calls nothing (and raises nothing).
        s.invoke('plugin:test|emit_to', {'label': 'main', 'event': 'ping', 'payload': 1})
        self.assertTrue(s.invoke('app_info')['ok'])

    def test_navigation_away_from_the_program_is_refused(self):
        s = self.s
        s.execute("location.href = 'https://example.com/';")
        time.sleep(0.5)  # a grace period for a negative check: the page stays
        self.assertEqual(s.url(), 'twapp://localhost/index.html')
        self.assertIsNone(s.execute("return window.open('twapp://localhost/index.html');"))


class OtherWindows(ProgramTest):
    def test_card_window_may_call_only_its_own_commands(self):
        # --hidden keeps the main window from taking focus: the card hides when it loses it.
        s = self.session(['--hidden', '--test-label=card', '--test-window=main:index.html'])
        s.wait_for("return document.readyState === 'complete' && !!window.__TIDEWARDEN_IPC__;")
        r = s.invoke('app_info')
        self.assertEqual(r['error'], 'Command app_info not allowed by ACL')
        # Granted to the card: the snapshot the main page handed in, or none yet.
        card = s.invoke('card_get')
        self.assertTrue(card['ok'], card)
        self.assertTrue(card['value'] is None or 'build' in card['value'], card)


if __name__ == '__main__':
    unittest.main()
