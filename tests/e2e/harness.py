"""End-to-end harness: runs the real tidewarden-desktop in a fresh HOME and drives its
web view through WebKitWebDriver.

Each test file runs under its own Xvfb and `dbus-run-session` (run_all.py, called by
scripts/run_tests.sh, which runs them as an ordinary user even when started as root); every
test gets its own temporary HOME and XDG folders."""
from __future__ import annotations

import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get('TIDEWARDEN_BUILD', ROOT / 'build' / 'test')).resolve()
PROGRAM = BUILD / 'tidewarden-desktop'
# The fakes run under Debian's Python, which has gi; the one on PATH may not.
SYSTEM_PYTHON = '/usr/bin/python3'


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


# File modes do not bind root: a test of what they do skips itself there. make test runs the
# suites as an ordinary user; `scripts/run_tests.sh e2e test_x.py` runs one file so.
ordinary_user_only = unittest.skipIf(
    os.geteuid() == 0, 'file modes do not bind root: run it as an ordinary user (scripts/run_tests.sh e2e ...)')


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


def listens_on(pid: int, port: int) -> bool:
    """True when the process has a socket listening on 127.0.0.1:port (or any address)."""
    inodes = set()
    for table in ('/proc/net/tcp', '/proc/net/tcp6'):
        try:
            with open(table) as f:
                next(f)
                for line in f:
                    fields = line.split()
                    if fields[3] == '0A' and int(fields[1].rsplit(':', 1)[1], 16) == port:
                        inodes.add(fields[9])
        except OSError:
            pass
    if not inodes:
        return False
    try:
        for fd in os.listdir(f'/proc/{pid}/fd'):
            try:
                link = os.readlink(f'/proc/{pid}/fd/{fd}')
            except OSError:
                continue
            if link.startswith('socket:[') and link[8:-1] in inodes:
                return True
    except OSError:
        pass
    return False


def json_lines(path: Path) -> list:
    """The JSON records of a file another process appends to, one per line. A last line without
    its line end is still being written and is left for the next look."""
    try:
        text = path.read_text(encoding='utf-8')
    except FileNotFoundError:
        return []
    return [json.loads(line) for line in text[:text.rfind('\n') + 1].splitlines() if line.strip()]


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
        # Sockets and locks the desktop libraries keep in the runtime folder stay this test's.
        self.runtime = self.path / 'runtime'
        self.runtime.mkdir(mode=0o700)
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
            'XDG_RUNTIME_DIR': str(self.runtime),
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
        self.home = home
        caps = {'capabilities': {'alwaysMatch': {'webkitgtk:browserOptions': {
            'binary': str(PROGRAM), 'args': ['--automation', *(args or [])]}}}}
        # WebKitWebDriver reaches the program through a port it picks as free and then lets
        # go; a suite running beside this one can take it in between, and the driver then
        # waits for ever. A start that does not come up in time is tried once more, afresh.
        failures = []
        for attempt in range(2):
            self._start_driver(env)
            try:
                value = self._request('POST', '/session', caps, timeout=1.5 * WAIT_LIMIT)
                self.id = value['sessionId']
                self.pid = self._program_pid(home)
                return
            except OSError as e:
                failures.append(f'attempt {attempt + 1}: {e}\n{self.diagnosis()}')
                self._end_driver()
        raise WebDriverError('no session:\n' + '\n'.join(failures))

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

    def program_ended(self, timeout: float = WAIT_LIMIT) -> bool:
        """Waits for the program this session started to end of its own accord; whether it did."""
        return until(lambda: not self._program_running(), max(WAIT_LIMIT, timeout))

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

    def _start_driver(self, env: dict[str, str] | None) -> None:
        deadline = time.monotonic() + WAIT_LIMIT
        # The port is free when picked, but may be taken before the driver binds it: only a
        # driver seen listening on it is used.
        while True:
            self.port = free_port()
            self.driver = subprocess.Popen(
                ['WebKitWebDriver', f'--port={self.port}'],
                env=self.home.env(env), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                start_new_session=True)
            self.base = f'http://127.0.0.1:{self.port}'
            if until(lambda: self.driver.poll() is not None or listens_on(self.driver.pid, self.port),
                     max(deadline - time.monotonic(), 0)) and self.driver.poll() is None:
                return
            self._end_driver()
            if time.monotonic() > deadline:
                raise WebDriverError('WebKitWebDriver did not start')

    def _end_driver(self) -> None:
        """Ends the driver and the program it started (they share a session)."""
        try:
            os.killpg(self.driver.pid, signal.SIGKILL)
        except OSError:
            pass
        self.driver.wait()

    def diagnosis(self) -> str:
        """What a failed start left to see: the driver's processes and the program's logs."""
        ps = subprocess.run(['ps', '-o', 'pid,stat,etime,wchan:20,args', '--sid', str(self.driver.pid)],
                            capture_output=True, text=True).stdout
        logs = ''
        for name in ('start.log', 'host.log'):
            path = self.home.app_data / 'logs' / name
            logs += f'--- {name}\n' + (path.read_text(errors='replace')[-4000:] if path.exists() else '(none)\n')
        return f'--- processes\n{ps}{logs}'

    def _request(self, method: str, path: str, body: object | None = None, timeout: float = WAIT_LIMIT):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={'Content-Type': 'application/json'})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as resp:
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
        """Runs the script until it answers something true. A page that is loading or
        unloading meanwhile (the driver then answers an error) is asked again. A wait never
        gives up before WAIT_LIMIT: a busy machine must not fail a sound test."""
        deadline = time.monotonic() + max(WAIT_LIMIT, timeout or 0)
        while True:
            try:
                value = self.execute(script, *args)
            except WebDriverError:
                if time.monotonic() > deadline:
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
        # Runs after the program has ended (cleanups run last first), before the home goes.
        self.addCleanup(self._show_logs_if_failed)

    def _show_logs_if_failed(self) -> None:
        """A failed test prints the end of the program's log: what the page and the host said
        is often the only trace of a failure that a busy machine brought about."""
        result = getattr(getattr(self, '_outcome', None), 'result', None)
        failed = getattr(result, 'failures', []) + getattr(result, 'errors', [])
        if not any(test is self for test, _ in failed):
            return
        path = self.home.app_data / 'logs' / 'host.log'
        text = path.read_text(errors='replace') if path.exists() else '(none)\n'
        sys.stderr.write(f'--- host.log of {self.id()} (last 60 lines)\n' + ''.join(text.splitlines(True)[-60:]))

    def session(self, args: list[str] | None = None, env: dict[str, str] | None = None) -> Session:
        s = Session(self.home, args, env)
        self.addCleanup(s.close)
        return s

    def run_program(self, args: list[str], env: dict[str, str] | None = None,
                    timeout: float = 30) -> subprocess.CompletedProcess:
        return subprocess.run([str(PROGRAM), *args], env=self.home.env(env), capture_output=True,
                              timeout=timeout)

    # The host's test dialogs answer from `self.answers` and log what they showed to
    # `self.dialog_log`; a test that scripts dialogs sets both and passes them to the program.
    def answer_dialogs(self, *answers: str) -> None:
        self.answers.write_text(''.join(a + '\n' for a in answers))

    def dialogs(self) -> list[dict]:
        if not self.dialog_log.exists():
            return []
        return [json.loads(line) for line in self.dialog_log.read_text().splitlines()]

    def invoke_ordered(self, s: Session, cmd: str, args: dict | None = None):
        """The command's value with the member order the page received."""
        text = s.execute_async("const done = arguments[arguments.length - 1];"
                               "window.__TIDEWARDEN_IPC__.invoke(arguments[0], arguments[1]).then("
                               " (v) => done(JSON.stringify(v)), (e) => done(JSON.stringify({error: e})));",
                               cmd, args or {})
        return json.loads(text)

    def start_bus_fake(self, script: str, record: Path) -> subprocess.Popen:
        """Runs fakes/<script> on the test's session bus until the test ends, once it printed
        "ready"; it writes what it gets to `record`."""
        fake = subprocess.Popen([SYSTEM_PYTHON, str(ROOT / 'tests' / 'e2e' / 'fakes' / script), str(record)],
                                stdout=subprocess.PIPE, text=True, env=self.home.env())

        def stop():
            fake.terminate()
            fake.wait(10)
            fake.stdout.close()
        self.addCleanup(stop)
        self.assertEqual(fake.stdout.readline().strip(), 'ready')
        return fake

    def start_file_manager(self) -> Path:
        """The fake file manager (fakes/file_manager1.py) on the test's session bus, until the test
        ends; the returned file records every call it gets."""
        record = self.home.path / 'file-manager.jsonl'
        self.start_bus_fake('file_manager1.py', record)
        return record
