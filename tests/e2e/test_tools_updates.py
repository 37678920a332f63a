"""Tool downloads and self-updates through the real program, against a loopback HTTPS server
that answers the download and update host names (a CA made for the test; the program trusts it
through its test-build seams): the Dependencies screen installing Chrome for Testing, the
pinned ffmpeg refusing other bytes, a cancel of a stalled download, an escaping zip, a Chrome zip
whose platform folder is a link (refused, the earlier copy kept), a version
banner run that never ends (stopped at the limit, or at once by a cancel), the automatic update
task's passes, the updates card refusing a foreign signature and then installing a signed package
and restarting, and an automatic update's restart stopping a running Fix with AI agent and a
running tool download."""
import base64
from datetime import datetime
import io
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zipfile
from pathlib import Path

import harness
from harness import BUILD, ROOT, ProgramTest, connect_map
from test_ai_fix import FAKE_AGENT, FINDING as AI_FINDING, PROJECT as AI_PROJECT, git as ai_git, group_alive
from test_ai_fix import wait_until as ai_wait_until

BOOTED = "return document.documentElement.getAttribute('data-booted') === '1';"
SHOTS = Path(os.environ.get('TIDEWARDEN_SCREENSHOTS', BUILD / 'screenshots'))
SERVER = ROOT / 'tests' / 'fixtures' / 'https_server.py'
ENDPOINT = 'googlechromelabs.github.io /chrome-for-testing/last-known-good-versions-with-downloads.json'
ZIP_PATH = '/chrome-for-testing-public/131.0.6778.85/linux64/chrome-linux64.zip'
FFMPEG_PATH = ('/BtbN/FFmpeg-Builds/releases/download/autobuild-2026-10-10-13-04/'
               'ffmpeg-n9.0.2-25-g67b60c310b-linux64-gpl-9.0.tar.xz')
SIGNATURE_REFUSED = "the update's signature does not match this app's key: not installed"


class HttpsServer:
    def __init__(self) -> None:
        self.dir = Path(tempfile.mkdtemp(prefix='tw-https-'))
        (self.dir / 'routes.json').write_text('{}')
        self.proc = subprocess.Popen([sys.executable, str(SERVER), '--dir', str(self.dir)],
                                     stdout=subprocess.PIPE, text=True, start_new_session=True)
        self.port = int(self.proc.stdout.readline())

    def routes(self, table: dict) -> None:
        (self.dir / 'routes.json').write_text(json.dumps(table))

    def requests(self) -> list[dict]:
        log = self.dir / 'requests.log'
        return [json.loads(l) for l in log.read_text().splitlines()] if log.exists() else []

    def env(self) -> dict[str, str]:
        return {'TIDEWARDEN_TEST_HTTPS_CA': str(self.dir / 'ca.pem'),
                'TIDEWARDEN_TEST_HTTPS_CONNECT': connect_map(self.port)}

    def stop(self) -> None:
        os.killpg(self.proc.pid, signal.SIGKILL)
        self.proc.wait()
        self.proc.stdout.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def kill_group(group: int) -> None:
    """Ends what is left of a process group. Not through the kill command: procps-ng 4.0.2 reads
    `kill -KILL -1211` as the group -1, which ends every process of the user."""
    if group > 1:
        try:
            os.killpg(group, signal.SIGKILL)
        except ProcessLookupError:
            pass


def zip_bytes(entries: list[tuple[str, bytes, int]]) -> bytes:
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, 'w') as z:
        for name, data, mode in entries:
            info = zipfile.ZipInfo(name)
            info.create_system = 3
            info.external_attr = mode << 16
            z.writestr(info, data)
    return buffer.getvalue()


def chrome_zip(version: str) -> bytes:
    script = f"#!/bin/sh\necho 'Google Chrome for Testing {version}'\n".encode()
    return zip_bytes([('chrome-linux64/', b'', 0o040755), ('chrome-linux64/chrome', script, 0o100755),
                      ('chrome-linux64/resources.pak', b'x' * 200_000, 0o100644)])


def tree(root: Path) -> dict[str, object]:
    """Every entry below `root`, links not followed: a file's bytes, a link's target, or 'folder'."""
    out: dict[str, object] = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = Path(folder) / name
            key = str(path.relative_to(root))
            if path.is_symlink():
                out[key] = ('link', os.readlink(path))
            elif path.is_dir():
                out[key] = 'folder'
            else:
                out[key] = path.read_bytes()
    return out


def endpoint_doc(version: str) -> str:
    return json.dumps({'channels': {'Stable': {'version': version, 'downloads': {'chrome': [
        {'platform': 'linux64', 'url': f'https://storage.googleapis.com{ZIP_PATH}'}]}}}})


class ServedTest(ProgramTest):
    def setUp(self):
        super().setUp()
        self.server = HttpsServer()
        self.addCleanup(self.server.stop)
        self.files = Path(tempfile.mkdtemp(prefix='tw-files-'))
        self.addCleanup(shutil.rmtree, self.files, True)

    def serve(self, name: str, data: bytes) -> str:
        path = self.files / name
        path.write_bytes(data)
        return str(path)

    def open_screen(self, s, name: str) -> None:
        s.wait_for(BOOTED)
        s.execute(f"location.hash = '#screen={name}'; location.reload();")
        s.wait_for(f"return !!document.querySelector('[data-test-screen=\"{name}\"]');", 20)

    def host_log(self) -> str:
        log = self.home.app_data / 'logs' / 'host.log'
        return log.read_text() if log.exists() else ''

    def wait_for_log(self, text: str, timeout: float) -> None:
        deadline = time.monotonic() + timeout
        while text not in self.host_log():
            if time.monotonic() > deadline:
                self.fail(f'host.log never showed {text!r}:\n{self.host_log()}')
            time.sleep(0.1)


class Tools(ServedTest):
    def test_chrome_installs_from_the_dependencies_screen(self):
        zip_file = self.serve('chrome.zip', chrome_zip('131.0.6778.85'))
        self.server.routes({
            ENDPOINT: {'body_file': self.serve('doc.json', endpoint_doc('131.0.6778.85').encode())},
            f'storage.googleapis.com {ZIP_PATH}': {'body_file': zip_file},
        })
        s = self.session(env=self.server.env())
        self.open_screen(s, 'dependencies')
        s.wait_for("return !!document.querySelector('[data-tool=\"chrome\"] .btn-primary');", 30)
        SHOTS.mkdir(parents=True, exist_ok=True)
        s.screenshot(SHOTS / 'dependencies-before.png')
        s.execute("window.__events = []; window.__keys = [];"
                  "window.__TIDEWARDEN_IPC__.listen('tool-download', (e) => {"
                  "  window.__events.push(e.payload); window.__keys.push(Object.keys(e.payload)); });")
        s.execute("document.querySelector('[data-tool=\"chrome\"] .btn-primary').click();")
        # The install stops the sidecar; the screen's next read starts one that finds the copy.
        s.wait_for("const row = document.querySelector('[data-tool=\"chrome\"]');"
                   "return row && row.textContent.includes('App copy');", 60)
        s.screenshot(SHOTS / 'dependencies-after.png')
        row = s.execute("return document.querySelector('[data-tool=\"chrome\"]').textContent;")
        self.assertIn('Google Chrome for Testing 131.0.6778.85', row)
        self.assertIn('Remove', row)
        stages = []
        for event in s.execute('return window.__events;'):
            if not stages or stages[-1] != event['stage']:
                stages.append(event['stage'])
        self.assertEqual(stages, ['resolve', 'download', 'unpack', 'verify', 'install', 'done'])
        # Every payload's members in the record's own order, `message` only where there is one.
        declared = ['job', 'tool', 'stage', 'received', 'total', 'message']
        for keys in s.execute('return window.__keys;'):
            self.assertIn(keys, [declared[:5], declared])
        chrome = self.home.app_data / 'tools' / 'chrome' / 'chrome'
        self.assertTrue(os.access(chrome, os.X_OK))
        self.assertEqual([p.name for p in (self.home.app_data / 'tools').iterdir()], ['chrome'])

    def test_the_screens_speak_turkish(self):
        s = self.session(env=self.server.env())
        s.wait_for(BOOTED)
        s.execute("localStorage.setItem('tidewarden.prefs.v1', JSON.stringify({lang: 'tr'}));")
        self.open_screen(s, 'dependencies')
        s.wait_for("return document.body.textContent.includes('Bu bilgisayardaki araçlar')"
                   " && !!document.querySelector('[data-tool=\"git\"]');", 30)
        SHOTS.mkdir(parents=True, exist_ok=True)
        s.screenshot(SHOTS / 'dependencies-tr.png')
        self.open_screen(s, 'updates')
        s.wait_for("return document.body.textContent.includes('Güncellemeleri denetle');")
        s.execute("[...document.querySelectorAll('button')].find((b) => b.textContent.includes('Güncellemeleri denetle')).click();")
        # Every host goes to the test server, which has no feed: the site's "no information" text.
        s.wait_for("const n = document.querySelector('[role=alert]');"
                   " return n && n.textContent.includes('no update information on updates.tidewarden.dev yet');", 30)
        s.screenshot(SHOTS / 'updates-tr.png')

    def test_refusals_leave_nothing_behind(self):
        self.server.routes({
            f'github.com {FFMPEG_PATH}': {'body': 'other bytes'},
            ENDPOINT: {'body_file': self.serve('doc.json', endpoint_doc('131.0.6778.85').encode())},
            f'storage.googleapis.com {ZIP_PATH}': {'body_file': self.serve('evil.zip', zip_bytes(
                [('chrome-linux64/chrome', b'#!/bin/sh\n', 0o100755), ('../../escape', b'x', 0o100644)]))},
        })
        s = self.session(env=self.server.env())
        s.wait_for(BOOTED)
        answer = s.invoke('tools_install', {'tool': 'ffmpeg', 'job': 'dl-ffmpeg-1'})
        self.assertEqual(answer, {'ok': False, 'error': {
            'code': -1, 'message': f'checksum mismatch for {FFMPEG_PATH} (deleted)'}})
        evil = s.invoke('tools_install', {'tool': 'chrome', 'job': 'dl-chrome-1'})
        self.assertFalse(evil['ok'])
        self.assertTrue(evil['error']['message'].startswith('invalid Zip archive: '), evil)
        tools = self.home.app_data / 'tools'
        self.assertEqual(list(tools.iterdir()) if tools.exists() else [], [])
        self.assertFalse((self.home.app_data / 'escape').exists())
        self.assertFalse((self.home.app_data.parent / 'escape').exists())

    def test_a_chrome_archive_whose_platform_folder_is_a_link_is_refused_and_the_copy_stays(self):
        zip_file = Path(self.serve('chrome.zip', chrome_zip('131.0.6778.85')))
        doc = Path(self.serve('doc.json', endpoint_doc('131.0.6778.85').encode()))
        self.server.routes({ENDPOINT: {'body_file': str(doc)}, f'storage.googleapis.com {ZIP_PATH}': {'body_file': str(zip_file)}})
        s = self.session(env=self.server.env())
        s.wait_for(BOOTED)
        self.assertEqual(s.invoke('tools_install', {'tool': 'chrome', 'job': 'dl-chrome-1'}),
                         {'ok': True, 'value': 'Chrome for Testing 131.0.6778.85'})
        tools = self.home.app_data / 'tools'
        before = tree(tools)

        # A newer version whose chrome-linux64 is a link: to another folder of the archive, or
        # to the archive's top (which would point tools/chrome at the tools folder).
        doc.write_text(endpoint_doc('150.0.7300.0'))
        script = b"#!/bin/sh\necho 'Google Chrome for Testing 150.0.7300.0'\n"
        hostile = {
            'another folder': [('build/', b'', 0o040755), ('build/chrome', script, 0o100755),
                               ('chrome-linux64', b'build', 0o120777)],
            'the top': [('chrome', script, 0o100755), ('chrome-linux64', b'.', 0o120777)],
        }
        for n, (what, entries) in enumerate(hostile.items()):
            with self.subTest(link_to=what):
                zip_file.write_bytes(zip_bytes(entries))
                answer = s.invoke('tools_install', {'tool': 'chrome', 'job': f'dl-chrome-link-{n}'})
                self.assertEqual(answer, {'ok': False, 'error': {
                    'code': -1, 'message': 'Chrome for Testing archive has an unexpected layout'}})
                self.assertEqual(tree(tools), before)
                info = s.invoke('tools_info')
                self.assertTrue(info['ok'], info)
                self.assertTrue(next(t for t in info['value'] if t['tool'] == 'chrome')['installed'])
                banner = subprocess.run([str(tools / 'chrome' / 'chrome'), '--version'], capture_output=True,
                                        text=True, check=True).stdout.strip()
                self.assertEqual(banner, 'Google Chrome for Testing 131.0.6778.85')

        # The screen still finds the earlier copy and offers to remove it.
        self.open_screen(s, 'dependencies')
        s.wait_for("const row = document.querySelector('[data-tool=\"chrome\"]');"
                   "return row && row.textContent.includes('App copy')"
                   " && row.textContent.includes('Google Chrome for Testing 131.0.6778.85');", 30)
        SHOTS.mkdir(parents=True, exist_ok=True)
        s.screenshot(SHOTS / 'dependencies-link-refused.png')

    def test_a_cancel_ends_a_stalled_download_at_once(self):
        self.server.routes({
            ENDPOINT: {'body_file': self.serve('doc.json', endpoint_doc('131.0.6778.85').encode())},
            f'storage.googleapis.com {ZIP_PATH}': {'stall': True, 'body': 'x' * 1000},
        })
        s = self.session(env=self.server.env())
        s.wait_for(BOOTED)
        s.execute("window.__done = null;"
                  "window.__TIDEWARDEN_IPC__.invoke('tools_install', {tool: 'chrome', job: 'dl-stall'})"
                  ".then((v) => { window.__done = {ok: v}; }, (e) => { window.__done = {error: e}; });")
        deadline = time.monotonic() + 30
        while not any(r['method'] == 'GET' and r['path'] == ZIP_PATH for r in self.server.requests()):
            self.assertLess(time.monotonic(), deadline, 'the archive was never asked for')
            time.sleep(0.05)
        self.assertEqual(s.invoke('job_cancel', {'job': 'dl-stall'}), {'ok': True, 'value': True})
        done = s.wait_for('return window.__done;', 10)
        self.assertEqual(done, {'error': {'code': -1, 'message': 'cancelled'}})
        tools = self.home.app_data / 'tools'
        self.assertEqual(list(tools.iterdir()) if tools.exists() else [], [])

    def serve_sleeping_chrome(self) -> Path:
        """A `chrome` that prints its banner, writes its pid, closes its outputs and sleeps."""
        marker = self.files / 'chrome-pid'
        script = ("#!/bin/sh\necho 'Google Chrome for Testing 131.0.6778.85'\n"
                  f"echo $$ > {marker}.tmp && mv {marker}.tmp {marker}\nexec >&- 2>&-\nexec sleep 600\n").encode()
        self.server.routes({
            ENDPOINT: {'body_file': self.serve('doc.json', endpoint_doc('131.0.6778.85').encode())},
            f'storage.googleapis.com {ZIP_PATH}': {'body_file': self.serve('chrome.zip', zip_bytes(
                [('chrome-linux64/', b'', 0o040755), ('chrome-linux64/chrome', script, 0o100755)]))},
        })
        return marker

    def test_a_banner_run_that_never_ends_is_stopped_at_the_limit(self):
        marker = self.serve_sleeping_chrome()
        # The test builds' seam shortens the 30 s limit.
        s = self.session(env={**self.server.env(), 'TIDEWARDEN_TEST_BANNER_LIMIT_MS': '8000'})
        s.wait_for(BOOTED)
        answer = s.invoke('tools_install', {'tool': 'chrome', 'job': 'dl-banner-1'})
        self.assertEqual(answer, {'ok': False, 'error': {'code': -1, 'message': (
            'unexpected version banner: Google Chrome for Testing 131.0.6778.85 (still running after 8 s: stopped)')}})
        self.assertFalse(Path(f'/proc/{int(marker.read_text())}/exe').exists())
        self.assertEqual(list((self.home.app_data / 'tools').iterdir()), [])

    def test_a_cancel_ends_a_banner_run_that_never_ends_at_once(self):
        marker = self.serve_sleeping_chrome()
        s = self.session(env=self.server.env())
        s.wait_for(BOOTED)
        s.execute("window.__done = null;"
                  "window.__TIDEWARDEN_IPC__.invoke('tools_install', {tool: 'chrome', job: 'dl-banner-2'})"
                  ".then((v) => { window.__done = {ok: v}; }, (e) => { window.__done = {error: e}; });")
        deadline = time.monotonic() + 30
        while not marker.exists():
            self.assertLess(time.monotonic(), deadline, 'the banner run never started')
            time.sleep(0.05)
        self.assertEqual(s.invoke('job_cancel', {'job': 'dl-banner-2'}), {'ok': True, 'value': True})
        # Only the cancel answers "cancelled"; the 30 s limit would answer with its own message.
        self.assertEqual(s.wait_for('return window.__done;', 20), {'error': {'code': -1, 'message': 'cancelled'}})
        self.assertFalse(Path(f'/proc/{int(marker.read_text())}/exe').exists())
        self.assertEqual(list((self.home.app_data / 'tools').iterdir()), [])

def minisign_key(folder: Path) -> str:
    folder.mkdir(parents=True, exist_ok=True)
    subprocess.run(['minisign', '-G', '-W', '-f', '-p', str(folder / 'k.pub'), '-s', str(folder / 'k.sec')],
                   check=True, capture_output=True)
    return base64.b64encode((folder / 'k.pub').read_bytes()).decode()


def minisign_sign(folder: Path, file: Path) -> str:
    sig = file.with_suffix('.minisig')
    subprocess.run(['minisign', '-S', '-s', str(folder / 'k.sec'), '-m', str(file), '-x', str(sig)],
                   check=True, capture_output=True)
    return base64.b64encode(sig.read_bytes()).decode()


class Updates(ServedTest):
    def setUp(self):
        super().setUp()
        # The program runs from a copy, so the update replaces the copy, not the build.
        self.app = Path(tempfile.mkdtemp(prefix='tw-app-'))
        self.addCleanup(shutil.rmtree, self.app, True)
        # Stripped, as released programs are (the package limit is 64 MiB).
        for name in ('tidewarden-desktop', 'tidewarden'):
            subprocess.run(['strip', '-o', str(self.app / name), str(BUILD / name)], check=True)
        self.addCleanup(setattr, harness, 'PROGRAM', harness.PROGRAM)
        harness.PROGRAM = self.app / 'tidewarden-desktop'
        self.addCleanup(self.kill_copies)
        self.key = self.files / 'key'
        self.pubkey = minisign_key(self.key)
        self.answers = self.home.path / 'answers.txt'
        self.answers.write_text('')

    def kill_copies(self) -> None:
        """Ends the programs started from the copy (the restarted one has no driver)."""
        for proc in Path('/proc').iterdir():
            try:
                if os.readlink(proc / 'exe').startswith(str(self.app)):
                    os.kill(int(proc.name), signal.SIGKILL)
            except (OSError, ValueError):
                pass

    def feed(self, channel_path: str, version: str, package: bytes | None = None, signer: Path | None = None):
        doc = {'version': version, 'notes': 'Faster reads.', 'pub_date': '2026-03-01T10:00:00+02:00'}
        routes = json.loads((self.server.dir / 'routes.json').read_text())
        if package is not None:
            file = self.files / f'pkg-{version}.zip'
            file.write_bytes(package)
            doc['platforms'] = {'linux-x86_64': {'url': f'https://updates.tidewarden.dev/pkg/{file.name}',
                                                 'signature': minisign_sign(signer or self.key, file)}}
            routes[f'updates.tidewarden.dev /pkg/{file.name}'] = {'body_file': str(file)}
        else:
            doc.update({'url': 'https://updates.tidewarden.dev/none.zip', 'signature': 'x'})
        routes[f'updates.tidewarden.dev {channel_path}'] = {'body': json.dumps(doc)}
        self.server.routes(routes)

    def package(self) -> bytes:
        marker = b'\0tidewarden-update-test'
        return zip_bytes([('tidewarden-desktop', (self.app / 'tidewarden-desktop').read_bytes() + marker, 0o100755),
                          ('tidewarden', (self.app / 'tidewarden').read_bytes() + marker, 0o100755)])

    def test_automatic_passes_then_the_card_refuses_a_foreign_key_and_installs_a_signed_update(self):
        self.feed('/desktop/latest.json', '0.8.77')
        self.feed('/desktop/dev/latest.json', '0.8.77')
        env = {**self.server.env(), 'TIDEWARDEN_TEST_UPDATER_PUBKEY': self.pubkey,
               'TIDEWARDEN_TEST_DIALOG_ANSWERS': str(self.answers)}
        s = self.session(env=env)
        s.wait_for(BOOTED)
        self.wait_for_log('auto-update (start): 0.8.77 is current on stable', 40)
        # The first pass waits 10 seconds after the set-up step (the log's own clock).
        stamps = {}
        for line in self.host_log().splitlines():
            for key, text in (('start', 'starting (linux'), ('pass', 'auto-update (start)')):
                if text in line:
                    stamps[key] = datetime.strptime(line[:20], '%Y-%m-%dT%H:%M:%SZ')
        self.assertGreaterEqual((stamps['pass'] - stamps['start']).total_seconds(), 9)
        self.assertTrue(s.invoke('settings_set', {'settings': {'channel': 'dev'}})['ok'])
        self.wait_for_log('auto-update (channel switched): 0.8.77 is current on dev', 20)

        # A package signed by another key: refused, nothing changes.
        other = self.files / 'other'
        minisign_key(other)
        self.feed('/desktop/dev/latest.json', '0.9.0', self.package(), signer=other)
        before = {name: (self.app / name).read_bytes() for name in ('tidewarden-desktop', 'tidewarden')}
        self.open_screen(s, 'updates')
        s.execute("[...document.querySelectorAll('button')].find((b) => b.textContent.includes('Check for updates')).click();")
        s.wait_for("return document.body.textContent.includes('tidewarden 0.9.0 is available.');", 30)
        SHOTS.mkdir(parents=True, exist_ok=True)
        s.screenshot(SHOTS / 'updates-card.png')
        self.answers.write_text('ok\n')
        s.execute("[...document.querySelectorAll('button')].find((b) => b.textContent.includes('Install 0.9.0')).click();")
        s.wait_for(f"const n = document.querySelector('[role=alert]'); return n && n.textContent.includes({json.dumps(SIGNATURE_REFUSED)});", 30)
        s.screenshot(SHOTS / 'updates-refused.png')
        for name, data in before.items():
            self.assertEqual((self.app / name).read_bytes(), data)
        self.assertEqual(sorted(p.name for p in self.app.iterdir()), ['tidewarden', 'tidewarden-desktop'])

        # Signed with the test key: both programs replaced, then the program starts again.
        self.feed('/desktop/dev/latest.json', '0.9.0', self.package())
        start_log = self.home.app_data / 'logs' / 'start.log'
        starts = len(start_log.read_text().splitlines())
        self.answers.write_text('ok\n')
        s.execute("[...document.querySelectorAll('button')].find((b) => b.textContent.includes('Install 0.9.0')).click();")
        deadline = time.monotonic() + 60
        while len(start_log.read_text().splitlines()) <= starts:
            self.assertLess(time.monotonic(), deadline, 'the program did not start again')
            time.sleep(0.1)
        for name in ('tidewarden-desktop', 'tidewarden'):
            self.assertTrue((self.app / name).read_bytes().endswith(b'\0tidewarden-update-test'))
            self.assertTrue(os.access(self.app / name, os.X_OK))
        self.assertEqual(sorted(p.name for p in self.app.iterdir()), ['tidewarden', 'tidewarden-desktop'])

    def test_an_automatic_update_restart_stops_the_agents_and_the_running_installs(self):
        """A signed update installed by the automatic task while a Fix with AI agent runs (it
        ignores SIGTERM and has a child in its group) and a tool download stalls: after the
        restart no process of the agent's group is alive and no staging folder is left."""
        home = self.home.path
        repo = home / 'repo'
        (repo / 'app').mkdir(parents=True)
        (repo / 'app' / 'a.txt').write_text('one\n')
        ai_git(repo, 'init', '-q', '-b', 'main', '.')
        ai_git(repo, 'add', '-A')
        ai_git(repo, 'commit', '-q', '-m', 'init')
        (home / '.local' / 'bin').mkdir(parents=True)
        (home / '.local' / 'bin' / 'claude').symlink_to(FAKE_AGENT)
        record, scenario, marker = home / 'agent-call.json', home / 'scenario.json', home / 'agent-ready'
        scenario.write_text(json.dumps({'steps': [{'ignore_term': True}, {'child': 'hold'},
                                                  {'touch': str(marker)}, {'sleep_forever': True}]}))
        self.home.app_data.mkdir(parents=True, exist_ok=True)
        (self.home.app_data / 'state.json').write_text(json.dumps({'version': 2, 'projects': [
            {'id': AI_PROJECT, 'path': str(repo / 'app'), 'name': 'Game', 'added': '2026-01-01T00:00:00Z'}]}))
        self.feed('/desktop/latest.json', '0.8.77')
        self.feed('/desktop/dev/latest.json', '0.9.0', self.package())
        routes = json.loads((self.server.dir / 'routes.json').read_text())
        routes[ENDPOINT] = {'body_file': self.serve('doc.json', endpoint_doc('131.0.6778.85').encode())}
        routes[f'storage.googleapis.com {ZIP_PATH}'] = {'stall': True, 'body': 'x' * 1000}
        self.server.routes(routes)

        s = self.session(env={**self.server.env(), 'TIDEWARDEN_TEST_UPDATER_PUBKEY': self.pubkey,
                              'FAKE_CLAUDE_RECORD': str(record), 'FAKE_CLAUDE_SCENARIO': str(scenario),
                              'GIT_CONFIG_NOSYSTEM': '1'})
        s.wait_for(BOOTED)
        self.wait_for_log('auto-update (start): 0.8.77 is current on stable', 40)

        s.execute('window.__TIDEWARDEN_IPC__.invoke("ai_fix_run", arguments[0]);',
                  {'projectId': AI_PROJECT, 'finding': AI_FINDING, 'job': 'ai-fix-e2e-update'})
        ai_wait_until(marker.exists)
        group = json.loads(record.read_text())['pgid']
        self.addCleanup(kill_group, group)
        self.assertTrue(group_alive(group))
        s.execute("window.__TIDEWARDEN_IPC__.invoke('tools_install', {tool: 'chrome', job: 'dl-update'});")
        ai_wait_until(lambda: any(r['method'] == 'GET' and r['path'] == ZIP_PATH for r in self.server.requests()))
        staging = self.home.app_data / 'tools' / '.staging-dl-update'
        self.assertTrue(staging.is_dir())

        # The task installs only while the main window is not in use; the switch to the channel
        # that offers the update triggers its next pass.
        start_log = self.home.app_data / 'logs' / 'start.log'
        starts = len(start_log.read_text().splitlines())
        s.invoke('plugin:test|close', {'label': 'main'})
        self.assertTrue(s.invoke('settings_set', {'settings': {'channel': 'dev'}})['ok'])
        self.wait_for_log('auto-update (channel switched): installing 0.9.0 from dev', 30)
        ai_wait_until(lambda: len(start_log.read_text().splitlines()) > starts, timeout=60)
        self.assertTrue((self.app / 'tidewarden-desktop').read_bytes().endswith(b'\0tidewarden-update-test'))
        self.assertFalse(group_alive(group))
        self.assertEqual([p.name for p in (self.home.app_data / 'tools').iterdir()], [])
