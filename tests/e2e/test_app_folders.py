"""App folders and accounts through the real program under a fresh HOME: folders added,
started, imported from fastlane, located and removed with the registry file merged each time;
a registry that cannot be read or written loses nothing; keys left in the keychain (gnome-keyring
on the test's bus) move into profiles at start; account edits, checks, store apps and removals;
the app reset; folder links; and revealing files through a file manager on the test's bus."""
import errno
import hashlib
import json
import os
import signal
import stat
import subprocess
import time
import urllib.parse
from pathlib import Path

import test_data_layer as dl
from harness import PROGRAM, ROOT, SYSTEM_PYTHON, ProgramTest, Session, ordinary_user_only, until
from page_helpers import PageHelpers

BOOTED = "return document.documentElement.getAttribute('data-booted') === '1';"
CONTENT = "return document.querySelector('#content').innerText;"
FAKES = ROOT / 'tests' / 'e2e' / 'fakes'

HARBOR = 'com.tidewarden.demo.harborlights'
KEY_BODY = 'MIGTAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBHkwdwIBAQQgTHROWAWAYFOLDERS'
P8 = f'-----BEGIN PRIVATE KEY-----\n{KEY_BODY}\n-----END PRIVATE KEY-----\n'
PLAY_PRIVATE = 'PLAYTHROWAWAYFOLDERSKEY0123456789'
PLAY_KEY = {'type': 'service_account', 'client_email': 'svc@demo.iam.gserviceaccount.com',
            'private_key': f'-----BEGIN PRIVATE KEY-----\n{PLAY_PRIVATE}\n-----END PRIVATE KEY-----\n'}
ISSUER = '0a1b2c3d-0000-1111-2222-333344445555'
LEGACY_ID = '00000000000000e1'
LEGACY_ID_2 = '00000000000000e2'
UNREACHABLE = "keychain: Couldn't access platform secure storage: "

RESET_MESSAGE = (
    'Forgets studios, labels, pairing, the ignore list, settings and saved store reads of this app.\n\n'
    'The store accounts in ~/.tidewarden/credentials and the app folder list in ~/.tidewarden/projects.json '
    'stay: the tidewarden CLI uses them too (remove an account in Accounts first to remove its key). '
    'Downloaded tools stay. This cannot be undone.')


def account_id(kind: str, profile: str) -> str:
    return hashlib.sha256(f'{kind}:{profile}'.encode()).hexdigest()[:16]


def error(message: str) -> dict:
    return {'ok': False, 'error': {'code': -1, 'message': message}}


def registry_text(projects: list, store_apps: list | None = None) -> str:
    doc = {'version': 1, 'projects': projects}
    if store_apps:
        doc['storeApps'] = store_apps
    return json.dumps(doc, indent=2, sort_keys=True, ensure_ascii=False) + '\n'


class FoldersTest(ProgramTest):
    def setUp(self):
        super().setUp()
        self.answers = self.home.path / 'dialog-answers.txt'
        self.answers.write_text('')
        self.dialog_log = self.home.path / 'dialogs.jsonl'
        self.opener_log = self.home.path / 'opened.txt'
        self.tidewarden = self.home.path / '.tidewarden'
        self.registry = self.tidewarden / 'projects.json'
        self.creds = self.tidewarden / 'credentials'
        self.host_log = self.home.app_data / 'logs' / 'host.log'

    def start(self, **env):
        s = self.session(env={
            'TIDEWARDEN_TEST_DIALOG_ANSWERS': str(self.answers),
            'TIDEWARDEN_TEST_DIALOG_LOG': str(self.dialog_log),
            'TIDEWARDEN_TEST_OPENER_LOG': str(self.opener_log),
            # A loaded machine may make the keyring slow; the program's own limit is 5 s.
            'TIDEWARDEN_TEST_KEYCHAIN_TIMEOUT_MS': '60000',
            **env,
        })
        s.wait_for(BOOTED)
        return s

    def game(self, name: str = 'harbor', config: bool = True) -> Path:
        folder = self.home.path / 'games' / name
        folder.mkdir(parents=True)
        if config:
            (folder / 'tidewarden.config.json').write_text(json.dumps({
                'name': 'Harbor Lights', 'apple': {'bundleId': HARBOR, 'appId': '6450112233'},
                'play': {'packageName': HARBOR}}))
        return folder

    def state(self) -> dict:
        return json.loads((self.home.app_data / 'state.json').read_text())

    def log_text(self) -> str:
        return self.host_log.read_text() if self.host_log.exists() else ''

    def program_pid(self) -> int:
        """The program started for this test (found by its executable and its HOME)."""
        want = f'HOME={self.home.path}'.encode()
        for entry in Path('/proc').iterdir():
            if not entry.name.isdigit():
                continue
            try:
                if Path(os.readlink(entry / 'exe')) != PROGRAM.resolve():
                    continue
                if want in (entry / 'environ').read_bytes().split(b'\0'):
                    return int(entry.name)
            except OSError:
                continue
        raise AssertionError('program not found')

    def start_keyring(self) -> None:
        keyring = subprocess.Popen(['gnome-keyring-daemon', '--foreground', '--unlock', '--components=secrets'],
                                   stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   env=self.home.env())
        keyring.stdin.write(b'throwaway')
        keyring.stdin.close()

        def stop():
            keyring.terminate()
            keyring.wait(10)
        self.addCleanup(stop)
        self.keyring_tool('wait')

    def keyring_tool(self, *args: str) -> str:
        done = subprocess.run([SYSTEM_PYTHON, str(FAKES / 'keyring.py'), *args], env=self.home.env(),
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def seed(self, accounts: list, projects: list | None = None, overrides: dict | None = None) -> None:
        self.home.app_data.mkdir(parents=True, exist_ok=True)
        state = {'version': 2, 'projects': projects or [], 'accounts': accounts, 'studios': []}
        if overrides:
            state['overrides'] = overrides
        (self.home.app_data / 'state.json').write_text(json.dumps(state))

    def profile(self, name: str, label: str, apple: bool = True, play: bool = True) -> None:
        folder = self.creds / name
        folder.mkdir(parents=True, exist_ok=True)
        doc = {'label': label}
        if apple:
            (folder / 'app-store-connect.p8').write_text(P8)
            doc.update({'ASC_KEY_ID': 'ABCDE12345', 'ASC_ISSUER_ID': ISSUER, 'ASC_P8': f'{name}/app-store-connect.p8'})
        if play:
            (folder / 'play-service-account.json').write_text(json.dumps(PLAY_KEY))
            doc['PLAY_SERVICE_ACCOUNT'] = f'{name}/play-service-account.json'
        (self.creds / f'{name}.json').write_text(json.dumps(doc))


class AddingFolders(FoldersTest):
    def test_added_listed_located_and_removed_with_the_registry_merged_each_time(self):
        harbor = self.game()
        s = self.start()
        self.assertEqual(s.invoke('projects_list'), {'ok': True, 'value': []})
        self.assertEqual(self.registry.read_text(), registry_text([]))

        self.answer_dialogs(f'file:{harbor}')
        project = self.invoke_ordered(s, 'project_add')
        self.assertEqual(list(project), ['id', 'path', 'name', 'playAccount', 'appleAccount', 'added'])
        self.assertEqual((project['path'], project['name']), (str(harbor), 'Harbor Lights'))
        self.assertEqual(self.dialogs()[-1]['title'], 'Add an app folder (with tidewarden.config.ts)')
        entry = {'added': project['added'], 'id': project['id'], 'name': 'Harbor Lights', 'path': str(harbor)}
        self.assertEqual(self.registry.read_text(), registry_text([entry]))

        (harbor / 'package.json').write_text(json.dumps({'devDependencies': {'tidewarden': '^0.8.70'}}))
        listed = self.invoke_ordered(s, 'projects_list')
        self.assertEqual(listed, [{**project, 'missing': False, 'tidewardenPin': '^0.8.70'}])
        self.assertEqual(list(listed[0]), [*project, 'missing', 'tidewardenPin'])

        self.answer_dialogs(f'file:{harbor}')
        self.assertEqual(s.invoke('project_add'), error('this folder is already in the list'))
        empty = self.game('empty', config=False)
        self.answer_dialogs(f'file:{empty}')
        self.assertEqual(s.invoke('project_add'), error(f'no tidewarden.config.ts in {empty}'))
        self.answer_dialogs('cancel')
        self.assertEqual(s.invoke('project_add'), {'ok': True, 'value': None})

        moved = self.home.path / 'games' / 'harbor-moved'
        harbor.rename(moved)
        self.assertTrue(s.invoke('projects_list')['value'][0]['missing'])
        self.answer_dialogs(f'file:{moved}')
        located = s.invoke('project_locate', {'id': project['id']})
        self.assertEqual(located['value'], {**project, 'path': str(moved), 'missing': False, 'tidewardenPin': '^0.8.70'})
        self.assertIn('app folder located: ~/games/harbor-moved', self.log_text())
        self.assertEqual(self.registry.read_text(), registry_text([{**entry, 'path': str(moved)}]))
        self.assertEqual(s.invoke('project_locate', {'id': 'ffffffffffffffff'}), error('unknown project'))

        self.assertEqual(s.invoke('project_remove', {'id': project['id']}), {'ok': True, 'value': None})
        self.assertEqual(self.registry.read_text(), registry_text([]))
        self.assertEqual(s.invoke('projects_list'), {'ok': True, 'value': []})
        self.assertTrue(moved.exists(), 'the folder itself is never touched')

    def test_started_and_imported_folders_after_a_dry_run_and_confirmation(self):
        fresh = self.game('fresh', config=False)
        s = self.start()
        self.assertEqual(s.invoke('project_init', {'profile': 'Game'}), error('profile: app, game or subscription-app'))
        self.assertEqual(self.dialogs(), [])

        self.answer_dialogs(f'file:{fresh}', 'cancel')
        self.assertEqual(s.invoke('project_init', {'profile': 'game'}), {'ok': True, 'value': None})
        self.assertFalse((fresh / 'tidewarden.config.json').exists())
        confirm = self.dialogs()[-1]
        self.assertEqual((confirm['title'], confirm['buttons']), ('Apply: Start an app folder', ['Apply', 'Cancel']))
        self.assertTrue(confirm['message'].startswith('Start an app folder \u00b7 game profile\n\n~/games/fresh\n\n'),
                        confirm['message'])

        self.answer_dialogs(f'file:{fresh}', 'ok')
        started = s.invoke('project_init', {'profile': 'game'})
        self.assertTrue(started['ok'], started)
        self.assertTrue((fresh / 'tidewarden.config.json').exists())
        self.answer_dialogs(f'file:{fresh}')
        self.assertEqual(s.invoke('project_init', {'profile': 'app'}),
                         error('this folder already has a tidewarden config: add it instead'))

        reef = self.game('reef', config=False)
        (reef / 'fastlane' / 'metadata' / 'en-US').mkdir(parents=True)
        (reef / 'fastlane' / 'Appfile').write_text('app_identifier("com.example.reef")\nteam_id("TEAM123456")\n')
        (reef / 'fastlane' / 'metadata' / 'en-US' / 'name.txt').write_text('Reef Run\n')
        self.answer_dialogs(f'file:{reef}', 'ok')
        imported = s.invoke('project_import_fastlane', {'profile': None})
        self.assertTrue(imported['ok'], imported)
        self.assertEqual(imported['value']['path'], str(reef))
        self.assertIn('name: "Reef Run"', (reef / 'tidewarden.config.ts').read_text())
        picker, confirm = self.dialogs()[-2:]
        self.assertEqual(picker['title'], 'Choose the app folder that has the fastlane folder')
        self.assertEqual(confirm['title'], 'Apply: Import from fastlane')
        self.assertTrue(confirm['message'].startswith('Import from fastlane\n\n~/games/reef\n\nReads the fastlane'))
        self.assertIn('\n\nDry run:\n', confirm['message'])
        self.assertNotIn('TEAM123456', confirm['message'])

        plain = self.game('plain', config=False)
        self.answer_dialogs(f'file:{plain}')
        refused = s.invoke('project_import_fastlane', {})
        self.assertFalse(refused['ok'])
        self.assertTrue(refused['error']['message'].startswith('fastlane import: '), refused)
        self.assertIn('no fastlane folder in ~/games/plain', refused['error']['message'])

        listed = s.invoke('projects_list')['value']
        self.assertEqual([p['path'] for p in listed], [str(fresh), str(reef)])
        self.assertEqual(self.registry.read_text(), registry_text(
            [{'added': p['added'], 'id': p['id'], 'name': p['name'], 'path': p['path']} for p in listed]))


class RegistryTrouble(FoldersTest):
    TRUNCATED = '{"projects":[{"path":"/somewhere","id":"0000000000000009"}],"storeApps":[{"store":"pl'

    def unreadable_registry_survives(self, mode: int, reason: str) -> tuple[Session, dict, dict]:
        """A registry the program cannot use is left as it is through a folder add and an
        ignore-list change, and the log says why."""
        self.tidewarden.mkdir()
        self.registry.write_text(self.TRUNCATED)
        self.registry.chmod(mode)
        harbor = self.game()
        s = self.start()
        self.answer_dialogs(f'file:{harbor}')
        project = s.invoke('project_add')['value']
        self.assertEqual([p['id'] for p in s.invoke('projects_list')['value']], [project['id']])
        self.assertIn(f'app folder list not written: projects.json cannot be read ({reason})', self.log_text())
        self.assertIn(f'app folder list not synced: projects.json cannot be read ({reason})', self.log_text())

        overrides = {'pairs': [], 'unpairs': [], 'links': [], 'appStudio': [],
                     'ignored': [f'project:{project["id"]}:android']}
        self.assertTrue(s.invoke('overrides_set', {'overrides': overrides})['ok'])
        self.assertEqual(stat.S_IMODE(self.registry.stat().st_mode), mode)
        self.registry.chmod(0o600)
        self.assertEqual(self.registry.read_text(), self.TRUNCATED)
        return s, project, overrides

    @ordinary_user_only
    def test_a_registry_the_user_may_not_read_is_left_as_it_is(self):
        self.unreadable_registry_survives(0o000, 'Permission denied')

    def test_an_unreadable_registry_survives_and_a_missing_one_comes_back_with_the_flags(self):
        s, project, overrides = self.unreadable_registry_survives(0o600, 'not JSON')
        self.registry.unlink()
        self.assertEqual(len(s.invoke('projects_list')['value']), 1)
        written = json.loads(self.registry.read_text())
        self.assertEqual(written['projects'][0]['ignored'], ['play'])
        self.assertEqual(self.state()['overrides']['ignored'], [f'project:{project["id"]}:android'])

        # From now on the ignore list follows every change.
        overrides['ignored'] = [f'project:{project["id"]}']
        self.assertTrue(s.invoke('overrides_set', {'overrides': overrides})['ok'])
        self.assertEqual(json.loads(self.registry.read_text())['projects'][0]['ignored'], ['apple', 'play'])

    def test_a_blocked_registry_write_loses_no_folder(self):
        harbor = self.game()
        s = self.start()
        self.assertTrue(s.invoke('projects_list')['ok'])
        blocker = self.tidewarden / f'projects.tmp-{self.program_pid()}'
        blocker.mkdir()
        self.answer_dialogs(f'file:{harbor}')
        project = s.invoke('project_add')['value']
        self.assertIn('app folder list not written: ', self.log_text())
        self.assertEqual(self.registry.read_text(), registry_text([]))
        # The stale file does not take the new folder away.
        self.assertEqual([p['id'] for p in s.invoke('projects_list')['value']], [project['id']])
        self.assertEqual([p['id'] for p in self.state()['projects']], [project['id']])
        blocker.rmdir()
        self.assertEqual([p['id'] for p in s.invoke('projects_list')['value']], [project['id']])
        self.assertEqual([p['id'] for p in json.loads(self.registry.read_text())['projects']], [project['id']])


    def test_a_registry_without_a_folder_list_changes_nothing(self):
        harbor = self.game()
        folder_id = '00000000000000f1'
        self.seed([], projects=[{'id': folder_id, 'path': str(harbor), 'name': 'Harbor Lights',
                                 'playAccount': None, 'appleAccount': None, 'added': '2024-01-01T00:00:00Z'}],
                  overrides={'pairs': [], 'unpairs': [], 'links': [{'key': 'ios:x:1', 'project': folder_id}],
                             'appStudio': [], 'ignored': [f'project:{folder_id}', 'account:x']})
        self.tidewarden.mkdir()
        self.registry.write_text('{}')
        before = self.state()
        s = self.start()
        self.assertEqual([p['id'] for p in s.invoke('projects_list')['value']], [folder_id])
        self.assertTrue(s.invoke('accounts_list')['ok'])
        after = self.state()
        self.assertEqual((after['projects'], after['overrides']), (before['projects'], before['overrides']))
        self.assertEqual(self.registry.read_bytes(), b'{}')
        self.assertIn('app folder list not synced: projects.json cannot be read (no projects list), '
                      'so it is left as it is', self.log_text())


class KeychainAtStart(FoldersTest):
    def test_keychain_keys_and_orphan_profiles_become_accounts_once(self):
        self.start_keyring()
        self.keyring_tool('store', LEGACY_ID, json.dumps({'kind': 'apple', 'key_id': 'ABCDE12345',
                                                          'issuer_id': ISSUER, 'p8': P8}))
        self.profile('orphan', 'Orphan Studio', apple=False)
        self.seed([{'id': LEGACY_ID, 'label': 'Old Studio', 'kind': 'apple', 'created': '2024-01-01T00:00:00Z',
                    'studio': None}])
        s = self.start()
        accounts = s.invoke('accounts_list')['value']
        self.assertEqual([(a['id'], a['kind'], a['label']) for a in accounts],
                         [(LEGACY_ID, 'apple', 'Old Studio'), (account_id('play', 'orphan'), 'play', 'Orphan Studio')])
        moved_profile = accounts[0]['profile']
        self.assertIsNotNone(moved_profile)
        profile_file = self.creds / f'{moved_profile}.json'
        self.assertEqual(stat.S_IMODE(profile_file.stat().st_mode), 0o600)
        self.assertEqual(self.keyring_tool('lookup', LEGACY_ID), '')
        log = self.log_text()
        self.assertIn(f'account moved from the keychain into a credential profile: {LEGACY_ID} -> {moved_profile}', log)
        self.assertIn(f'account from a credential profile: {account_id("play", "orphan")} (orphan)', log)
        self.assertNotIn(KEY_BODY, log)

        before = (self.home.app_data / 'state.json').read_bytes()
        registry_before = self.registry.read_bytes()
        self.assertEqual(s.invoke('accounts_list')['value'], accounts)
        self.assertEqual((self.home.app_data / 'state.json').read_bytes(), before)
        self.assertEqual(self.registry.read_bytes(), registry_before)

    def test_a_missing_keychain_entry_is_warned_about_and_the_account_stays(self):
        self.start_keyring()
        self.seed([{'id': LEGACY_ID, 'label': 'Old', 'kind': 'play', 'created': '2024-01-01T00:00:00Z'}])
        s = self.start()
        self.assertEqual(s.invoke('accounts_list')['value'][0]['profile'], None)
        self.assertIn(f'account {LEGACY_ID}: no key in the keychain (keychain: No matching entry found in secure storage)',
                      self.log_text())
        self.assertEqual(s.invoke('account_check', {'id': LEGACY_ID, 'job': None}),
                         error("the account's key has not moved from the keychain yet: restart tidewarden, "
                               'or add the key again'))
        # Removing it deletes the (missing) entry and succeeds.
        self.assertEqual(s.invoke('account_remove', {'id': LEGACY_ID}), {'ok': True, 'value': None})
        self.assertEqual(self.state()['accounts'], [])


class SilentKeychain(FoldersTest):
    """A Secret Service that holds every search unanswered (fakes/silent_secrets.py)."""

    def start_silent_keychain(self) -> tuple[subprocess.Popen, Path]:
        record = self.home.path / 'secret-searches.txt'
        return self.start_bus_fake('silent_secrets.py', record), record

    @staticmethod
    def searches(record: Path) -> list[str]:
        return record.read_text().splitlines() if record.exists() else []

    def seed_two_keychain_accounts(self) -> None:
        self.seed([{'id': LEGACY_ID, 'label': 'Old', 'kind': 'play', 'created': '2024-01-01T00:00:00Z'},
                   {'id': LEGACY_ID_2, 'label': 'Older', 'kind': 'apple', 'created': '2024-01-01T00:00:00Z'}])

    @staticmethod
    def start_invoke(s, name: str, cmd: str, args: dict | None = None) -> None:
        """Sends the command without waiting; its outcome lands in window[name]."""
        s.execute(f'window.{name} = undefined;'
                  'window.__TIDEWARDEN_IPC__.invoke(arguments[0], arguments[1]).then('
                  f'  (value) => {{ window.{name} = {{ok: true, value}}; }},'
                  f'  (error) => {{ window.{name} = {{ok: false, error}}; }});', cmd, args or {})

    def assert_asked_again_only_when_the_user_acts(self, s, fake: subprocess.Popen, record: Path) -> None:
        """After the first wait, with the first account's search on record: the list commands do
        not ask the store again; removing the second account (the user's own action) does, and its
        search is the next one the store gets."""
        self.assertTrue(s.invoke('accounts_list')['ok'])
        self.assertTrue(s.invoke('projects_list')['ok'])
        self.start_invoke(s, '__removed', 'account_remove', {'id': LEGACY_ID_2})
        self.assertTrue(until(lambda: len(self.searches(record)) >= 2), self.searches(record))
        self.assertEqual(self.searches(record), [f'search {LEGACY_ID}', f'search {LEGACY_ID_2}'])
        fake.send_signal(signal.SIGUSR1)
        removed = s.wait_for('return window.__removed;')
        self.assertFalse(removed['ok'])
        self.assertTrue(removed['error']['message'].startswith(UNREACHABLE), removed)
        self.assertEqual(len(s.invoke('accounts_list')['value']), 2)

    def test_the_window_answers_while_the_keychain_is_waited_for_and_the_wait_comes_once(self):
        fake, record = self.start_silent_keychain()
        self.seed_two_keychain_accounts()
        # A time limit no test reaches: the test itself ends each wait (SIGUSR1 to the fake). The
        # window is up although the start-up asked the keychain.
        s = self.start(TIDEWARDEN_TEST_KEYCHAIN_TIMEOUT_MS='600000')
        self.start_invoke(s, '__listed', 'accounts_list')
        self.assertTrue(until(lambda: self.searches(record) == [f'search {LEGACY_ID}']), self.searches(record))

        # The keychain holds the list; the window still answers, the workspace included.
        self.assertTrue(s.invoke('app_info')['ok'])
        self.assertTrue(s.invoke('workspace_get')['ok'])
        self.assertIsNone(s.execute('return window.__listed === undefined ? null : window.__listed;'))

        fake.send_signal(signal.SIGUSR1)
        listed = s.wait_for('return window.__listed;')
        self.assertTrue(listed['ok'], listed)
        self.assertEqual([(a['id'], a['profile']) for a in listed['value']], [(LEGACY_ID, None), (LEGACY_ID_2, None)])
        log = self.log_text()
        for account in (LEGACY_ID, LEGACY_ID_2):
            self.assertIn(f'account {account}: no key in the keychain ({UNREACHABLE}', log)

        self.assert_asked_again_only_when_the_user_acts(s, fake, record)

    def test_after_the_time_limit_the_store_is_not_asked_again_until_the_user_acts(self):
        fake, record = self.start_silent_keychain()
        self.seed_two_keychain_accounts()
        s = self.start(TIDEWARDEN_TEST_KEYCHAIN_TIMEOUT_MS='5000')
        listed = s.invoke('accounts_list')
        self.assertEqual([(a['id'], a['profile']) for a in listed['value']], [(LEGACY_ID, None), (LEGACY_ID_2, None)])
        log = self.log_text()
        for account in (LEGACY_ID, LEGACY_ID_2):
            self.assertIn(f'account {account}: no key in the keychain ({UNREACHABLE}no answer within 5000 ms)', log)
        self.assert_asked_again_only_when_the_user_acts(s, fake, record)


class AppReset(FoldersTest):
    def test_a_key_that_cannot_move_stops_the_reset_and_a_later_reset_brings_everything_back(self):
        self.start_keyring()
        harbor = self.game()
        self.seed([{'id': LEGACY_ID, 'label': 'Old Studio', 'kind': 'play', 'created': '2024-01-01T00:00:00Z'}],
                  overrides={'pairs': [], 'unpairs': [], 'links': [], 'appStudio': [], 'ignored': ['account:x']})
        s = self.start()
        self.answer_dialogs(f'file:{harbor}')
        project = s.invoke('project_add')['value']
        # The key shows up in the keychain only now, and the credentials folder cannot be made.
        self.keyring_tool('store', LEGACY_ID, json.dumps({'kind': 'play', 'service_account': json.dumps(PLAY_KEY)}))
        self.tidewarden.mkdir(exist_ok=True)
        self.creds.write_text('in the way')
        before = (self.home.app_data / 'state.json').read_bytes()

        self.answer_dialogs('cancel')
        self.assertEqual(s.invoke('app_reset'), {'ok': True, 'value': False})
        dialog = self.dialogs()[-1]
        self.assertEqual((dialog['title'], dialog['message'], dialog['buttons'], dialog['kind']),
                         ('Reset tidewarden desktop?', RESET_MESSAGE, ['Reset', 'Cancel'], 'warning'))

        self.answer_dialogs('ok')
        failed = s.invoke('app_reset')
        self.assertFalse(failed['ok'])
        self.assertTrue(failed['error']['message'].startswith(f'account {LEGACY_ID}: not moved to a profile yet ('),
                        failed)
        self.assertTrue(failed['error']['message'].endswith('); the keychain keeps it'))
        self.assertNotEqual(self.keyring_tool('lookup', LEGACY_ID), '')
        self.assertEqual((self.home.app_data / 'state.json').read_bytes(), before)

        self.creds.unlink()
        self.answer_dialogs('ok')
        self.assertEqual(s.invoke('app_reset'), {'ok': True, 'value': True})
        self.assertEqual(self.keyring_tool('lookup', LEGACY_ID), '')
        accounts = s.invoke('accounts_list')['value']
        self.assertEqual(len(accounts), 1)
        self.assertEqual((accounts[0]['kind'], accounts[0]['label']), ('play', 'Old Studio'))
        self.assertEqual([p['id'] for p in s.invoke('projects_list')['value']], [project['id']])
        self.assertEqual(self.state()['overrides']['ignored'], [])


class AccountWork(FoldersTest):
    def start_with_folder_and_profile(self):
        """One profile with both kinds of key and one app folder added: the session, the folder
        and the two accounts' ids."""
        self.profile('studio-a', 'Studio A')
        apple_id, play_id = account_id('apple', 'studio-a'), account_id('play', 'studio-a')
        harbor = self.game()
        s = self.start()
        self.answer_dialogs(f'file:{harbor}')
        return s, s.invoke('project_add')['value'], apple_id, play_id

    def test_edits_developer_id_check_store_apps_and_removals(self):
        self.profile('studio-a', 'Studio A')
        apple_id, play_id = account_id('apple', 'studio-a'), account_id('play', 'studio-a')
        self.tidewarden.mkdir(exist_ok=True)
        self.registry.write_text(registry_text([], [
            {'store': 'play', 'appId': 'com.example.only', 'name': 'Only Registered'},
            {'store': 'apple', 'appId': '6450112233', 'account': 'studio-a'}]))
        s = self.start()
        accounts = s.invoke('accounts_list')['value']
        self.assertEqual([a['id'] for a in accounts], [apple_id, play_id])

        updated = s.invoke('account_update', {'id': play_id, 'label': '  Play Side ', 'studio': None})
        self.assertEqual(updated['value']['label'], 'Play Side')
        self.assertEqual(s.invoke('account_update', {'id': play_id, 'label': ''}), error('name: 1 to 60 characters'))
        self.assertEqual(s.invoke('account_set_play_developer', {'id': apple_id, 'developerId': '1'}),
                         error('a Play account only'))
        dev = s.invoke('account_set_play_developer', {'id': play_id, 'developerId': ' 5550001112223334445 '})
        self.assertEqual(dev['value']['developerId'], '5550001112223334445')
        profile_file = self.creds / 'studio-a.json'
        self.assertEqual(stat.S_IMODE(profile_file.stat().st_mode), 0o600)
        self.assertEqual(json.loads(profile_file.read_text())['PLAY_DEVELOPER_ID'], '5550001112223334445')

        checked = s.invoke('account_check', {'id': play_id, 'job': 'check-1'})
        self.assertTrue(checked['ok'], checked)
        self.assertIn('status', checked['value'])
        self.assertEqual(s.invoke('account_check', {'id': play_id, 'job': 'bad job'}), error('bad job id'))

        cached = s.invoke('store_apps_cached')['value']
        self.assertEqual([c['account'] for c in cached], [apple_id, play_id])
        play_entry = cached[1]['entry']
        self.assertEqual(play_entry['value']['store'], 'android')
        self.assertEqual([a['id'] for a in play_entry['value']['apps']], ['com.example.only'])
        self.assertTrue(play_entry['value']['apps'][0]['registered'])

        refreshed = s.invoke('store_apps_refresh', {'id': apple_id, 'job': None})
        self.assertTrue(refreshed['ok'], refreshed)
        ids = [a['id'] for a in refreshed['value']['value']['apps']]
        self.assertIn('6450112233', ids)
        self.assertEqual(ids.count('6450112233'), 1, 'a registered app the read has is not added again')
        self.assertEqual(s.invoke('store_apps_cached')['value'][0]['entry'], refreshed['value'])

        # A removal whose profile rewrite fails loses nothing.
        blocker = self.creds / f'studio-a.tmp-{self.program_pid()}'
        blocker.mkdir()
        profile_before = profile_file.read_bytes()
        failed = s.invoke('account_remove', {'id': apple_id})
        self.assertFalse(failed['ok'])
        self.assertEqual(profile_file.read_bytes(), profile_before)
        self.assertTrue((self.creds / 'studio-a' / 'app-store-connect.p8').exists())
        self.assertEqual(len(s.invoke('accounts_list')['value']), 2)
        blocker.rmdir()

        registry_before = self.registry.read_bytes()
        self.assertEqual(s.invoke('account_remove', {'id': apple_id}), {'ok': True, 'value': None})
        removed = list((self.creds / '.removed').iterdir())
        self.assertEqual(len(removed), 1)
        self.assertTrue((removed[0] / 'app-store-connect.p8').exists())
        left = json.loads(profile_file.read_text())
        self.assertNotIn('ASC_KEY_ID', left)
        self.assertEqual(left['PLAY_DEVELOPER_ID'], '5550001112223334445')
        self.assertEqual(self.registry.read_bytes(), registry_before)
        self.assertEqual([a['id'] for a in s.invoke('accounts_list')['value']], [play_id])
        self.assertEqual(s.invoke('account_remove', {'id': apple_id}), error('unknown account'))
        for log in (self.home.app_data / 'logs').glob('*.log'):
            self.assertNotIn(KEY_BODY, log.read_text())
            self.assertNotIn(PLAY_PRIVATE, log.read_text())

    def test_key_files_larger_than_a_key_are_refused_at_once(self):
        self.creds.mkdir(parents=True)
        huge = self.home.path / 'huge.json'
        huge.write_text(json.dumps(PLAY_KEY) + ' ' * 65536)
        # A FIFO nobody writes to would hold the read for good, a device would never end.
        fifo = self.creds / 'pipe.key'
        os.mkfifo(fifo)
        cases = (('huge', str(huge), 'key file: file too large for a key'),
                 ('zero', '/dev/zero', 'key file: not a regular file'),
                 ('pipe', 'pipe.key', 'key file: not a regular file'))
        for name, value, _ in cases:
            (self.creds / f'{name}.json').write_text(json.dumps({'label': name, 'PLAY_SERVICE_ACCOUNT': value}))
        s = self.start()
        ids = [account_id('play', name) for name, _, _ in cases]
        self.assertEqual(sorted(a['id'] for a in s.invoke('accounts_list')['value']), sorted(ids))
        for (name, _, message), account in zip(cases, ids):
            with self.subTest(name):
                self.assertEqual(s.invoke('account_check', {'id': account, 'job': None}), error(message))
                self.assertEqual(s.invoke('store_apps_refresh', {'id': account, 'job': None}), error(message))
        # The window keeps answering, and the FIFO was never opened for reading: a writer
        # would now wait in vain for a reader.
        self.assertTrue(s.invoke('workspace_get')['ok'])
        try:
            os.close(os.open(fifo, os.O_WRONLY | os.O_NONBLOCK))
            self.fail('something holds the FIFO open for reading')
        except OSError as failure:
            self.assertEqual(failure.errno, errno.ENXIO)  # no reader

    def test_a_fifo_key_of_an_app_store_key_fails_at_once(self):
        folder = self.creds / 'piped'
        folder.mkdir(parents=True)
        os.mkfifo(folder / 'app-store-connect.p8')
        (self.creds / 'piped.json').write_text(json.dumps({
            'label': 'Piped', 'ASC_KEY_ID': 'ABCDE12345', 'ASC_ISSUER_ID': ISSUER,
            'ASC_P8': 'piped/app-store-connect.p8'}))
        s = self.start()
        apple_id = account_id('apple', 'piped')
        self.assertEqual([a['id'] for a in s.invoke('accounts_list')['value']], [apple_id])
        self.assertEqual(s.invoke('account_check', {'id': apple_id, 'job': 'check-1'}),
                         error('key file: not a regular file'))
        self.assertTrue(s.invoke('workspace_get')['ok'])

    def test_removals_whose_save_fails_move_no_key_and_keep_account_and_folder(self):
        s, project, apple_id, play_id = self.start_with_folder_and_profile()
        self.assertTrue(s.invoke('project_set_accounts',
                                 {'id': project['id'], 'play': play_id, 'apple': apple_id})['ok'])
        state_file = self.home.app_data / 'state.json'

        def files_below(folder: Path) -> dict:
            return {str(p.relative_to(folder)): (p.stat().st_mode, p.read_bytes() if p.is_file() else None)
                    for p in sorted(folder.rglob('*'))}

        creds_before = files_below(self.creds)
        state_before = state_file.read_bytes()
        registry_before = self.registry.read_bytes()
        blocker = self.home.app_data / 'state.json.tmp'  # a folder where the save writes
        blocker.mkdir()
        self.addCleanup(lambda: blocker.exists() and blocker.rmdir())
        for cmd, target in (('account_remove', apple_id), ('account_remove', play_id), ('project_remove', project['id'])):
            with self.subTest(cmd=cmd, target=target):
                self.assertEqual(s.invoke(cmd, {'id': target}), error('Is a directory'))
                self.assertEqual(files_below(self.creds), creds_before)
                self.assertEqual(state_file.read_bytes(), state_before)
                self.assertEqual(self.registry.read_bytes(), registry_before)
        self.assertEqual(sorted(a['id'] for a in s.invoke('accounts_list')['value']), sorted([apple_id, play_id]))
        listed = s.invoke('projects_list')['value']
        self.assertEqual([(p['id'], p['playAccount'], p['appleAccount']) for p in listed],
                         [(project['id'], play_id, apple_id)])
        self.assertEqual(s.invoke('account_check', {'id': apple_id, 'job': None})['ok'], True)

        # Once saves work again the same removals go through.
        blocker.rmdir()
        self.assertEqual(s.invoke('account_remove', {'id': apple_id}), {'ok': True, 'value': None})
        self.assertTrue(any((self.creds / '.removed').rglob('app-store-connect.p8')))
        self.assertEqual(s.invoke('project_remove', {'id': project['id']}), {'ok': True, 'value': None})
        self.assertEqual(s.invoke('projects_list')['value'], [])

    def test_assigning_accounts_to_a_folder(self):
        s, project, apple_id, play_id = self.start_with_folder_and_profile()
        self.assertEqual(s.invoke('project_set_accounts', {'id': 'nope', 'play': apple_id}),
                         error('not a Google Play account'))
        self.assertEqual(s.invoke('project_set_accounts', {'id': project['id'], 'apple': play_id}),
                         error('not an App Store Connect account'))
        self.assertEqual(s.invoke('project_set_accounts', {'id': 'nope'}), error('unknown project'))
        both = s.invoke('project_set_accounts', {'id': project['id'], 'play': play_id, 'apple': apple_id})
        self.assertEqual((both['value']['playAccount'], both['value']['appleAccount']), (play_id, apple_id))
        self.assertEqual(s.invoke('account_remove', {'id': play_id})['ok'], True)
        self.assertEqual(s.invoke('projects_list')['value'][0]['playAccount'], None)
        cleared = s.invoke('project_set_accounts', {'id': project['id'], 'play': None, 'apple': None})
        self.assertEqual(cleared['value']['appleAccount'], None)


class FolderLinks(FoldersTest):
    def open_link(self, path: Path) -> None:
        url = 'tidewarden://open?' + urllib.parse.urlencode({'path': str(path)})
        done = self.run_program([url])
        self.assertEqual(done.returncode, 0, done.stderr)

    def test_links_open_listed_folders_ask_before_adding_and_explain_failures(self):
        harbor = self.game()
        other = self.game('other')
        bare = self.game('bare', config=False)
        s = self.start()
        s.execute("window.__folders = []; window.__TIDEWARDEN_IPC__.listen('deep-link-folder',"
                  " (e) => window.__folders.push(e.payload));")
        s.wait_for('return true;')

        self.answer_dialogs('ok')
        self.open_link(harbor)
        s.wait_for('return window.__folders.length === 1;')
        confirm = self.dialogs()[-1]
        self.assertEqual((confirm['title'], confirm['buttons'], confirm['parent']),
                         ('Add an app folder', ['Add folder', 'Cancel'], 'main'))
        self.assertEqual(confirm['message'],
                         '~/games/harbor\n\nAdd this app folder to tidewarden? Nothing in the folder changes.')
        added = s.invoke('projects_list')['value']
        self.assertEqual([p['path'] for p in added], [str(harbor)])
        self.assertEqual(s.execute('return window.__folders;'), [added[0]['id']])

        # Listed already: opened at once, without a dialog.
        dialogs = len(self.dialogs())
        self.open_link(harbor)
        s.wait_for('return window.__folders.length === 2;')
        self.assertEqual(s.execute('return window.__folders[1];'), added[0]['id'])
        self.assertEqual(len(self.dialogs()), dialogs)

        # A folder without config: the failure is shown, nothing is added.
        self.open_link(bare)
        deadline = time.monotonic() + 20
        while len(self.dialogs()) == dialogs and time.monotonic() < deadline:
            time.sleep(0.05)
        failure = self.dialogs()[-1]
        self.assertEqual((failure['dialog'], failure['title']), ('message', 'tidewarden'))
        self.assertEqual(failure['message'],
                         '~/games/bare has no tidewarden config.\n\nStart one with `tidewarden init` in that folder, '
                         'or in tidewarden: App folders > Start an app folder.')

        # Cancelled: no event, nothing added.
        self.answer_dialogs('cancel')
        self.open_link(other)
        deadline = time.monotonic() + 20
        while len(self.dialogs()) < dialogs + 2 and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(self.dialogs()[-1]['title'], 'Add an app folder')
        self.assertEqual(len(s.invoke('projects_list')['value']), 1)
        self.assertEqual(len(s.execute('return window.__folders;')), 2)


class AppPageFolders(PageHelpers, FoldersTest):
    """The app page's folder notices against the stand-in's demo world."""
    seed_demo = dl.DataLayerTest.seed

    def setUp(self):
        super().setUp()
        self.folders = {}

    def open_app(self, s, key: str) -> None:
        s.invoke('plugin:test|emit_to', {'label': 'main', 'event': 'tray-route',
                                         'payload': json.dumps({'screen': 'app', 'appId': key, 'tab': 'releases'})})
        s.wait_for("return document.querySelector('[data-testid=app-page]')?.dataset.app === arguments[0];", 30, key)

    def click(self, s, text: str) -> None:
        s.wait_for("const el = [...document.querySelectorAll('#content button')]"
                   ".find((e) => e.textContent.trim() === arguments[0] && !e.disabled);"
                   "if (el) el.click(); return !!el;", 30, text)

    def sections(self, s) -> list[str]:
        return s.execute("return [...document.querySelectorAll('#content [role=tab]')].map((e) => e.id);")

    def test_a_missing_folder_is_located_and_a_store_only_app_linked_from_their_pages(self):
        self.seed_demo(auto_read=False)
        harbor = Path(self.folders['Harbor Lights'])
        moved = harbor.with_name('harbor-moved')
        harbor.rename(moved)
        s = self.start()
        s.wait_for(dl.READY, 30)

        # The folder has gone: head, controls and the notice, no tabs.
        self.open_app(s, '00000000000000a0')
        s.wait_for("return document.querySelector('#content').innerText.includes('Folder not found.');", 30)
        text = s.execute(CONTENT)
        self.assertIn('tidewarden cannot find this app folder at ~/games/harborlights. It may have been moved', text)
        self.assertIn('From its app folder', s.execute("return document.querySelector('.app-controls').innerText;"))
        self.assertEqual(self.sections(s), [])
        self.assertNotIn('Store only.', text)
        self.shots(s, 'app-folder-missing')
        self.answer_dialogs(f'file:{moved}')
        self.click(s, 'Locate…')
        self.wait_toast(s, 'Harbor Lights found')
        s.wait_for("return document.querySelectorAll('#content [role=tab]').length === 5;", 30)
        self.assertNotIn('Folder not found.', s.execute(CONTENT))
        self.assertEqual([p['path'] for p in s.invoke('projects_list')['value'] if p['id'] == '00000000000000a0'],
                         [str(moved)])

        # A store-only app (on the stores, no folder here) offers to link one; linked, its page
        # is the folder's, with the revenue section.
        s.execute_async("const done = arguments[arguments.length - 1];"
                        "window.__tidewardenData.importApps().then(() => done(true), () => done(false));")
        key = s.wait_for("const a = window.__tidewardenData.apps.find((x) => x.name === 'Coral Drift' && !x.project);"
                         "return a ? a.key : false;", 60)
        keys = s.execute("const a = window.__tidewardenData.apps.find((x) => x.key === arguments[0]);"
                         "return [a.ios.key, a.android.key];", key)
        self.open_app(s, key)
        s.wait_for("return document.querySelector('#content').innerText.includes('Store only.');", 30)
        self.assertEqual(len(self.sections(s)), 4)
        self.assertIn('Paired: same bundle id and package name',
                      s.execute("return document.querySelector('.app-controls').innerText;"))
        self.shots(s, 'app-store-only')
        coral = self.home.path / 'games' / 'coral'
        coral.mkdir(parents=True)
        (coral / 'tidewarden.config.json').write_text(json.dumps({
            'name': 'Coral Drift', 'profile': 'game',
            'apple': {'bundleId': 'com.tidewarden.demo.coraldrift', 'appId': '6450112236'},
            'play': {'packageName': 'com.tidewarden.demo.coraldrift'}}))
        self.answer_dialogs(f'file:{coral}')
        self.click(s, 'Link a folder')
        self.wait_toast(s, 'Coral Drift is linked')
        project = next(p for p in s.invoke('projects_list')['value'] if p['path'] == str(coral))
        links = self.state()['overrides']['links']
        self.assertEqual(sorted(link['key'] for link in links if link['project'] == project['id']), sorted(keys))
        self.assertEqual([link for link in links if link['key'] in keys and link['project'] != project['id']], [])
        s.wait_for("return document.querySelector('[data-testid=app-page]')?.dataset.app === arguments[0];", 30, project['id'])
        s.wait_for("return document.querySelectorAll('#content [role=tab]').length === 5;", 30)
        self.assertNotIn('Store only.', s.execute(CONTENT))


class Reveal(FoldersTest):
    def test_reveal_refuses_every_escape_and_opens_only_what_its_rule_allows(self):
        record = self.start_file_manager()
        harbor = self.game()
        (harbor / 'shots').mkdir()
        (harbor / 'shots' / 'index.html').write_text('<p>gallery</p>')
        (harbor / 'notes.txt').write_text('x')
        (self.home.path / 'secret.txt').write_text('x')
        (harbor / 'out.txt').symlink_to(self.home.path / 'secret.txt')
        (harbor / 'index.html').symlink_to(harbor / 'notes.txt')
        s = self.start()
        self.answer_dialogs(f'file:{harbor}')
        pid = s.invoke('project_add')['value']['id']

        def reveal(rel, open_=False):
            return s.invoke('project_reveal', {'projectId': pid, 'rel': rel, 'open': open_})

        for rel in ['../secret.txt', './notes.txt', '/etc/passwd', 'shots\\index.html', 'a' * 401, 'out.txt']:
            self.assertEqual(reveal(rel), error('not a path inside the app folder'), rel)
        self.assertEqual(reveal('gone.png'), error('gone.png: not there yet'))
        self.assertEqual(s.invoke('project_reveal', {'projectId': 'nope', 'rel': None, 'open': False}),
                         error('unknown project'))
        self.assertFalse(record.exists())

        self.assertEqual(reveal('notes.txt'), {'ok': True, 'value': None})
        calls = [json.loads(line) for line in record.read_text().splitlines()]
        self.assertEqual(calls, [{'method': 'ShowItems', 'args': [[(harbor / 'notes.txt').as_uri()], '']}])

        self.assertEqual(reveal('notes.txt', True), error('only folders and the gallery page open from here'))
        self.assertEqual(reveal('index.html', True), error('only folders and the gallery page open from here'))
        self.assertFalse(self.opener_log.exists())
        self.assertEqual(reveal('shots/index.html', True), {'ok': True, 'value': None})
        self.assertEqual(reveal(None, True), {'ok': True, 'value': None})
        self.assertEqual(self.opener_log.read_text().splitlines(),
                         [(harbor / 'shots' / 'index.html').as_uri(), harbor.as_uri()])
