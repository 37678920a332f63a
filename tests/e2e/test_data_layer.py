"""The data layer through the real program and the stand-in: three demo game folders and one
credential profile holding both store keys. Everything is read once at start at the stores'
pace, a restart within the age limits reads nothing again, Refresh all reads everything,
App Store quota trouble slows only the App Store, auto-read off reads nothing until asked,
and a live read cancelled from its toast ends as "Cancelled"."""
import hashlib
import json
from collections import Counter

from harness import ProgramTest

P8 = '-----BEGIN PRIVATE KEY-----\nMIGTAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBHkwdwIBAQQgDATALAYERKEY\n-----END PRIVATE KEY-----\n'
PLAY_KEY = {'type': 'service_account', 'client_email': 'svc@demo.iam.gserviceaccount.com',
            'private_key': '-----BEGIN PRIVATE KEY-----\nDATALAYERPLAYKEY\n-----END PRIVATE KEY-----\n'}
GAMES = [('Harbor Lights', 'com.tidewarden.demo.harborlights', '6450112233'),
         ('Kelp Forest Rush', 'com.tidewarden.demo.kelprush', '6450112234'),
         ('Moon Tide Solitaire', 'com.tidewarden.demo.moontide', '6450112235')]
# The reads of a folder app on both stores, with their arguments.
APP_READS = {'apple.status': {}, 'apple.testflight_status': {}, 'play.status': {}, 'reviews.list': {'days': 30},
             'health': {}, 'scan': {}, 'project.listings': {}, 'project.editable': {}, 'catalog.diff': {},
             'prices.current': {}, 'validate': {}, 'analytics.compare': {}, 'aso.audit': {}, 'apple.ppo_status': {}}

BOOTED = "return document.documentElement.getAttribute('data-booted') === '1';"
READY = "const d = window.__tidewardenData; return !!d && d.ready && d.apps.length >= 3;"
IDLE = ("const d = window.__tidewardenData;"
        "return !!d && d.ready && !d.registry.state({tags: ['all', 'portfolio-check', 'import']}).busy"
        " && d.scheduler.stats().queued + d.scheduler.stats().running === 0;")
READ_ALL = ("const [force, done] = arguments; window.__tidewardenData.readAll(force).then(done, () => done(false));")


def account_id(kind: str, profile: str) -> str:
    return hashlib.sha256(f'{kind}:{profile}'.encode()).hexdigest()[:16]


APPLE_ID = account_id('apple', 'studio')
PLAY_ID = account_id('play', 'studio')


def seed_games(home, auto_read: bool = True) -> dict[str, str]:
    """Three demo game folders and one credential profile with both store keys; answers each
    game's folder by name."""
    folders = {}
    creds = home.path / '.tidewarden' / 'credentials'
    (creds / 'studio').mkdir(parents=True)
    (creds / 'studio' / 'app-store-connect.p8').write_text(P8)
    (creds / 'studio' / 'play-service-account.json').write_text(json.dumps(PLAY_KEY))
    (creds / 'studio.json').write_text(json.dumps({
        'ASC_KEY_ID': 'DATA123456', 'ASC_ISSUER_ID': '0a1b2c3d-0000-1111-2222-333344445555',
        'ASC_P8': 'studio/app-store-connect.p8', 'PLAY_SERVICE_ACCOUNT': 'studio/play-service-account.json',
        'label': 'Studio'}))
    projects = []
    for n, (name, bundle, apple) in enumerate(GAMES):
        folder = home.path / 'games' / bundle.rsplit('.', 1)[1]
        folder.mkdir(parents=True)
        (folder / 'tidewarden.config.json').write_text(json.dumps({
            'name': name, 'profile': 'game', 'apple': {'bundleId': bundle, 'appId': apple},
            'play': {'packageName': bundle}}))
        # One analytics snapshot, so the folder's analytics read has data (and is kept).
        (folder / '.tidewarden' / 'analytics').mkdir(parents=True)
        (folder / '.tidewarden' / 'analytics' / 'snapshot-1.json').write_text('{}')
        folders[name] = str(folder)
        projects.append({'id': f'00000000000000a{n}', 'path': str(folder), 'name': name, 'playAccount': PLAY_ID,
                         'appleAccount': APPLE_ID, 'added': '2024-01-01T00:00:00Z'})
    home.app_data.mkdir(parents=True, exist_ok=True)
    (home.app_data / 'state.json').write_text(json.dumps({
        'version': 2, 'projects': projects,
        'accounts': [
            {'id': APPLE_ID, 'label': 'Studio', 'kind': 'apple', 'created': '2024-01-01T00:00:00Z', 'studio': None, 'profile': 'studio'},
            {'id': PLAY_ID, 'label': 'Studio', 'kind': 'play', 'created': '2024-01-01T00:00:00Z', 'studio': None, 'profile': 'studio'}],
        'studios': [],
        'settings': {'refresh': {'autoRead': auto_read, 'everyMinutes': 0}}}))
    return folders


class DataLayerTest(ProgramTest):
    def setUp(self):
        super().setUp()
        self.record = self.home.path / 'standin-record.jsonl'
        self.folders = {}

    def seed(self, auto_read: bool = True) -> None:
        self.folders = seed_games(self.home, auto_read)

    def start(self, **env):
        s = self.session(env={'TIDEWARDEN_STANDIN_RECORD': str(self.record), **env})
        s.wait_for(BOOTED)
        s.wait_for(READY, 30)
        return s

    def requests(self) -> list[dict]:
        if not self.record.exists():
            return []
        lines = [json.loads(line) for line in self.record.read_text().splitlines()]
        return [m for m in lines if 'id' in m and isinstance(m.get('method'), str)]

    def app_reads(self) -> Counter:
        """(game, method, args) of every app read the stand-in received."""
        names = {path: name for name, path in self.folders.items()}
        out = Counter()
        for m in self.requests():
            p = m.get('params', {})
            if m['method'] in APP_READS and p.get('project') in names:
                out[(names[p['project']], m['method'], json.dumps(p.get('args', {}), sort_keys=True))] += 1
        return out

    def expected_reads(self, times: int = 1) -> Counter:
        return Counter({(name, method, json.dumps(args, sort_keys=True)): times
                        for name in self.folders for method, args in APP_READS.items()})

    def text(self, s, selector: str) -> str:
        return s.execute("const e = document.querySelector(arguments[0]); return e ? e.textContent : '';", selector)

    def read_everything_once(self, s) -> None:
        s.wait_for("const d = window.__tidewardenData; return !!d.live;", 60)
        s.wait_for(IDLE, 120)
        self.assertEqual(self.app_reads(), self.expected_reads())

    def test_first_start_reads_everything_once_at_the_stores_pace(self):
        self.seed()
        s = self.start()
        self.read_everything_once(s)
        methods = [m['method'] for m in self.requests()]
        live = next(i for i, m in enumerate(self.requests()) if m['method'] == 'portfolio.status' and m['params'].get('live'))
        first_app_read = next(i for i, m in enumerate(methods) if m in APP_READS)
        self.assertLess(live, first_app_read)
        icons = Counter(m['params'].get('project') for m in self.requests() if m['method'] == 'project.icon')
        self.assertEqual(icons, Counter(self.folders.values()))
        # Starts on one credential are at least 250 ms apart.
        starts = s.execute("return window.__tidewardenReadStarts;")
        by_credential = {}
        for start in starts:
            for credential in start['accounts']:
                by_credential.setdefault(credential, []).append(start['at'])
        self.assertEqual(set(by_credential), {f'apple:{APPLE_ID}', f'play:{PLAY_ID}'})
        for credential, times in by_credential.items():
            times.sort()
            gaps = [b - a for a, b in zip(times, times[1:])]
            self.assertGreaterEqual(min(gaps), 250, credential)
        # What the shell shows of it.
        names = s.execute("return [...document.querySelectorAll('.side-n')].map((e) => e.textContent);")
        self.assertEqual(Counter(names), Counter(self.folders.keys()))
        statuses = s.execute("return [...document.querySelectorAll('[data-testid=side-status]')].map((e) => e.textContent);")
        self.assertTrue(all(statuses), statuses)
        s.wait_for("const e = document.querySelector('[data-testid=reader-line]');"
                   " return !!e && e.textContent.includes('Everything read');")
        reader = self.text(s, '[data-testid=reader-line]')
        self.assertRegex(reader, r'App Store [\d,]+ / 3,600 per hour')
        self.assertEqual(self.text(s, '.topbar .stamp'), 'Stores read just now')

    def test_a_restart_reads_nothing_again_and_refresh_all_reads_everything(self):
        self.seed()
        s = self.start()
        self.read_everything_once(s)
        s.close()
        before = len(self.requests())
        s = self.start()
        self.assertTrue(s.execute_async(READ_ALL, False))
        s.wait_for(IDLE, 60)
        self.assertEqual(self.app_reads(), self.expected_reads())
        self.assertFalse([m for m in self.requests()[before:] if m['method'] == 'portfolio.status' and m['params'].get('live')])
        # The button shows the end of the reads up to 200 ms after the registry (its updates are
        # coalesced): a click on it while it still shows them busy would be ignored.
        s.wait_for("const b = document.querySelector('[data-testid=refresh-all]'); return !!b && !b.disabled;")
        # The busy title lasts only while the reads run: it is watched for, not polled.
        s.execute("window.__joinTitle = false;"
                  "new MutationObserver(() => { if (document.querySelector('[data-testid=refresh-all]')?.title"
                  " === 'Already reading: this joins the read in progress') window.__joinTitle = true; })"
                  ".observe(document.body, {subtree: true, attributes: true, attributeFilter: ['title']});"
                  "document.querySelector('[data-testid=refresh-all]').click();")
        s.wait_for("return window.__joinTitle;")
        s.wait_for(IDLE, 120)
        self.assertEqual(self.app_reads(), self.expected_reads(2))
        # Importing the accounts' store apps leaves each folder app single.
        s.execute_async("const done = arguments[0]; window.__tidewardenData.importApps().then(() => done(true), () => done(false));")
        s.wait_for(IDLE, 60)
        names = s.execute("return window.__tidewardenData.apps.map((a) => [a.name, a.pairing]);")
        for game in self.folders:
            self.assertEqual([n for n in names if n[0] == game], [[game, 'folder']], names)

    def test_a_low_app_store_quota_stops_app_store_reads_and_google_play_goes_on(self):
        self.seed()
        s = self.start(TIDEWARDEN_STANDIN_FAULT='apple-quota-low')
        paused = s.wait_for("const d = window.__tidewardenData;"
                            " return Object.entries(d.scheduler.stats().paused).find(([c]) => c.startsWith('apple:'));", 60)
        # Google Play goes on: every app's play.status is read.
        s.wait_for("const d = window.__tidewardenData;"
                   " return d.apps.every((a) => d.registry.outcome(`${a.target}\u001fplay.status\u001f{}`));", 60)
        play = sum(n for (game, method, _), n in self.app_reads().items() if method == 'play.status')
        self.assertEqual(play, 3)
        # No read on the App Store key starts after the answer that said the quota is low.
        answered = paused[1] - 600000
        starts = s.execute("return window.__tidewardenReadStarts;")
        apple_starts = [x['at'] for x in starts if any(c.startswith('apple:') for c in x['accounts'])]
        self.assertTrue(apple_starts)
        self.assertLessEqual(max(apple_starts), answered)
        self.assertTrue(s.execute("return window.__tidewardenData.scheduler.stats().queued > 0;"))
        s.wait_for("const e = document.querySelector('[data-testid=reader-line]');"
                   " return !!e && e.textContent.includes('Slowed down by the store');")
        self.assertIn('App Store 90 / 3,600 per hour', self.text(s, '[data-testid=reader-line]'))

    def test_auto_read_off_reads_no_store_until_refresh_all(self):
        self.seed(auto_read=False)
        s = self.start()
        s.wait_for(IDLE, 60)
        self.assertEqual(self.app_reads(), Counter())
        self.assertFalse([m for m in self.requests() if m['method'] == 'portfolio.status' and m['params'].get('live')])
        statuses = s.execute("return [...document.querySelectorAll('[data-testid=side-status]')].map((e) => e.textContent);")
        self.assertEqual(statuses, ['Not read yet'] * 3)
        s.wait_for("const e = document.querySelector('[data-testid=reader-line]');"
                   " return !!e && e.textContent.includes('Auto-read is off');")
        s.wait_for("const b = document.querySelector('[data-testid=refresh-all]'); return !!b && !b.disabled;")
        s.execute("document.querySelector('[data-testid=refresh-all]').click();")
        s.wait_for("return !!window.__tidewardenData.live;", 60)
        s.wait_for(IDLE, 120)
        self.assertEqual(self.app_reads(), self.expected_reads())

    def test_a_live_read_cancelled_from_its_toast_ends_as_cancelled(self):
        self.seed(auto_read=False)
        s = self.start(TIDEWARDEN_STANDIN_FAULT='hold')
        s.execute("window.__tidewardenData.refreshPortfolio(true);")
        s.wait_for("return [...document.querySelectorAll('.toast')].some((t) => t.textContent.includes('Reading the stores'));")
        s.execute("const t = [...document.querySelectorAll('.toast')].find((t) => t.textContent.includes('Reading the stores'));"
                  " [...t.querySelectorAll('button')].find((b) => b.textContent === 'Cancel').click();")
        s.wait_for("return [...document.querySelectorAll('.toast')].some((t) => t.textContent.includes('Cancelled'));", 30)


if __name__ == '__main__':
    import unittest
    unittest.main()
