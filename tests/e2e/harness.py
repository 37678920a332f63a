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
BUILD = Path(os.environ.get('TIDEWARDEN_BUILD', ROOT / 'build' / 'test')).resolve()
PROGRAM = BUILD / 'tidewarden-desktop'


# How long a wait for a condition may last before the test gives up. Only a ceiling: waits
# end as soon as the condition holds, and a busy machine must not fail a test.
WAIT_LIMIT = 60.0


def until(condition, timeout: float = WAIT_LIMIT, pause: float = 0.05) -> bool:
    """Polls the condition until it holds (True) or the time is up (False)."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(pause)
    return True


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
        deadline = time.monotonic() + WAIT_LIMIT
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

    def wait_for(self, script: str, timeout: float | None = None, *args):
        deadline = time.monotonic() + (WAIT_LIMIT if timeout is None else timeout)
        while True:
            value = self.execute(script, *args)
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
