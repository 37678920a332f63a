"""The workspace commands through the real program: settings with their exact refusals,
studios with a logo picked in the (scripted) file dialog, the reset of the saved state after a
(scripted) confirmation, and showing state.json in a file manager on the test's session bus."""
import base64
import json
import subprocess
from pathlib import Path

from harness import ROOT, SYSTEM_PYTHON, ProgramTest, ordinary_user_only, until

BOOTED = "return document.documentElement.getAttribute('data-booted') === '1';"
PRESS_BUTTON = ROOT / 'tests' / 'e2e' / 'fakes' / 'press_button.py'

DEFAULT_SETTINGS = {
    'refresh': {'autoMinutes': 0, 'onLaunch': False, 'parallel': 4, 'icons': True, 'autoRead': True,
                'everyMinutes': 15},
    'cache': {'keepDays': 30},
    'notify': {'reviewState': True, 'rejected': True, 'approved': True, 'live': True, 'lowReviews': True,
               'crash': True, 'quietHours': {'enabled': False, 'from': '23:00', 'to': '08:00'}},
    'channel': 'stable',
}
EMPTY_OVERRIDES = {'pairs': [], 'unpairs': [], 'links': [], 'appStudio': [], 'ignored': []}

RESET_MESSAGE = (
    "tidewarden forgets its studios, pairing and settings, and starts again from the machine's "
    "accounts and app folders.\n\n"
    "Nothing is deleted: the saved state is kept as a backup file in the app data folder, store keys "
    "stay in ~/.tidewarden/credentials, and your app folders are not touched.")

PNG = b'\x89PNG\r\n\x1a\n' + b'\x00' * 24


def error(message: str) -> dict:
    return {'ok': False, 'error': {'code': -1, 'message': message}}


def with_defaults(**sections) -> dict:
    merged = json.loads(json.dumps(DEFAULT_SETTINGS))
    for name, value in sections.items():
        if isinstance(value, dict):
            merged[name].update(value)
        else:
            merged[name] = value
    return merged


class WorkspaceCommandTest(ProgramTest):
    def setUp(self):
        super().setUp()
        self.answers = self.home.path / 'dialog-answers.txt'
        self.dialog_log = self.home.path / 'dialogs.jsonl'
        self.opener_log = self.home.path / 'opened.txt'
        self.answers.write_text('')
        self.state_file = self.home.app_data / 'state.json'

    def start(self):
        s = self.session(env={
            'TIDEWARDEN_TEST_DIALOG_ANSWERS': str(self.answers),
            'TIDEWARDEN_TEST_DIALOG_LOG': str(self.dialog_log),
            'TIDEWARDEN_TEST_OPENER_LOG': str(self.opener_log),
        })
        s.wait_for(BOOTED)
        return s

    def state(self) -> dict:
        return json.loads(self.state_file.read_text())

    def host_log(self) -> str:
        path = self.home.app_data / 'logs' / 'host.log'
        return path.read_text() if path.exists() else ''


class Settings(WorkspaceCommandTest):
    def test_refused_values_name_their_field_and_leave_state_json_alone(self):
        s = self.start()
        stored = s.invoke('settings_set', {'settings': {'channel': 'dev', 'refresh': {'parallel': 6}}})
        expected = with_defaults(channel='dev', refresh={'parallel': 6})
        self.assertEqual(stored, {'ok': True, 'value': expected})
        before = self.state_file.read_bytes()
        self.assertEqual(self.state()['settings'], expected)

        cases = [
            ({'refresh': {'autoMinutes': 45}}, 'refresh: 0 (off), 15, 30, 60, 180 or 720 minutes'),
            ({'refresh': {'everyMinutes': 10}},
             'background reading: 0 (only on start), 5, 15, 30 or 60 minutes'),
            ({'refresh': {'parallel': 9}}, 'parallel reads: 1 to 8'),
            ({'refresh': {'parallel': 0}}, 'parallel reads: 1 to 8'),
            ({'cache': {'keepDays': 14}}, 'keep saved reads: 0 (always), 7, 30, 90 or 365 days'),
            ({'notify': {'quietHours': {'enabled': False, 'from': '24:00', 'to': '08:00'}}},
             'quiet hours: times as HH:MM (00:00 to 23:59)'),
            ({'notify': {'quietHours': {'to': '8:00'}}}, 'quiet hours: times as HH:MM (00:00 to 23:59)'),
            ({'channel': 'Stable'}, 'channel: stable or dev'),
            ({'refresh': {'parallel': 0}, 'channel': 'x'}, 'parallel reads: 1 to 8'),
        ]
        for settings, message in cases:
            with self.subTest(settings=settings):
                self.assertEqual(s.invoke('settings_set', {'settings': settings}), error(message))
                self.assertEqual(self.state_file.read_bytes(), before)

        undecodable = [
            ({}, 'invalid args `settings` for command `settings_set`: '
                 'command settings_set missing required key settings'),
            ({'settings': {'refresh': {'parallel': 256}}},
             'invalid args `settings` for command `settings_set`: invalid value: integer `256`, expected u8'),
            ({'settings': {'cache': {'keepDays': -1}}},
             'invalid args `settings` for command `settings_set`: invalid value: integer `-1`, expected u32'),
        ]
        for args, text in undecodable:
            with self.subTest(args=args):
                self.assertEqual(s.invoke('settings_set', args), {'ok': False, 'error': text})
                self.assertEqual(self.state_file.read_bytes(), before)

        got = s.invoke('workspace_get')
        self.assertEqual(got, {'ok': True, 'value': {'studios': [], 'overrides': EMPTY_OVERRIDES,
                                                     'settings': expected}})

    @ordinary_user_only
    def test_a_save_into_a_read_only_data_folder_fails_with_the_system_text_and_keeps_the_file(self):
        s = self.start()
        self.assertTrue(s.invoke('settings_set', {'settings': {'channel': 'dev'}})['ok'])
        before = self.state_file.read_bytes()
        data = self.home.app_data
        names = sorted(p.name for p in data.iterdir())
        data.chmod(0o500)
        self.addCleanup(data.chmod, 0o700)
        self.assertEqual(s.invoke('settings_set', {'settings': {'channel': 'stable'}}), error('Permission denied'))
        self.assertEqual(s.invoke('overrides_set', {'overrides': EMPTY_OVERRIDES}), error('Permission denied'))
        self.assertEqual(self.state_file.read_bytes(), before)
        self.assertEqual(sorted(p.name for p in data.iterdir()), names)

    def test_accepted_settings_are_read_back_in_their_declared_order(self):
        s = self.start()
        fresh = s.invoke('workspace_get')['value']
        self.assertEqual(fresh, {'studios': [], 'overrides': EMPTY_OVERRIDES, 'settings': DEFAULT_SETTINGS})

        settings = {'channel': 'beta', 'extra': 1,
                    'notify': {'quietHours': {'to': '07:30', 'enabled': True, 'from': '22:00'}},
                    'refresh': {'everyMinutes': 0, 'autoMinutes': 720, 'parallel': 7}}
        stored = s.invoke('settings_set', {'settings': settings})
        self.assertTrue(stored['ok'], stored)
        keys = s.execute_async(
            "const done = arguments[arguments.length - 1];"
            "window.__TIDEWARDEN_IPC__.invoke('workspace_get').then((v) => done("
            "  [Object.keys(v), Object.keys(v.settings), Object.keys(v.settings.refresh)]));")
        self.assertEqual(keys, [['studios', 'overrides', 'settings'], ['refresh', 'cache', 'notify', 'channel'],
                                ['autoMinutes', 'onLaunch', 'parallel', 'icons', 'autoRead', 'everyMinutes']])
        read_back = s.invoke('workspace_get')['value']['settings']
        self.assertEqual(read_back, stored['value'])
        self.assertEqual(read_back['refresh'], {'autoMinutes': 720, 'onLaunch': False, 'parallel': 7,
                                                'icons': True, 'autoRead': True, 'everyMinutes': 0})
        self.assertEqual(read_back['notify']['quietHours'], {'enabled': True, 'from': '22:00', 'to': '07:30'})
        self.assertEqual(self.state()['settings'], read_back)


class Studios(WorkspaceCommandTest):
    def test_a_studio_is_made_renamed_given_a_logo_and_removed(self):
        s = self.start()
        made = s.invoke('studio_save', {'id': None, 'name': '  Acme  ', 'color': 'rose'})
        self.assertTrue(made['ok'], made)
        studio = made['value']
        # Member order as the page sees it (the driver's own transport does not keep it).
        keys = s.execute_async(
            "const done = arguments[arguments.length - 1];"
            "window.__TIDEWARDEN_IPC__.invoke('workspace_get').then((v) => done(Object.keys(v.studios[0])));")
        self.assertEqual(keys, ['id', 'name', 'color', 'logo', 'created'])
        self.assertEqual((studio['name'], studio['color'], studio['logo']), ('Acme', 'rose', None))
        self.assertEqual(self.state()['studios'], [studio])

        self.assertEqual(s.invoke('studio_save', {'name': 'Acme', 'color': 'Indigo'}),
                         error('colour: one of indigo, violet, rose, amber, emerald, teal, sky, slate'))
        self.assertEqual(s.invoke('studio_save', {'id': 'ffffffffffffffff', 'name': 'X', 'color': 'sky'}),
                         error('unknown studio'))

        renamed = s.invoke('studio_save', {'id': studio['id'], 'name': 'Acme Games', 'color': 'sky'})
        self.assertEqual(renamed, {'ok': True, 'value': dict(studio, name='Acme Games', color='sky')})

        # A PNG is a PNG whatever its name says.
        picked = self.home.path / 'logo.jpg'
        picked.write_bytes(PNG)
        self.answer_dialogs(f'file:{picked}')
        with_logo = s.invoke('studio_logo', {'id': studio['id'], 'clear': False})
        logo = 'data:image/png;base64,' + base64.b64encode(PNG).decode()
        self.assertEqual(with_logo, {'ok': True, 'value': dict(renamed['value'], logo=logo)})
        self.assertEqual(self.state()['studios'][0]['logo'], logo)
        self.assertEqual(self.dialogs(), [{
            'dialog': 'open-file', 'parent': 'main', 'title': 'Studio logo (PNG, JPEG or WebP)',
            'filters': [{'name': 'Image', 'extensions': ['png', 'jpg', 'jpeg', 'webp']}]}])

        before = self.state_file.read_bytes()
        text = self.home.path / 'notes.png'
        text.write_text('not an image')
        big = self.home.path / 'big.png'
        big.write_bytes(PNG + b'\x00' * (262145 - len(PNG)))
        for answer, outcome in [('cancel', {'ok': True, 'value': None}),
                                (f'file:{text}', error('logo: a PNG, JPEG or WebP image')),
                                (f'file:{big}', error('logo: at most 256 KB'))]:
            with self.subTest(answer=answer):
                self.answer_dialogs(answer)
                self.assertEqual(s.invoke('studio_logo', {'id': studio['id'], 'clear': False}), outcome)
                self.assertEqual(self.state_file.read_bytes(), before)

        cleared = s.invoke('studio_logo', {'id': studio['id'], 'clear': True})
        self.assertEqual(cleared, {'ok': True, 'value': dict(renamed['value'], logo=None)})
        self.assertEqual(len(self.dialogs()), 4, 'clearing shows no dialog')

        self.assertEqual(s.invoke('studio_remove', {'id': studio['id']}), {'ok': True, 'value': None})
        self.assertEqual(s.invoke('workspace_get')['value']['studios'], [])
        self.assertEqual(self.state()['studios'], [])
        self.assertEqual(s.invoke('studio_logo', {'id': studio['id'], 'clear': True}), error('unknown studio'))


class StateReset(WorkspaceCommandTest):
    def make_some_state(self, s) -> bytes:
        self.assertTrue(s.invoke('settings_set', {'settings': {'channel': 'dev'}})['ok'])
        self.assertTrue(s.invoke('studio_save', {'name': 'Acme', 'color': 'teal'})['ok'])
        return self.state_file.read_bytes()

    def backups(self) -> list[Path]:
        return sorted(self.home.app_data.glob('state.json.reset-*.bak'))

    def test_confirmed_reset_keeps_the_old_file_as_its_backup(self):
        s = self.start()
        old = self.make_some_state(s)
        self.answer_dialogs('ok')
        answer = s.invoke('state_reset')
        self.assertTrue(answer['ok'], answer)
        shown = answer['value']
        self.assertTrue(shown.startswith('~/.local/share/dev.tidewarden.desktop/state.json.reset-'), shown)
        backup = Path(str(self.home.path) + shown[1:])
        self.assertEqual(self.backups(), [backup])
        self.assertEqual(backup.read_bytes(), old)
        self.assertEqual(s.invoke('workspace_get')['value'],
                         {'studios': [], 'overrides': EMPTY_OVERRIDES, 'settings': DEFAULT_SETTINGS})
        self.assertEqual(self.state(), {'version': 2, 'projects': [], 'accounts': [], 'studios': [],
                                        'overrides': EMPTY_OVERRIDES, 'settings': DEFAULT_SETTINGS})

        self.assertEqual(len(RESET_MESSAGE), 285)
        self.assertEqual(self.dialogs(), [{
            'dialog': 'confirm', 'parent': 'main', 'kind': 'warning', 'title': 'Reset saved state?',
            'message': RESET_MESSAGE, 'buttons': ['Reset and keep a backup', 'Cancel']}])
        host_log = (self.home.app_data / 'logs' / 'host.log').read_text()
        self.assertIn('[host] saved state reset from the error screen; backup: ' + shown + '\n', host_log)

        # The fresh workspace is an ordinary one: it is saved again on the next change.
        self.assertTrue(s.invoke('studio_save', {'name': 'Again', 'color': 'sky'})['ok'])
        self.assertEqual([st['name'] for st in self.state()['studios']], ['Again'])

    def test_cancelled_reset_changes_nothing(self):
        s = self.start()
        old = self.make_some_state(s)
        for answer in ['cancel', '']:
            with self.subTest(answer=answer or 'dialog closed'):
                self.answer_dialogs(answer)
                self.assertEqual(s.invoke('state_reset'), {'ok': True, 'value': None})
                self.assertEqual(self.state_file.read_bytes(), old)
                self.assertEqual(self.backups(), [])
        self.assertEqual(len(s.invoke('workspace_get')['value']['studios']), 1)
        host_log = (self.home.app_data / 'logs' / 'host.log').read_text()
        self.assertNotIn('saved state reset', host_log)

    def test_a_reset_whose_save_fails_puts_the_file_back_and_changes_nothing(self):
        s = self.start()
        old = self.make_some_state(s)
        inode = self.state_file.stat().st_ino
        data = self.home.app_data
        names = sorted(p.name for p in data.iterdir())
        blocker = data / 'state.json.tmp'  # a folder where the save writes: every save fails
        blocker.mkdir()
        self.addCleanup(lambda: blocker.exists() and blocker.rmdir())
        self.answer_dialogs('ok')
        self.assertEqual(s.invoke('state_reset'), error('Is a directory'))
        self.assertEqual(self.state_file.read_bytes(), old)
        self.assertEqual(self.state_file.stat().st_ino, inode)
        self.assertEqual(self.backups(), [])
        self.assertEqual(sorted(p.name for p in data.iterdir() if p != blocker), names)
        workspace = s.invoke('workspace_get')['value']
        self.assertEqual([st['name'] for st in workspace['studios']], ['Acme'])
        self.assertEqual(workspace['settings']['channel'], 'dev')
        self.assertNotIn('saved state reset', self.host_log())

        # Once saves work again, a change keeps the old workspace and the reset works.
        blocker.rmdir()
        self.assertTrue(s.invoke('studio_save', {'name': 'Second', 'color': 'sky'})['ok'])
        self.assertEqual([st['name'] for st in self.state()['studios']], ['Acme', 'Second'])
        self.answer_dialogs('ok')
        self.assertTrue(s.invoke('state_reset')['ok'])
        self.assertEqual(len(self.backups()), 1)


class PartlyReadState(WorkspaceCommandTest):
    def start_with_state(self, original: bytes):
        """Starts on a state.json of these bytes; answers the session and the one partial copy."""
        self.home.app_data.mkdir(parents=True)
        self.state_file.write_bytes(original)
        s = self.session(['--hidden'])
        s.wait_for("return document.readyState === 'complete';")
        self.assertTrue(until(lambda: 'original kept as' in self.host_log()))
        copies = list(self.home.app_data.glob('state.json.partial-*.bak'))
        self.assertEqual(len(copies), 1, copies)
        return s, copies

    def test_a_file_read_only_in_part_is_kept_aside_before_the_first_save(self):
        # A studio without its colour and one pair without its Android key, which takes the
        # whole overrides section (the link and the ignore entry too) to its defaults.
        original = json.dumps({
            'version': 2, 'projects': [], 'accounts': [],
            'studios': [{'id': '00000000000000a1', 'name': 'Kept', 'color': 'teal', 'created': 't'},
                        {'id': '00000000000000a2', 'name': 'No colour', 'created': 't'}],
            'overrides': {'pairs': [{'ios': 'ios:0123456789abcdef:1'}],
                          'links': [{'key': 'ios:0123456789abcdef:1', 'project': 'p'}],
                          'ignored': ['account:0123456789abcdef']},
            'settings': {'channel': 'dev'},
        }, indent=1).encode() + b'\n'
        s, copies = self.start_with_state(original)
        self.assertRegex(copies[0].name, r'^state\.json\.partial-\d{8}T\d{6}Z\.bak$')
        self.assertEqual(copies[0].read_bytes(), original)
        host_log = self.host_log()
        for line in ['warn  [host] saved state: studios[1] dropped: missing field `color`',
                     'warn  [host] saved state: overrides reset to defaults: missing field `android`',
                     # The log writes the home folder as ~.
                     'info  [host] saved state: original kept as ~' + str(copies[0])[len(str(self.home.path)):]]:
            self.assertIn(line + '\n', host_log)

        # What the load could read is there; the first save replaces state.json, never the copy.
        workspace = s.invoke('workspace_get')['value']
        self.assertEqual([st['name'] for st in workspace['studios']], ['Kept'])
        self.assertEqual(workspace['overrides'], EMPTY_OVERRIDES)
        self.assertEqual(workspace['settings']['channel'], 'dev')
        self.assertTrue(s.invoke('studio_save', {'name': 'Another', 'color': 'sky'})['ok'])
        self.assertEqual([st['name'] for st in self.state()['studios']], ['Kept', 'Another'])
        self.assertEqual(copies[0].read_bytes(), original)

    def test_unknown_members_inside_records_are_kept_aside_before_the_first_save(self):
        original = json.dumps({
            'version': 2, 'projects': [], 'accounts': [],
            'studios': [{'id': '00000000000000a1', 'name': 'Kept', 'color': 'teal', 'created': 't',
                         'tagline': 'from a newer program'}],
            'settings': {'channel': 'dev', 'refresh': {'parallel': 3, 'burst': 2}},
        }, indent=1).encode() + b'\n'
        s, copies = self.start_with_state(original)
        self.assertEqual(copies[0].read_bytes(), original)
        self.assertTrue(s.invoke('studio_save', {'name': 'Another', 'color': 'sky'})['ok'])
        saved = self.state()
        self.assertNotIn('tagline', saved['studios'][0])
        self.assertEqual(saved['settings']['refresh']['parallel'], 3)
        self.assertEqual(copies[0].read_bytes(), original)


class DataReveal(WorkspaceCommandTest):
    def test_the_file_manager_shows_the_resolved_state_file(self):
        record = self.start_file_manager()
        s = self.start()
        self.assertTrue(s.invoke('settings_set', {'settings': {}})['ok'])
        # state.json reached through a link: the file manager gets the file itself.
        real = self.home.path / 'elsewhere' / 'saved.json'
        real.parent.mkdir()
        self.state_file.rename(real)
        self.state_file.symlink_to(real)

        self.assertEqual(s.invoke('data_reveal'), {'ok': True, 'value': None})
        calls = [json.loads(line) for line in record.read_text().splitlines()]
        self.assertEqual(calls, [{'method': 'ShowItems', 'args': [[real.resolve().as_uri()], '']}])
        self.assertFalse(self.opener_log.exists())

    def test_without_a_file_manager_the_data_folder_opens(self):
        s = self.start()
        self.assertFalse(self.state_file.exists())
        self.assertEqual(s.invoke('data_reveal'), {'ok': True, 'value': None})
        self.assertEqual(self.opener_log.read_text(), self.home.app_data.as_uri() + '\n')

    def test_without_state_json_the_data_folder_opens_even_with_a_file_manager(self):
        record = self.start_file_manager()
        s = self.start()
        self.assertEqual(s.invoke('data_reveal'), {'ok': True, 'value': None})
        self.assertFalse(record.exists())
        self.assertEqual(self.opener_log.read_text(), self.home.app_data.as_uri() + '\n')


class NativeDialogs(WorkspaceCommandTest):
    """Without scripted answers the real dialogs appear and are answered by a click, while the
    window stays free for other commands."""

    def start_pending(self, s, cmd: str, args: dict) -> None:
        s.execute("window.__answer = null; window.__TIDEWARDEN_IPC__.invoke(arguments[0], arguments[1]).then("
                  "  (v) => { window.__answer = {ok: true, value: v}; },"
                  "  (e) => { window.__answer = {ok: false, error: e}; }); return 1;", cmd, args)

    def click(self, label: str) -> None:
        pressed = subprocess.run([SYSTEM_PYTHON, str(PRESS_BUTTON), label], capture_output=True, text=True,
                                 timeout=60, env=self.home.env())
        self.assertEqual(pressed.stdout.strip(), 'pressed', pressed.stderr)

    def answer(self, s) -> dict:
        return s.wait_for('return window.__answer;')

    def test_confirmation_and_file_dialog_answer_through_their_buttons(self):
        s = self.session(env={'TIDEWARDEN_TEST_OPENER_LOG': str(self.opener_log)})
        s.wait_for(BOOTED)
        self.assertTrue(s.invoke('studio_save', {'name': 'Acme', 'color': 'teal'})['ok'])
        studio = s.invoke('workspace_get')['value']['studios'][0]
        old = self.state_file.read_bytes()

        self.start_pending(s, 'state_reset', {})
        self.click('Cancel')
        self.assertEqual(self.answer(s), {'ok': True, 'value': None})
        self.assertEqual(self.state_file.read_bytes(), old)

        self.start_pending(s, 'studio_logo', {'id': studio['id'], 'clear': False})
        self.click('Cancel')
        self.assertEqual(self.answer(s), {'ok': True, 'value': None})

        self.start_pending(s, 'state_reset', {})
        # The dialog holds no lock: the workspace can be read while it is open.
        self.assertEqual(s.invoke('workspace_get')['value']['studios'], [studio])
        self.click('Reset and keep a backup')
        answer = self.answer(s)
        self.assertTrue(answer['ok'], answer)
        self.assertEqual(Path(str(self.home.path) + answer['value'][1:]).read_bytes(), old)
        self.assertEqual(self.state()['studios'], [])
