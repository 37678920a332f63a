"""The Settings, Studios & accounts, Ignored and App folders screens in the real program against
the stand-in under a fresh HOME: cards, search and sections; saved settings, theme and language;
the data folder shown through a file manager on the test's bus; studios and a Play key through the
test dialogs; the ignore list; an app folder with its account, check, gallery and removal; and
screenshots of each screen, light and dark."""
import json
import os
import sys
import time
from pathlib import Path

from harness import BUILD, WAIT_LIMIT, ProgramTest, WebDriverError, until

SHOTS = Path(os.environ.get('TIDEWARDEN_SCREENSHOTS', BUILD / 'screenshots'))
BOOTED = "return document.documentElement.getAttribute('data-booted') === '1';"
PREFS = ("localStorage.setItem('tidewarden.prefs.v1', JSON.stringify(Object.assign("
         "JSON.parse(localStorage.getItem('tidewarden.prefs.v1') || '{}'), arguments[0])));")
HARBOR = 'com.tidewarden.demo.harborlights'
PLAY_KEY = {'type': 'service_account', 'client_email': 'svc@demo.iam.gserviceaccount.com',
            'private_key': '-----BEGIN PRIVATE KEY-----\nPLAYTHROWAWAYSCREENSKEY\n-----END PRIVATE KEY-----\n'}

# Page helpers: a button by its exact text (or label) inside a root, and typing into a field the
# way React hears it.
HELPERS = """
window.__btn = (text, root) => [...(root || document).querySelectorAll('button, [role=menuitem]')]
  .find((b) => b.textContent.trim() === text || b.getAttribute('aria-label') === text);
window.__type = (field, text) => {
  const proto = field instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, 'value').set.call(field, text);
  field.dispatchEvent(new Event(field instanceof HTMLSelectElement ? 'change' : 'input', {bubbles: true}));
};
"""
SHOWN = "[...document.querySelectorAll('.set-card')].filter((c) => !c.hidden).map((c) => c.id)"
CARDS = f"return {SHOWN};"
SETTINGS_CARDS = ['set-studios', 'set-pairing', 'set-refresh', 'set-cache', 'set-appearance', 'set-notifications',
                  'set-dependencies', 'set-cli', 'set-privacy', 'set-shortcuts', 'set-updates', 'set-reset']


def poll(read, test, timeout=WAIT_LIMIT):
    """The value `read` gives once `test` holds for it (the last one when time runs out)."""
    deadline = time.monotonic() + timeout
    while True:
        value = read()
        if test(value) or time.monotonic() > deadline:
            return value
        time.sleep(0.05)


class ScreensTest(ProgramTest):
    def setUp(self):
        super().setUp()
        self.answers = self.home.path / 'dialog-answers.txt'
        self.answers.write_text('')
        self.dialog_log = self.home.path / 'dialogs.jsonl'

    def start(self, args=None, prefs=None, first=None):
        s = self.session(args, env={'TIDEWARDEN_TEST_DIALOG_ANSWERS': str(self.answers),
                                    'TIDEWARDEN_TEST_DIALOG_LOG': str(self.dialog_log)})
        s.wait_for(BOOTED)
        if first:
            first(s)
        s.execute('window.__before = true;' + PREFS + 'location.reload();',
                  {'theme': 'light', 'lang': 'en', 'onboarded': True, **(prefs or {})})
        s.wait_for("return !window.__before && document.documentElement.getAttribute('data-booted') === '1';")
        s.execute(HELPERS)
        return s

    def go(self, s, route: str, root_class: str):
        # A page that has only just loaded may not listen yet: the link is sent again until the
        # screen shows (sending it twice lands on the same screen).
        deadline = time.monotonic() + WAIT_LIMIT
        while True:
            s.invoke('plugin:test|emit_to', {'label': 'main', 'event': 'deep-link', 'payload': route})
            try:
                if until(lambda: s.execute(f"return !!document.querySelector('.{root_class}');"), 3):
                    return
            except WebDriverError:
                pass  # the page is loading: ask again
            self.assertLess(time.monotonic(), deadline, f'{root_class} never shown')

    def click(self, s, text: str, within: str = 'document'):
        clicked = s.execute(f"const b = window.__btn(arguments[0], {within}); if (b) b.click(); return !!b;", text)
        self.assertTrue(clicked, text)

    def type(self, s, selector: str, text: str):
        s.execute("window.__type(document.querySelector(arguments[0]), arguments[1]);", selector, text)

    def state(self) -> dict:
        path = self.home.app_data / 'state.json'
        return json.loads(path.read_text()) if path.exists() else {}

    def workspace(self, s) -> dict:
        return s.invoke('workspace_get')['value']

    def toast_titles(self, s):
        return s.execute("return [...document.querySelectorAll('.toast')].map((t) => t.textContent);")

    def game(self, name='harbor') -> Path:
        folder = self.home.path / 'games' / name
        (folder / 'screenshots' / 'apple' / 'en-US' / '6.7').mkdir(parents=True)
        (folder / 'tidewarden.config.json').write_text(json.dumps({
            'name': 'Harbor Lights', 'apple': {'bundleId': HARBOR}, 'play': {'packageName': HARBOR}}))
        (folder / 'screenshots' / 'apple' / 'en-US' / '6.7' / '01.png').write_bytes(b'\x89PNG\r\n\x1a\n')
        return folder

    def play_key(self) -> Path:
        key = self.home.path / 'keys' / 'play.json'
        key.parent.mkdir(parents=True, exist_ok=True)
        key.write_text(json.dumps(PLAY_KEY))
        return key


class SettingsScreen(ScreensTest):
    def test_cards_search_section_saves_theme_language_and_data_folder(self):
        record = self.start_file_manager()

        def first(s):
            # The start link opens Settings (behind the guide of a first start).
            s.wait_for("return document.querySelectorAll('.set-card').length === 12;")
            self.assertEqual(s.execute(CARDS), SETTINGS_CARDS)
        s = self.start(['tidewarden://settings'], first=first)
        self.go(s, 'settings', 'scr-settings')

        # Typed again only if the field no longer holds the text, and said so on stderr: under
        # heavy load the field rarely (about 1 run in 20) loses the text typed right after the
        # screen first shows. Why is still open: no instrumented run caught it, and no read
        # redraws the field (settings.test.tsx checks field, text and caret across reads).
        s.execute("const f = document.querySelector('.set-nav input'); f.__typedHere = true;"
                  "window.__type(f, 'quiet hours');")
        try:
            s.wait_for("const f = document.querySelector('.set-nav input');"
                       "if (f && f.value !== 'quiet hours') {"
                       "  (window.__retyped = window.__retyped || []).push(f.__typedHere ? 'the same field, emptied' : 'a new field');"
                       "  window.__type(f, 'quiet hours'); }"
                       f"return {SHOWN}.join() === 'set-notifications';")
        except AssertionError:
            self.fail('the search did not apply: ' + repr(s.execute(
                "const f = document.querySelector('.set-nav input');"
                f"return {{value: f && f.value, retyped: window.__retyped || [], shown: {SHOWN},"
                " lang: document.documentElement.lang, screen: document.querySelector('#content')?.dataset.screen};")))
        retyped = s.execute("return window.__retyped || [];")
        if retyped:
            print(f'settings search: the text was lost and typed again ({", ".join(retyped)})', file=sys.stderr)
        self.type(s, '.set-nav input', 'zzz quiet')
        s.wait_for("return document.querySelector('.set-nav').textContent.includes('No setting matches');")
        self.assertEqual(s.execute(CARDS), [])
        s.execute("document.querySelector('.set-nav input').dispatchEvent("
                  "new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}));")
        s.wait_for("return [...document.querySelectorAll('.set-card')].every((c) => !c.hidden);")

        # Opening at a section brings its card to the top at once and marks it in the list.
        s.invoke('plugin:test|emit_to', {'label': 'main', 'event': 'deep-link', 'payload': 'settings:updates'})
        s.wait_for("return document.querySelector('.set-nav [aria-current]')?.textContent === 'Updates';")
        s.wait_for("const c = document.getElementById('content').getBoundingClientRect().top;"
                   "const t = document.getElementById('set-updates').getBoundingClientRect().top;"
                   "return Math.abs(t - c) < 4 || document.getElementById('content').scrollTop > 0 &&"
                   " Math.ceil(document.getElementById('content').scrollTop + document.getElementById('content')"
                   ".clientHeight) >= document.getElementById('content').scrollHeight - 2;")

        # A store-reads choice is saved alone; the hidden members stay.
        before = self.state().get('settings', {})
        self.click(s, '5 min')
        after = poll(lambda: self.state().get('settings', {}), lambda v: v.get('refresh', {}).get('everyMinutes') == 5)
        self.assertEqual(after['refresh']['everyMinutes'], 5)
        if before:
            expected = json.loads(json.dumps(before))
            expected['refresh']['everyMinutes'] = 5
            self.assertEqual(after, expected)
        self.assertIn('autoMinutes', after['refresh'])
        self.assertIn('onLaunch', after['refresh'])

        self.click(s, 'Show the data folder')
        poll(lambda: record.exists() and record.read_text().strip(), bool)
        calls = [json.loads(line) for line in record.read_text().splitlines()]
        self.assertEqual(calls[0]['method'], 'ShowItems')
        self.assertEqual(calls[0]['args'][0], [(self.home.app_data / 'state.json').as_uri()])

        self.click(s, 'Dark')
        s.wait_for("return document.documentElement.getAttribute('data-theme') === 'dark';")
        self.click(s, 'Türkçe')
        s.wait_for("return document.getElementById('content')?.dataset.screen === 'portfolio';")
        s.wait_for("return document.querySelector('.side-ws').textContent.includes('Ayarlar');")


    def test_a_switch_not_saved_stays_unsaved_through_a_later_save_and_a_restart(self):
        auto_read = "return document.getElementById('set-auto-read')?.checked;"
        s = self.start()
        made = s.invoke('studio_save', {'name': 'Acme', 'color': 'teal'})
        self.assertTrue(made['ok'], made)
        self.go(s, 'settings', 'scr-settings')
        self.assertIs(s.execute(auto_read), True)

        blocker = self.home.app_data / 'state.json.tmp'
        blocker.mkdir()  # a folder where the save writes: every save fails
        s.execute("document.getElementById('set-auto-read').click();")
        s.wait_for("return [...document.querySelectorAll('.toast')].some((t) => t.textContent.includes('Not saved'));")
        s.wait_for(auto_read)  # the switch is put back
        self.assertIs(self.workspace(s)['settings']['refresh']['autoRead'], True)

        # The next save, of something else, writes the workspace as the screen shows it.
        blocker.rmdir()
        renamed = s.invoke('studio_save', {'id': made['value']['id'], 'name': 'Acme Games', 'color': 'teal'})
        self.assertTrue(renamed['ok'], renamed)
        self.assertEqual([st['name'] for st in self.state()['studios']], ['Acme Games'])
        self.assertIs(self.state()['settings']['refresh']['autoRead'], True)

        s.close()
        s = self.start()
        self.go(s, 'settings', 'scr-settings')
        self.assertEqual(s.wait_for("const f = document.getElementById('set-auto-read');"
                                    "return f ? String(f.checked) : null;"), 'true')
        self.assertIs(self.state()['settings']['refresh']['autoRead'], True)


class AccountsScreen(ScreensTest):
    def test_studio_made_renamed_removed_and_a_play_key_through_the_dialog(self):
        s = self.start()
        self.go(s, 'accounts', 'scr-accounts')
        self.type(s, '.acct-add input[placeholder="Example Games"]', 'Reef Games')
        s.execute("[...document.querySelectorAll('.acct-add .swatch')].find((b) => b.title === 'Teal').click();")
        self.click(s, 'Add a studio', "document.querySelector('.acct-add')")
        s.wait_for("return [...document.querySelectorAll('.toast')].some((t) => t.textContent.includes("
                   "'Studio Reef Games added'));")
        studios = self.workspace(s)['studios']
        self.assertEqual([(x['name'], x['color']) for x in studios], [('Reef Games', 'teal')])
        card = f"document.getElementById('studio-{studios[0]['id']}')"
        s.wait_for(f"return !!{card};")

        self.click(s, 'Edit', card)
        s.execute(f"window.__type({card}.querySelector('form input'), 'Reef Two');")
        self.click(s, 'Save', card)
        s.wait_for(f"return {card}.querySelector('h2').textContent === 'Reef Two';")
        self.assertEqual(self.workspace(s)['studios'][0]['name'], 'Reef Two')

        # A cancelled picker keeps the field; a picked key saves the account.
        play_name = '.acct-add input[placeholder="Studio Play account"]'
        self.type(s, play_name, 'Reef Play')
        self.answer_dialogs('cancel')
        self.click(s, 'Choose the JSON key')
        s.wait_for("return window.__btn('Choose the JSON key').disabled === false;")
        self.assertEqual(s.execute(f"return document.querySelector('{play_name}').value;"), 'Reef Play')
        self.answer_dialogs(f'file:{self.play_key()}')
        self.click(s, 'Choose the JSON key')
        s.wait_for("return [...document.querySelectorAll('.toast')].some((t) => t.textContent.includes("
                   "'\"Reef Play\" saved'));")
        s.wait_for("return document.getElementById('studio-none')?.textContent.includes('Reef Play');")
        self.assertEqual(s.execute(f"return document.querySelector('{play_name}').value;"), '')

        self.click(s, 'More actions', card)
        s.wait_for("return !!window.__btn('Remove');")
        self.click(s, 'Remove')
        s.wait_for(f"return !{card};")
        self.assertEqual(self.workspace(s)['studios'], [])


class IgnoredScreen(ScreensTest):
    def test_an_ignored_account_is_listed_and_restored_and_the_link_opens_pairing(self):
        s = self.start()
        self.answer_dialogs(f'file:{self.play_key()}')
        account = s.invoke('account_add_play', {'label': 'Old Play', 'studio': None})['value']
        overrides = self.workspace(s)['overrides']
        overrides['ignored'] = [f"account:{account['id']}"]
        self.assertTrue(s.invoke('overrides_set', {'overrides': overrides})['ok'])
        s.execute("window.__before = true; location.reload();")
        s.wait_for("return !window.__before && document.documentElement.getAttribute('data-booted') === '1';")
        s.execute(HELPERS)
        self.go(s, 'ignored', 'scr-ignored')
        s.wait_for("return document.querySelector('.scr-ignored').textContent.includes('Old Play');")
        self.click(s, 'Restore', "document.querySelector('.ign-row')")
        s.wait_for("return document.querySelector('.scr-ignored').textContent.includes('Nothing is ignored');")
        self.assertEqual(self.state()['overrides'].get('ignored', []), [])
        self.click(s, 'Settings > App pairing')
        s.wait_for("return document.querySelector('.set-nav [aria-current]')?.textContent === 'App pairing & ignore list';")


class FoldersScreen(ScreensTest):
    def test_a_folder_added_given_its_account_checked_gallery_written_and_removed(self):
        harbor = self.game()
        s = self.start()
        self.answer_dialogs(f'file:{self.play_key()}')
        account = s.invoke('account_add_play', {'label': 'Harbor Play', 'studio': None})['value']
        self.go(s, 'apps', 'scr-folders')
        self.answer_dialogs(f'file:{harbor}')
        self.click(s, 'Add app folder', "document.querySelector('.scr-folders .ds-ph')")
        s.wait_for("return !!document.querySelector('.folder-row') || !!document.querySelector('.scr-folders .notice');")
        self.assertIsNone(s.execute("return document.querySelector('.scr-folders .notice')?.textContent ?? null;"))
        self.assertEqual(s.execute("return document.querySelector('.folder-row .mono-id').textContent;"),
                         '~/games/harbor')
        project = s.invoke('projects_list')['value'][0]

        s.execute("window.__type(document.querySelector('.folder-row select'), arguments[0]);", account['id'])
        saved = poll(lambda: [p for p in self.state().get('projects', []) if p['id'] == project['id']],
                     lambda v: bool(v) and v[0].get('playAccount') == account['id'])
        self.assertEqual(saved[0]['playAccount'], account['id'])

        s.wait_for("return !window.__btn('Check', document.querySelector('.folder-row')).disabled;")
        self.click(s, 'Check', "document.querySelector('.folder-row')")
        try:
            s.wait_for("return /Done|Failed/.test(document.querySelector('.run-panel')?.querySelector('.ds-sec-sub')?.textContent);")
        except AssertionError:
            raise AssertionError(s.execute("return document.querySelector('.scr-folders').textContent;"))
        self.assertIn('Done', s.execute("return document.querySelector('.run-panel').textContent;"))
        self.assertIn('Config check · Harbor Lights', s.execute("return document.querySelector('.run-panel h2').textContent;"))
        self.assertIn('~/games/harbor', s.execute("return document.querySelector('.run-panel pre').textContent;"))

        page = harbor / 'screenshots' / 'index.html'
        self.answer_dialogs('cancel')
        self.click(s, 'Gallery', "document.querySelector('.folder-row')")
        s.wait_for("return document.querySelector('.run-panel')?.textContent.includes("
                   "'Cancelled in the dialog: nothing was written');")
        self.assertFalse(page.exists())
        self.answer_dialogs('ok')
        s.wait_for("return !window.__btn('Gallery').disabled;")
        self.click(s, 'Gallery', "document.querySelector('.folder-row')")
        s.wait_for("return document.querySelector('.run-panel')?.textContent.includes("
                   "'Applied after your confirmation');")
        self.assertTrue(page.exists())
        self.assertEqual(json.loads(self.dialog_log.read_text().splitlines()[-1])['title'],
                         'Apply: Screenshot gallery')

        self.click(s, 'Remove Harbor Lights from the list (the folder stays)')
        s.wait_for("return !document.querySelector('.folder-row');")
        self.assertEqual(s.invoke('projects_list')['value'], [])
        self.assertTrue(harbor.exists())


class Screenshots(ScreensTest):
    def test_each_screen_light_and_dark(self):
        SHOTS.mkdir(parents=True, exist_ok=True)
        harbor = self.game()
        for theme in ['light', 'dark']:
            with self.subTest(theme):
                s = self.start(prefs={'theme': theme})
                if theme == 'light':
                    self.answer_dialogs(f'file:{self.play_key()}')
                    s.invoke('studio_save', {'id': None, 'name': 'Reef Games', 'color': 'teal'})
                    studio = self.workspace(s)['studios'][0]['id']
                    s.invoke('account_add_play', {'label': 'Reef Play', 'studio': studio})
                    self.answer_dialogs(f'file:{self.play_key()}')
                    old = s.invoke('account_add_play', {'label': 'Old Play', 'studio': None})['value']
                    overrides = self.workspace(s)['overrides']
                    overrides['ignored'] = [f"account:{old['id']}"]
                    s.invoke('overrides_set', {'overrides': overrides})
                    self.answer_dialogs(f'file:{harbor}')
                    s.invoke('project_add')
                    s.execute("location.reload();")
                    s.wait_for(BOOTED)
                    s.execute(HELPERS)
                for route, root, name in [('settings', 'scr-settings', 'settings'), ('accounts', 'scr-accounts', 'accounts'),
                                          ('ignored', 'scr-ignored', 'ignored'), ('apps', 'scr-folders', 'folders')]:
                    self.go(s, route, root)
                    if name == 'folders':
                        s.wait_for("return !!document.querySelector('.folder-row');")
                    if name == 'accounts':
                        s.wait_for("return document.querySelectorAll('.studio-card').length >= 1;")
                    s.execute("document.getElementById('content').scrollTop = 0;")
                    s.screenshot(SHOTS / f'screen-{name}-{theme}.png')
                    if name == 'settings':
                        for section in ['notifications', 'privacy', 'updates']:
                            self.go(s, f'settings:{section}', 'scr-settings')
                            s.wait_for("return document.querySelector('.set-nav [aria-current]')?.textContent"
                                       " === arguments[0];", 15, {'notifications': 'Notifications', 'privacy': 'Privacy',
                                                                  'updates': 'Updates'}[section])
                            s.screenshot(SHOTS / f'screen-settings-{section}-{theme}.png')
                self.assertFalse(s.execute("return !!document.querySelector('body [style]');"), 'no inline styles')
                s.close()
        for shot in SHOTS.glob('screen-*.png'):
            self.assertGreater(shot.stat().st_size, 10_000, shot.name)


if __name__ == '__main__':
    import unittest
    unittest.main()
