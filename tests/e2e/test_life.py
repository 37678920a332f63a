"""The program's life in the real program: start log, second starts, deep links, hiding
to the tray, window-state memory, launch at logon and the start-up lines of host.log."""
import os
import re
import signal
import subprocess
import time
import unittest

from harness import PROGRAM, ProgramTest, until

BOOTED = "return document.documentElement.getAttribute('data-booted') === '1';"


def program_pid(home) -> int:
    """The running program's pid, from its start-log line."""
    lines = (home.app_data / 'logs' / 'start.log').read_text().splitlines()
    return int(lines[-1].rsplit('pid=', 1)[1])


def running(pid: int) -> bool:
    """True while the process exists and is not a zombie."""
    try:
        with open(f'/proc/{pid}/stat') as f:
            return f.read().rsplit(')', 1)[1].split()[0] != 'Z'
    except OSError:
        return False


class Life(ProgramTest):
    def visible(self, s, label='main'):
        return s.invoke('plugin:test|visible', {'label': label})['value']

    def test_first_start_logs_its_lines_and_enables_launch_at_logon(self):
        s = self.session()
        s.wait_for(BOOTED)
        # One line per start: the harness starts the program once more when a start hangs.
        starts = (self.home.app_data / 'logs' / 'start.log').read_text().splitlines()
        self.assertTrue(starts)
        for start in starts:
            self.assertRegex(start, r'^\d+ start 0\.8\.77 args=\["--automation"\] cwd=\S* pid=\d+$')
        host = (self.home.app_data / 'logs' / 'host.log').read_text()
        self.assertRegex(host, r'\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ info  \[host\] tidewarden desktop 0\.8\.77 '
                               r'starting \(linux x86_64\)\n')
        self.assertIn('saved state: 0 app folders (0 not found), 0 accounts, 0 studios, format 2', host)
        self.assertIn('autostart at logon set (--hidden, tray)', host)
        self.assertTrue((self.home.app_data / 'cache.sqlite').exists())
        entry = (self.home.config / 'autostart' / 'tidewarden-desktop.desktop').read_text()
        exec_line = next(l for l in entry.splitlines() if l.startswith('Exec='))
        self.assertTrue(exec_line.endswith(' --hidden'), exec_line)
        self.assertIn(str(PROGRAM), exec_line)
        self.assertTrue(self.visible(s))

    def test_hidden_start_shows_no_window_and_a_second_start_shows_it(self):
        s = self.session(['--hidden'])
        s.wait_for("return document.readyState === 'complete';")
        self.assertFalse(self.visible(s))
        # A second start hands over and ends at once; the time-outs only catch a hang.
        second = self.run_program(['--hidden'], timeout=60)
        self.assertEqual(second.returncode, 0, second.stderr)
        time.sleep(0.5)  # a grace period for a negative check: nothing shows the window
        self.assertFalse(self.visible(s), 'a --hidden second start must not show the window')
        second = self.run_program([], timeout=60)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertTrue(until(lambda: self.visible(s)))
        lines = (self.home.app_data / 'logs' / 'start.log').read_text().splitlines()
        self.assertEqual(len(lines), 3)
        self.assertIn('args=["--hidden"]', lines[1])
        self.assertIn('args=[]', lines[2])

    def test_a_second_start_with_a_link_lands_on_the_linked_screen(self):
        s = self.session()
        s.wait_for(BOOTED)
        self.assertEqual(s.execute("return document.getElementById('content').dataset.screen;"), 'portfolio')
        for link, screen in [('tidewarden://settings', 'settings'), ('tidewarden://nowhere', 'settings'),
                             ('tidewarden://accounts/x?y=1#z', 'accounts')]:
            self.assertEqual(self.run_program([link], timeout=60).returncode, 0)
            s.wait_for("return document.getElementById('content').dataset.screen === arguments[0];", None, screen)

    def test_a_start_whose_only_argument_is_a_link_ends_on_that_screen(self):
        s = self.session(['tidewarden://dependencies'])
        s.wait_for("return document.getElementById('content')?.dataset.screen === 'dependencies';")

    def test_closing_the_main_window_hides_it_and_the_program_stays(self):
        s = self.session()
        s.wait_for(BOOTED)
        s.execute('window.__kept = 42;')
        s.invoke('plugin:test|close', {'label': 'main'})
        self.assertTrue(until(lambda: not self.visible(s)))
        self.assertEqual(s.execute('return window.__kept;'), 42)  # same page, same state

    def test_a_closed_window_without_a_close_rule_leaves_the_registry(self):
        # GTK destroys such a window on close; later calls naming it must find nothing rather
        # than the freed window.
        s = self.session(['--test-window=extra:index.html'])
        s.wait_for(BOOTED)
        s.invoke('plugin:test|show', {'label': 'extra'})
        self.assertTrue(until(lambda: self.visible(s, 'extra')))
        s.invoke('plugin:test|close', {'label': 'extra'})
        self.assertTrue(until(lambda: self.visible(s, 'extra') is False))
        for cmd, args in [('plugin:test|close', {'label': 'extra'}),
                          ('plugin:test|emit_to', {'label': 'extra', 'event': 'ping', 'payload': 1}),
                          ('plugin:test|snapshot', {'label': 'extra'})]:
            with self.subTest(cmd=cmd):
                answer = s.invoke(cmd, args)
                self.assertEqual(answer, {'ok': False, 'error': 'no such window'} if cmd.endswith('snapshot')
                                 else {'ok': True, 'value': None})
        self.assertTrue(self.visible(s))

    def test_the_window_size_survives_a_restart(self):
        s = self.session()
        s.wait_for(BOOTED)
        s.cmd('POST', '/window/rect', {'width': 1000, 'height': 700})
        state_file = self.home.config / 'dev.tidewarden.desktop' / '.window-state.json'
        # Saved shortly after the change.
        self.assertTrue(until(lambda: state_file.exists() and '"width":1000' in state_file.read_text().replace(' ', '')))
        pid = program_pid(self.home)
        s.close()
        os.kill(pid, signal.SIGTERM) if os.path.exists(f'/proc/{pid}') else None
        self.assertIn('"main"', state_file.read_text())
        s2 = self.session()
        s2.wait_for(BOOTED)
        rect = s2.cmd('GET', '/window/rect')
        self.assertEqual((rect['width'], rect['height']), (1000, 700))

    def test_termination_stops_the_sidecar_even_one_that_ignores_sigterm(self):
        s = self.session(env={'TIDEWARDEN_STANDIN_FAULT': 'ignore-term'})
        s.wait_for(BOOTED)
        status = s.invoke('sidecar_status')
        self.assertTrue(status['ok'], status)
        self.assertEqual(status['value']['running'], True)
        pid = program_pid(self.home)
        # Only this program's own sidecar: other programs may be running on the machine.
        children = subprocess.run(['pgrep', '-P', str(pid), '-f', 'tidewarden serve --stdio'],
                                  capture_output=True, text=True)
        sidecars = [int(p) for p in children.stdout.split()]
        self.assertTrue(sidecars)
        os.kill(pid, signal.SIGTERM)
        until(lambda: not any(running(p) for p in sidecars))
        for p in sidecars:
            self.assertFalse(running(p), p)

    def test_a_data_folder_that_cannot_be_created_still_opens_the_window(self):
        blocker = self.home.path / 'blocked'
        blocker.write_text('a file where the data folder would go')
        s = self.session(env={'XDG_DATA_HOME': str(blocker)})
        s.wait_for(BOOTED)
        self.assertTrue(self.visible(s))
        status = s.invoke('cache_info')  # the reads cache runs in memory
        self.assertTrue(status['ok'], status)
        self.assertEqual(status['value']['rows'], 0)

    def test_an_uncaught_page_error_reaches_webview_log_cleaned(self):
        s = self.session()
        s.wait_for(BOOTED)
        home = str(self.home.path)
        s.execute("setTimeout(() => { throw new Error('boom in ' + arguments[0] + '/game token=abc123secret'); });",
                  home)
        log = self.home.app_data / 'logs' / 'webview.log'
        until(lambda: log.exists() and 'boom' in log.read_text())
        text = log.read_text()
        self.assertRegex(text, r'error \[webview\] window\.onerror: Error: boom in ~/game')
        self.assertNotIn(home, text)
        self.assertNotIn('abc123secret', text)

    def test_a_start_without_a_session_bus_still_runs_and_says_so(self):
        s = self.session(env={'DBUS_SESSION_BUS_ADDRESS': 'unix:path=' + str(self.home.path / 'no-bus')})
        s.wait_for(BOOTED)
        host = (self.home.app_data / 'logs' / 'host.log').read_text()
        self.assertRegex(host, r'warn  \[host\] single instance unavailable: ')


if __name__ == '__main__':
    unittest.main()
