"""End-to-end harness: runs the real tidewarden-desktop in a fresh HOME and drives its
web view through WebKitWebDriver.

The suite itself runs under `xvfb-run` and `dbus-run-session` (scripts/run_tests.sh);
every test gets its own temporary HOME, XDG_CONFIG_HOME and XDG_DATA_HOME."""
from __future__ import annotations

import json
import os
import shutil
import socket
import subprocess
import tempfile
import time
import unittest
import urllib.error
import urllib.request
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get('TIDEWARDEN_BUILD', ROOT / 'build' / 'test'))
PROGRAM = BUILD / 'tidewarden-desktop'


# Every host the program may contact over HTTPS: tool downloads and the update feed. Each test
# maps all of them to loopback (a closed port unless the test serves them), so nothing ever
# reaches the internet.
NETWORK_HOSTS = [
    'ffmpeg.martin-riedl.de', 'github.com', 'objects.githubusercontent.com',
    'release-assets.githubusercontent.com', 'googlechromelabs.github.io', 'storage.googleapis.com',
    'updates.tidewarden.dev',
]


def connect_map(port: int) -> str:
    """The value of TIDEWARDEN_TEST_HTTPS_CONNECT that sends every host to 127.0.0.1:port."""
    return ','.join(f'{host}:443:127.0.0.1:{port}' for host in NETWORK_HOSTS)


def free_port() -> int:
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


class Home:
    """A throwaway home folder with the XDG folders inside it."""

    def __init__(self) -> None:
        self.path = Path(tempfile.mkdtemp(prefix='tw-e2e-'))
        self.config = self.path / '.config'
        self.data = self.path / '.local' / 'share'
        self.config.mkdir(parents=True)
        self.data.mkdir(parents=True)
        # A D-Bus session of its own, so single instance and desktop services never see
        # another test's program.
        self.bus = subprocess.Popen(['dbus-daemon', '--session', '--nofork', '--print-address=1'],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.bus_address = self.bus.stdout.readline().strip()

    def env(self, extra: dict[str, str] | None = None) -> dict[str, str]:
        env = dict(os.environ)
        env.update({
            'HOME': str(self.path),
            'XDG_CONFIG_HOME': str(self.config),
            'XDG_DATA_HOME': str(self.data),
            'XDG_CACHE_HOME': str(self.path / '.cache'),
            'XDG_STATE_HOME': str(self.path / '.local' / 'state'),
            'LC_ALL': 'C.UTF-8',
            'DBUS_SESSION_BUS_ADDRESS': self.bus_address,
            # Port 1 on loopback refuses at once.
            'TIDEWARDEN_TEST_HTTPS_CONNECT': connect_map(1),
        })
        env.pop('APPDATA', None)
        env.update(extra or {})
        return env

    @property
    def app_data(self) -> Path:
        return self.data / 'dev.tidewarden.desktop'

    def remove(self) -> None:
        self.bus.terminate()
        try:
            self.bus.wait(5)
        except subprocess.TimeoutExpired:
            self.bus.kill()
        self.bus.stdout.close()
        shutil.rmtree(self.path, ignore_errors=True)


class WebDriverError(Exception):
    pass


class Session:
    """A W3C WebDriver session against the program's main web view."""

    def __init__(self, home: Home, args: list[str] | None = None, env: dict[str, str] | None = None):
        self.port = free_port()
        self.driver = subprocess.Popen(
            ['WebKitWebDriver', f'--port={self.port}'],
            env=home.env(env), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        self.base = f'http://127.0.0.1:{self.port}'
        deadline = time.monotonic() + 15
        while True:
            try:
                self._request('GET', '/status')
                break
            except (OSError, WebDriverError):
                if time.monotonic() > deadline:
                    self.driver.kill()
                    raise
                time.sleep(0.05)
        caps = {'capabilities': {'alwaysMatch': {'webkitgtk:browserOptions': {
            'binary': str(PROGRAM), 'args': ['--automation', *(args or [])]}}}}
        value = self._request('POST', '/session', caps)
        self.id = value['sessionId']
        self.pid = self._program_pid(home)

    @staticmethod
    def _program_pid(home: Home) -> int | None:
        """The program this session started, from its start-log line."""
        try:
            line = (home.app_data / 'logs' / 'start.log').read_text().splitlines()[-1]
            return int(line.rsplit('pid=', 1)[1])
        except (OSError, IndexError, ValueError):
            return None

    def _program_running(self) -> bool:
        try:
            state = Path(f'/proc/{self.pid}/stat').read_text().rsplit(')', 1)[1].split()[0]
        except (OSError, IndexError):
            return False
        return state != 'Z'

    def _end_program(self) -> None:
        """Closing the window only hides it to the tray: the program is ended here, so that the
        next session's program is a first start and not a hand-over to this one."""
        import signal
        if self.pid is None:
            return
        for sig, wait in ((None, 5), (signal.SIGTERM, 10), (signal.SIGKILL, 5)):
            if sig is not None and self._program_running():
                try:
                    os.kill(self.pid, sig)
                except ProcessLookupError:
                    return
            deadline = time.monotonic() + wait
            while self._program_running() and time.monotonic() < deadline:
                time.sleep(0.05)
            if not self._program_running():
                return

    def _request(self, method: str, path: str, body: object | None = None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={'Content-Type': 'application/json'})
        try:
            with urllib.request.urlopen(req, timeout=60) as resp:
                return json.loads(resp.read() or b'null').get('value')
        except urllib.error.HTTPError as e:
            raise WebDriverError(e.read().decode(errors='replace')) from None

    def cmd(self, method: str, path: str, body: object | None = None):
        return self._request(method, f'/session/{self.id}{path}', body)

    def execute(self, script: str, *args):
        """Runs a function body in the page; its return value comes back."""
        return self.cmd('POST', '/execute/sync', {'script': script, 'args': list(args)})

    def execute_async(self, script: str, *args):
        """Runs a function body whose last argument is the callback to call with the result."""
        return self.cmd('POST', '/execute/async', {'script': script, 'args': list(args)})

    def invoke(self, cmd: str, args: dict | None = None):
        """Calls a host command through the page's bridge; returns {ok, value|error}."""
        return self.execute_async(
            'const done = arguments[arguments.length - 1];'
            'window.__TIDEWARDEN_IPC__.invoke(arguments[0], arguments[1]).then('
            '  (value) => done({ok: true, value}), (error) => done({ok: false, error}));',
            cmd, args if args is not None else {})

    def url(self) -> str:
        return self.cmd('GET', '/url')

    def wait_for(self, script: str, timeout: float = 15.0, *args):
        deadline = time.monotonic() + timeout
        while True:
            try:
                value = self.execute(script, *args)
            except WebDriverError as e:
                # A page that is reloading answers no script; the condition is asked again.
                if 'no such frame' not in str(e) or time.monotonic() > deadline:
                    raise
                value = None
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError(f'timed out waiting for: {script}')
            time.sleep(0.05)

    def screenshot(self, path: Path, label: str = 'main') -> None:
        """A PNG of the window's visible page, taken by the program (test builds)."""
        import base64
        shot = self.invoke('plugin:test|snapshot', {'label': label})
        if not shot['ok']:
            raise WebDriverError(str(shot['error']))
        path.write_bytes(base64.b64decode(shot['value']))

    def close(self) -> None:
        try:
            self._request('DELETE', f'/session/{self.id}')
        except Exception:
            pass
        finally:
            self.driver.terminate()
            try:
                self.driver.wait(10)
            except subprocess.TimeoutExpired:
                self.driver.kill()
            self._end_program()
            self._wait_for_program_exit()

    def _wait_for_program_exit(self) -> None:
        """The program the driver started lives in the driver's session; the next start in
        the same home would hand over to it while it is still ending, so wait for it."""
        deadline = time.monotonic() + 20
        while in_session(self.driver.pid):
            if time.monotonic() > deadline:
                try:
                    os.killpg(self.driver.pid, 9)
                except OSError:
                    pass
                deadline = time.monotonic() + 10
            time.sleep(0.05)


def in_session(sid: int) -> bool:
    """Whether any running (not zombie) process belongs to the session `sid`."""
    for entry in Path('/proc').iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / 'stat').read_text()
        except OSError:
            continue
        fields = stat[stat.rfind(')') + 2:].split()
        if len(fields) > 3 and int(fields[3]) == sid and fields[0] != 'Z':
            return True
    return False


class ProgramTest(unittest.TestCase):
    """Each test gets a fresh home; `self.session()` starts the program under WebDriver."""

    def setUp(self) -> None:
        self.home = Home()
        self.addCleanup(self.home.remove)

    def session(self, args: list[str] | None = None, env: dict[str, str] | None = None) -> Session:
        s = Session(self.home, args, env)
        self.addCleanup(s.close)
        return s

    def run_program(self, args: list[str], env: dict[str, str] | None = None,
                    timeout: float = 30) -> subprocess.CompletedProcess:
        return subprocess.run([str(PROGRAM), *args], env=self.home.env(env), capture_output=True,
                              timeout=timeout)
