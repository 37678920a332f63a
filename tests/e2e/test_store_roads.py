"""Store roads through the real program and the stand-in: accounts added through the
(scripted) key-file dialog into credential profiles under a fresh HOME, reads through
sidecar_call with progress and the reads cache, confirmed writes through the (scripted)
native dialog with the stand-in checking the token, the status of every app, job
cancellation, pickers and export. No key text ever reaches a log or an answer."""
import hashlib
import json
import os
import stat
from pathlib import Path

from harness import ProgramTest

BOOTED = "return document.documentElement.getAttribute('data-booted') === '1';"

KEY_BODY = 'MIGTAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBHkwdwIBAQQgE2ETHROWAWAYKEYxx'
P8 = f'-----BEGIN PRIVATE KEY-----\n{KEY_BODY}\n-----END PRIVATE KEY-----\n'
PLAY_PRIVATE = 'PLAYTHROWAWAYKEYBODY0123456789'
PLAY_KEY = {'type': 'service_account', 'client_email': 'svc@demo.iam.gserviceaccount.com',
            'private_key': f'-----BEGIN PRIVATE KEY-----\n{PLAY_PRIVATE}\n-----END PRIVATE KEY-----\n'}
ISSUER = '0a1b2c3d-0000-1111-2222-333344445555'
HARBOR = 'com.tidewarden.demo.harborlights'
FOLDER_ID = '00000000000000f1'


def account_id(kind: str, profile: str) -> str:
    return hashlib.sha256(f'{kind}:{profile}'.encode()).hexdigest()[:16]


APPLE_ID = account_id('apple', 'studio-a')
PLAY_ID = account_id('play', 'studio-a')


def error(message: str) -> dict:
    return {'ok': False, 'error': {'code': -1, 'message': message}}


class StoreRoadsTest(ProgramTest):
    def setUp(self):
        super().setUp()
        self.answers = self.home.path / 'dialog-answers.txt'
        self.answers.write_text('')
        self.dialog_log = self.home.path / 'dialogs.jsonl'
        self.record = self.home.path / 'standin-record.jsonl'
        self.creds = self.home.path / '.tidewarden' / 'credentials'

    def start(self, **env):
        s = self.session(env={
            'TIDEWARDEN_TEST_DIALOG_ANSWERS': str(self.answers),
            'TIDEWARDEN_TEST_DIALOG_LOG': str(self.dialog_log),
            'TIDEWARDEN_STANDIN_RECORD': str(self.record),
            **env,
        })
        s.wait_for(BOOTED)
        s.execute("window.__progress = []; window.__TIDEWARDEN_IPC__.listen('sidecar-progress',"
                  " (e) => window.__progress.push(e.payload));")
        return s

    def key_files(self) -> tuple[Path, Path]:
        p8 = self.home.path / 'AuthKey_ABCDE12345.p8'
        p8.write_text(P8)
        play = self.home.path / 'play-key.json'
        play.write_text(json.dumps(PLAY_KEY, indent=4))
        return p8, play

    def seed_workspace(self, parallel: int = 4, auto_read: bool = True) -> Path:
        """Two accounts in one profile and the Harbor Lights folder (config only)."""
        self.creds.mkdir(parents=True)
        (self.creds / 'studio-a').mkdir()
        (self.creds / 'studio-a' / 'app-store-connect.p8').write_text(P8)
        (self.creds / 'studio-a' / 'play-service-account.json').write_text(json.dumps(PLAY_KEY))
        (self.creds / 'studio-a.json').write_text(json.dumps({
            'ASC_KEY_ID': 'ABCDE12345', 'ASC_ISSUER_ID': ISSUER, 'ASC_P8': 'studio-a/app-store-connect.p8',
            'PLAY_SERVICE_ACCOUNT': 'studio-a/play-service-account.json', 'label': 'Studio A'}))
        folder = self.home.path / 'games' / 'harbor'
        folder.mkdir(parents=True)
        (folder / 'tidewarden.config.json').write_text(json.dumps({
            'name': 'Harbor Lights', 'apple': {'bundleId': HARBOR, 'appId': '6450112233'},
            'play': {'packageName': HARBOR}}))
        self.home.app_data.mkdir(parents=True, exist_ok=True)
        (self.home.app_data / 'state.json').write_text(json.dumps({
            'version': 2,
            'projects': [{'id': FOLDER_ID, 'path': str(folder), 'name': 'Harbor Lights', 'playAccount': PLAY_ID,
                          'appleAccount': APPLE_ID, 'added': '2024-01-01T00:00:00Z'}],
            'accounts': [
                {'id': APPLE_ID, 'label': 'Studio A', 'kind': 'apple', 'created': '2024-01-01T00:00:00Z',
                 'studio': None, 'profile': 'studio-a'},
                {'id': PLAY_ID, 'label': 'Studio A', 'kind': 'play', 'created': '2024-01-01T00:00:00Z',
                 'studio': None, 'profile': 'studio-a'}],
            'studios': [],
            'settings': {'refresh': {'parallel': parallel, 'autoRead': auto_read}},
        }))
        return folder

    def assert_no_key_text_anywhere(self, *answers) -> None:
        logs = self.home.app_data / 'logs'
        texts = [p.read_text(errors='replace') for p in logs.glob('*.log')]
        if self.record.exists():
            texts.append(self.record.read_text())
        texts += [json.dumps(a) for a in answers]
        for text in texts:
            self.assertNotIn(KEY_BODY, text)
            self.assertNotIn(PLAY_PRIVATE, text)

    def listing_name(self, s) -> str:
        live = s.invoke('sidecar_call', {'method': 'listing.live', 'projectId': FOLDER_ID, 'params': None, 'job': None})
        self.assertTrue(live['ok'], live)
        locales = live['value']['data']['apple']['locales']
        return next(l['values']['name'] for l in locales if l['locale'] == 'en-US')


class Accounts(StoreRoadsTest):
    def test_keys_added_through_the_dialog_share_one_profile_and_list(self):
        s = self.start()
        p8, play = self.key_files()

        refused = s.invoke('account_add_apple', {'label': 'Studio A', 'keyId': 'abcde12345', 'issuerId': ISSUER,
                                                 'studio': None})
        self.assertEqual(refused, error(
            'key id: 10 letters or digits, as shown in App Store Connect > Users and Access > Integrations'))
        self.answer_dialogs('cancel')
        cancelled = s.invoke('account_add_play', {'label': 'Studio A', 'studio': None})
        self.assertEqual(cancelled, {'ok': True, 'value': None})
        self.assertFalse(self.creds.exists())

        self.answer_dialogs(f'file:{p8}', f'file:{play}')
        view = self.invoke_ordered(s, 'account_add_apple', {'label': ' Studio A ', 'keyId': ' ABCDE12345',
                                                            'issuerId': ISSUER.upper(), 'studio': None})
        apple = {'ok': True, 'value': view}
        self.assertEqual(list(view), ['id', 'label', 'kind', 'created', 'studio', 'profile'])
        self.assertEqual((view['id'], view['label'], view['kind'], view['profile']),
                         (APPLE_ID, 'Studio A', 'apple', 'studio-a'))
        played = s.invoke('account_add_play', {'label': 'Studio A', 'studio': None})
        self.assertTrue(played['ok'], played)
        self.assertEqual((played['value']['id'], played['value']['profile']), (PLAY_ID, 'studio-a'))

        self.assertEqual((self.creds / 'studio-a.json').read_text(),
                         '{\n'
                         f'  "ASC_ISSUER_ID": "{ISSUER}",\n'
                         '  "ASC_KEY_ID": "ABCDE12345",\n'
                         '  "ASC_P8": "studio-a/app-store-connect.p8",\n'
                         '  "PLAY_SERVICE_ACCOUNT": "studio-a/play-service-account.json",\n'
                         '  "label": "Studio A"\n'
                         '}\n')
        self.assertEqual((self.creds / 'studio-a' / 'app-store-connect.p8').read_text(), P8)
        self.assertEqual((self.creds / 'studio-a' / 'play-service-account.json').read_text(),
                         json.dumps(PLAY_KEY, sort_keys=True, separators=(',', ':')))
        for path, mode in [(self.creds, 0o700), (self.creds / 'studio-a', 0o700), (self.creds / 'studio-a.json', 0o600),
                           (self.creds / 'studio-a' / 'app-store-connect.p8', 0o600),
                           (self.creds / 'studio-a' / 'play-service-account.json', 0o600)]:
            self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), mode, path)

        listed = s.invoke('accounts_list')
        self.assertEqual([a['id'] for a in listed['value']], [APPLE_ID, PLAY_ID])

        self.answer_dialogs(f'file:{p8}')
        again = s.invoke('account_add_apple', {'label': 'Renamed', 'keyId': 'ABCDE12345', 'issuerId': ISSUER,
                                               'studio': None})
        self.assertEqual((again['value']['id'], again['value']['label']), (APPLE_ID, 'Renamed'))
        self.assertEqual([a['label'] for a in s.invoke('accounts_list')['value']], ['Renamed', 'Studio A'])

        self.assertEqual([(d['dialog'], d['parent'], d['title'], d['filters']) for d in self.dialogs()], [
            ('open-file', 'main', 'Google Play service account key (JSON)', [{'name': 'JSON key', 'extensions': ['json']}]),
            ('open-file', 'main', 'App Store Connect API key (.p8)', [{'name': 'API key', 'extensions': ['p8']}]),
            ('open-file', 'main', 'Google Play service account key (JSON)', [{'name': 'JSON key', 'extensions': ['json']}]),
            ('open-file', 'main', 'App Store Connect API key (.p8)', [{'name': 'API key', 'extensions': ['p8']}]),
        ])
        self.assert_no_key_text_anywhere(apple, played, listed)


class ReadsAndWrites(StoreRoadsTest):
    def test_reads_are_cached_writes_are_dry_runs_and_confirmed_writes_need_ok(self):
        # The page's own start-up reads would refill the cache between this read and its check.
        self.seed_workspace(auto_read=False)
        s = self.start()

        read = s.invoke('sidecar_call', {'method': 'apple.status', 'projectId': FOLDER_ID,
                                         'params': {'args': {}}, 'job': 'read-1'})
        self.assertTrue(read['ok'], read)
        self.assertIs(read['value']['ok'], True)
        progress = s.wait_for("return window.__progress.filter((p) => p.job === 'read-1');")
        self.assertIn('Harbor Lights', progress[0]['params']['line'])
        cached = s.invoke('cache_get', {'method': 'apple.status', 'projectId': FOLDER_ID, 'args': {}})
        self.assertEqual(cached['value']['value'], read['value'])

        # The host sent the key texts (masked in the record), never a path, and no key to inspect.
        sent = [json.loads(line) for line in self.record.read_text().splitlines()]
        status = next(m for m in sent if m.get('method') == 'apple.status')
        self.assertEqual(status['params']['project'], str(self.home.path / 'games' / 'harbor'))
        self.assertEqual(sorted(status['params']['credentials']),
                         ['ASC_ISSUER_ID', 'ASC_KEY_ID', 'ASC_P8', 'PLAY_SERVICE_ACCOUNT'])

        refused = s.invoke('sidecar_call', {'method': 'apple.status', 'projectId': FOLDER_ID,
                                            'params': {'dryRun': False}, 'job': None})
        self.assertEqual(refused, error("param 'dryRun' is not allowed from the window"))

        before = self.listing_name(s)
        args = {'store': 'apple', 'lang': 'en-US', 'fields': {'name': 'Harbor Lights HD'}}
        dry = s.invoke('sidecar_call', {'method': 'listing.set', 'projectId': FOLDER_ID,
                                        'params': {'args': args}, 'job': None})
        self.assertTrue(dry['ok'] and dry['value']['ok'], dry)
        self.assertEqual(self.listing_name(s), before)

        self.answer_dialogs('cancel')
        cancelled = {'value': self.invoke_ordered(s, 'write_with_confirm', {
            'method': 'listing.set', 'projectId': FOLDER_ID, 'args': args, 'job': 'w-1'})}
        self.assertEqual(list(cancelled['value']), ['confirmed', 'stage', 'dryRun'])
        self.assertEqual((cancelled['value']['confirmed'], cancelled['value']['stage']), (False, 'dialog'))
        self.assertEqual(self.listing_name(s), before)
        dialog = self.dialogs()[-1]
        self.assertEqual((dialog['dialog'], dialog['parent'], dialog['kind'], dialog['title'], dialog['buttons']),
                         ('confirm', 'main', 'warning', 'Apply: Set listing text', ['Apply', 'Cancel']))
        self.assertEqual(dialog['message'],
                         'Set listing text \u00b7 Harbor Lights\n\nWrites listing fields of one language to one store.'
                         '\n\nThis changes your store records (not public until you submit or release it).'
                         '\nIt replaces what is there now.\n\nDry run (tidewarden listing set --store apple --lang en-US):\n'
                         + '\n'.join(l for l in cancelled['value']['dryRun']['output'].split('\n') if l.strip()))

        self.answer_dialogs('ok')
        done = {'value': self.invoke_ordered(s, 'write_with_confirm', {
            'method': 'listing.set', 'projectId': FOLDER_ID, 'args': args, 'job': None})}
        self.assertEqual(list(done['value']), ['confirmed', 'stage', 'dryRun', 'result'])
        self.assertEqual((done['value']['confirmed'], done['value']['stage']), (True, 'done'))
        self.assertEqual(self.listing_name(s), 'Harbor Lights HD')
        sets = [m for m in map(json.loads, self.record.read_text().splitlines()) if m.get('method') == 'listing.set']
        self.assertEqual([m['params']['dryRun'] for m in sets], [True, True, True, False])
        self.assertIn('confirmToken', sets[-1]['params'])
        self.assert_no_key_text_anywhere(read, dry, cancelled, done)

    def test_live_portfolio_reports_each_app_and_keeps_the_cache(self):
        # Without the page's own live read, which would replace the cached whole with its own.
        self.seed_workspace(parallel=2, auto_read=False)
        s = self.start()
        store = f'store:android:{PLAY_ID}:com.tidewarden.demo.moontide'
        live = s.invoke('portfolio_status', {'live': True, 'stores': [store], 'job': 'pf'})
        self.assertTrue(live['ok'], live)
        self.assertEqual([a['project'] for a in live['value']['apps']], [str(self.home.path / 'games' / 'harbor'), store])
        events = s.wait_for("const e = window.__progress.filter((p) => p.job === 'pf');"
                            "return e.length === 2 ? e : null;")
        self.assertEqual(sorted(e['params']['n'] for e in events), [1, 2])
        self.assertTrue(all(e['params']['requestId'] == 0 and e['params']['total'] == 2 for e in events))
        self.assertEqual(sorted(e['params']['project'] for e in events),
                         sorted([str(self.home.path / 'games' / 'harbor'), store]))
        whole = s.invoke('cache_get', {'method': 'portfolio.status', 'projectId': '*', 'args': {'live': True}})
        self.assertEqual(whole['value']['value'], live['value'])
        one = s.invoke('cache_get', {'method': 'portfolio.app', 'projectId': store, 'args': {}})
        self.assertEqual(one['value']['value'], live['value']['apps'][1])
        bad = s.invoke('portfolio_status', {'live': True, 'stores': ['store:' + 'x' * 401], 'job': None})
        self.assertEqual(bad, error('store target: too long'))


class Cancelling(StoreRoadsTest):
    def test_job_cancel_ends_a_held_read_and_a_live_portfolio(self):
        self.seed_workspace()
        s = self.start(TIDEWARDEN_STANDIN_FAULT='hold')
        s.execute("window.__held = window.__TIDEWARDEN_IPC__.invoke('sidecar_call', {method: 'apple.status',"
                  " projectId: arguments[0], params: null, job: 'slow'}).then((v) => ({ok: true, v}),"
                  " (e) => ({ok: false, e})); window.__held.then((r) => { window.__heldDone = r; });", FOLDER_ID)
        s.wait_for("return window.__progress.some((p) => p.job === 'slow');")
        self.assertEqual(s.invoke('job_cancel', {'job': 'slow'}), {'ok': True, 'value': True})
        ended = s.wait_for('return window.__heldDone;')
        self.assertEqual(ended, {'ok': False, 'e': {'code': -32800, 'message': 'request cancelled'}})
        self.assertIsNone(s.invoke('cache_get', {'method': 'apple.status', 'projectId': FOLDER_ID, 'args': {}})['value'])

        s.execute("window.__pf = null; window.__TIDEWARDEN_IPC__.invoke('portfolio_status', {live: true, stores: [],"
                  " job: 'pfc'}).then((v) => { window.__pf = {ok: true, v}; }, (e) => { window.__pf = {ok: false, e}; });")
        s.wait_for("return window.__progress.some((p) => p.job === 'pfc:p');")
        self.assertEqual(s.invoke('job_cancel', {'job': 'pfc'}), {'ok': True, 'value': True})
        self.assertEqual(s.wait_for('return window.__pf;'),
                         {'ok': False, 'e': {'code': -32800, 'message': 'request cancelled'}})


class PickersAndExport(StoreRoadsTest):
    def test_pickers_start_in_the_folder_and_export_saves_under_home(self):
        folder = self.seed_workspace()
        s = self.start()
        art = folder / 'icon.PNG'
        art.write_bytes(b'x')
        self.answer_dialogs(f'file:{art}', f'file:{folder / "a.webp"}')
        self.assertEqual(s.invoke('image_pick', {'projectId': FOLDER_ID}), {'ok': True, 'value': str(art)})
        self.assertEqual(s.invoke('image_pick', {'projectId': FOLDER_ID}), error('pick a .png or .jpg file'))
        self.assertEqual(s.invoke('price_sheet_pick', {'projectId': 'store:ios:x'}), error('unknown project'))
        self.assertEqual([(d['title'], d['start']) for d in self.dialogs()],
                         [('Choose an image (PNG or JPEG)', str(folder))] * 2)

        too_big = s.execute_async("const done = arguments[arguments.length - 1];"
                                  "window.__TIDEWARDEN_IPC__.invoke('export_save', {name: 'r', kind: 'csv',"
                                  " content: 'x'.repeat(16777217), personal: false}).then((v) => done({ok: true, v}),"
                                  " (e) => done({ok: false, e}));")
        self.assertEqual(too_big, {'ok': False, 'e': {'code': -1, 'message': 'export: too big'}})
        self.assertEqual(len(self.dialogs()), 2)

        target = self.home.path / 'Downloads' / 'reviews.csv'
        target.parent.mkdir()
        self.answer_dialogs('ok', f'file:{target}')
        saved = s.invoke('export_save', {'name': 'Reviews: week/1.csv', 'kind': 'csv', 'content': 'a,b\n1,2\n',
                                         'personal': True})
        self.assertEqual(saved, {'ok': True, 'value': '~/Downloads/reviews.csv'})
        self.assertEqual(target.read_text(), 'a,b\n1,2\n')
        confirm, save = self.dialogs()[-2:]
        self.assertEqual((confirm['title'], confirm['buttons']), ('Personal data', ['Save on this computer', 'Cancel']))
        self.assertEqual((save['dialog'], save['title'], save['name'], save['filters'], save['overwriteConfirm']),
                         ('save-file', 'Export', 'Reviews- week-1.csv', [{'name': 'csv', 'extensions': ['csv']}], True))
