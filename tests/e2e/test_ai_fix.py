"""Fix with AI through the real program: a fake coding agent (tests/fixtures/fake_claude.py,
installed as `claude` in the fresh home's .local/bin) on a real git repository whose app
folder is a subfolder; the prompt and the folder's state, the run with its progress events,
changes and diff, undo, cancel, and the program's exit stopping a running agent; the control
alone on its test page, and under the stand-in's scan finding in the app page's Checks tab."""
import json
import os
import signal
import subprocess
import time
from pathlib import Path

from harness import ROOT, ProgramTest

BOOTED = "return document.documentElement.getAttribute('data-booted') === '1';"
FAKE_AGENT = ROOT / 'tests' / 'fixtures' / 'fake_claude.py'
PROJECT = '00000000000000a1'
LOOSE = '00000000000000b2'
FINDING = {
    'rule': 'ios-privacy-manifest', 'guideline': '5.1.1', 'store': 'apple',
    'title': 'No privacy manifest', 'fix': 'Add the privacy manifest', 'skill': 'privacy-manifest',
    'evidence': [{'file': 'ios/Info.plist', 'line': 3, 'text': '<key>'}, {'file': '../x', 'line': 1}],
}
ARGS = ['--output-format', 'stream-json', '--verbose', '--permission-mode', 'acceptEdits', '--allowedTools',
        'Read,Edit,Write,Grep,Glob', '--disallowedTools',
        'Bash,WebFetch,WebSearch,Task,Agent,NotebookEdit,KillShell,BashOutput']


def compact(value) -> str:
    """JSON as the agent prints it: no spaces."""
    return json.dumps(value, separators=(',', ':'))


def search_path(path: str, home: Path) -> str:
    folders = path.split(':')
    for extra in [f'{home}/.claude/local', f'{home}/.local/bin', f'{home}/.npm-global/bin', f'{home}/.bun/bin',
                  f'{home}/.volta/bin', '/opt/homebrew/bin', '/usr/local/bin']:
        if Path(extra) not in [Path(f) for f in folders if f]:
            folders.append(extra)
    return ':'.join(folders)


def git(folder: Path, *args: str) -> str:
    return subprocess.run(['git', '-c', 'user.name=t', '-c', 'user.email=t@t', *args], cwd=folder, check=True,
                          capture_output=True, text=True, env={**os.environ, 'GIT_CONFIG_NOSYSTEM': '1'}).stdout


def program_pid(home) -> int:
    lines = (home.app_data / 'logs' / 'start.log').read_text().splitlines()
    return int(lines[-1].rsplit('pid=', 1)[1])


def group_alive(group: int) -> bool:
    for entry in Path('/proc').iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / 'stat').read_text()
        except OSError:
            continue
        fields = stat[stat.rfind(')') + 2:].split()
        if int(fields[2]) == group and fields[0] != 'Z':
            return True
    return False


def wait_until(condition, timeout=20.0):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError('timed out waiting')
        time.sleep(0.05)


class AiFixBase(ProgramTest):
    """A repository with the app folder in a subfolder, an app folder outside git, the fake agent."""

    def setUp(self):
        super().setUp()
        home = self.home.path
        self.repo = home / 'games' / 'repo'
        self.app = self.repo / 'app'
        (self.app / 'ios').mkdir(parents=True)
        (self.app / 'ios' / 'Info.plist').write_text('<plist>\n<key>\n</plist>\n')
        (self.app / 'gone.txt').write_text('soon gone\n')
        (self.repo / 'sibling.txt').write_text('sibling\n')
        git(self.repo, 'init', '-q', '-b', 'main', '.')
        git(self.repo, 'add', '-A')
        git(self.repo, 'commit', '-q', '-m', 'init')
        self.loose = home / 'loose'
        self.loose.mkdir()
        bin_dir = home / '.local' / 'bin'
        bin_dir.mkdir(parents=True)
        (bin_dir / 'claude').symlink_to(FAKE_AGENT)
        self.record = home / 'agent-call.json'
        self.scenario = home / 'scenario.json'
        self.marker = home / 'agent-ready'
        self.home.app_data.mkdir(parents=True)
        (self.home.app_data / 'state.json').write_text(json.dumps({'version': 2, 'projects': [
            {'id': PROJECT, 'path': str(self.app), 'name': 'Game', 'added': '2026-01-01T00:00:00Z'},
            {'id': LOOSE, 'path': str(self.loose), 'name': 'Loose', 'added': '2026-01-01T00:00:00Z'},
        ]}))

    def start(self, steps, exit_code=0):
        self.scenario.write_text(json.dumps({'steps': steps, 'exit': exit_code}))
        s = self.session(env={'FAKE_CLAUDE_RECORD': str(self.record), 'FAKE_CLAUDE_SCENARIO': str(self.scenario),
                              'GIT_CONFIG_NOSYSTEM': '1'})
        s.wait_for(BOOTED)
        s.execute_async(
            'const done = arguments[arguments.length - 1];'
            'window.__aiLines = [];'
            'window.__TIDEWARDEN_IPC__.listen("ai-fix", (e) => window.__aiLines.push(e.payload)).then(() => done(1));')
        return s

    def run_in_background(self, s, job):
        s.execute('window.__aiResult = null;'
                  'window.__TIDEWARDEN_IPC__.invoke("ai_fix_run", arguments[0]).then('
                  '  (value) => { window.__aiResult = {ok: true, value}; },'
                  '  (error) => { window.__aiResult = {ok: false, error}; });',
                  {'projectId': PROJECT, 'finding': FINDING, 'job': job})



class AiFix(AiFixBase):
    def test_info_run_diff_and_undo_in_a_subfolder_of_the_repository(self):
        s = self.start([
            {'out': compact({'type': 'system', 'subtype': 'init'})},
            {'out': compact({'type': 'assistant', 'message': {'content': [
                {'type': 'tool_use', 'name': 'Edit', 'input': {'file_path': 'ios/Info.plist'}}]}})},
            {'write': {'path': 'ios/Info.plist', 'text': '<plist>\n<key>NSPrivacy</key>\n</plist>\n'}},
            {'write': {'path': 'ios/PrivacyInfo.xcprivacy', 'text': 'manifest\n'}},
            {'delete': 'gone.txt'},
            {'out': 'a plain line'},
            {'out': compact({'type': 'result', 'result': 'Added the privacy manifest.'})},
        ])
        info = s.invoke('ai_fix_info', {'projectId': PROJECT, 'finding': FINDING})
        self.assertTrue(info['ok'], info)
        value = info['value']
        self.assertEqual((value['claude'], value['git'], value['gitError'], value['dirty']), (True, True, None, []))
        self.assertIn('Finding (ios-privacy-manifest, 5.1.1): No privacy manifest\nEvidence:\n'
                      '- ios/Info.plist:3  (<key>)\nSuggested fix: Add the privacy manifest\n', value['prompt'])
        loose = s.invoke('ai_fix_info', {'projectId': LOOSE, 'finding': FINDING})['value']
        self.assertEqual((loose['git'], loose['gitError'], loose['dirty']),
                         (False, 'the app folder is not in a git repository: Undo needs git', []))
        bad = s.invoke('ai_fix_info', {'projectId': PROJECT, 'finding': {**FINDING, 'evidence': [{'file': 'a'}]}})
        self.assertEqual(bad, {'ok': False, 'error': 'invalid args `finding` for command `ai_fix_info`: '
                                                     'missing field `line`'})

        run = s.invoke('ai_fix_run', {'projectId': PROJECT, 'finding': FINDING, 'job': 'ai-fix-e2e-1'})
        self.assertTrue(run['ok'], run)
        result = run['value']
        call = json.loads(self.record.read_text())
        self.assertEqual(call['args'], ['-p', value['prompt'], *ARGS])
        self.assertEqual(call['cwd'], str(self.app))
        self.assertEqual(call['pgid'], call['pid'])
        self.assertEqual(call['path'], search_path(os.environ['PATH'], self.home.path))
        self.assertEqual(s.execute('return window.__aiLines;'), [
            {'job': 'ai-fix-e2e-1', 'line': 'Edit ios/Info.plist'},
            {'job': 'ai-fix-e2e-1', 'line': 'a plain line'},
            {'job': 'ai-fix-e2e-1', 'line': 'Added the privacy manifest.'},
        ])
        self.assertEqual(result['runId'], 'ai-fix-e2e-1')
        self.assertEqual(result['outcome'], {'code': 0, 'timed_out': False, 'cancelled': False,
                                             'summary': 'Added the privacy manifest.'})
        self.assertEqual(result['changes'], [{'path': 'app/gone.txt', 'status': 'D'},
                                             {'path': 'app/ios/Info.plist', 'status': 'M'},
                                             {'path': 'app/ios/PrivacyInfo.xcprivacy', 'status': '??'}])
        self.assertIn('-<key>\n+<key>NSPrivacy</key>\n', result['diff'])
        self.assertIn('deleted file mode', result['diff'])
        self.assertTrue(result['diff'].endswith('--- /dev/null\n+++ b/app/ios/PrivacyInfo.xcprivacy\n+manifest\n+\n'))

        # The user's own edit elsewhere in the repository is left alone by undo.
        (self.repo / 'sibling.txt').write_text('my edit\n')
        undo = s.invoke('ai_fix_undo', {'runId': 'ai-fix-e2e-1'})
        self.assertEqual(undo, {'ok': True, 'value': ['app/gone.txt', 'app/ios/Info.plist',
                                                      'app/ios/PrivacyInfo.xcprivacy']})
        self.assertEqual(git(self.repo, 'status', '--porcelain'), ' M sibling.txt\n')
        self.assertEqual((self.app / 'ios' / 'Info.plist').read_text(), '<plist>\n<key>\n</plist>\n')
        self.assertEqual(s.invoke('ai_fix_undo', {'runId': 'ai-fix-e2e-1'}),
                         {'ok': False, 'error': {'code': -1, 'message': 'no such AI fix run'}})

        # A dirty app folder is refused as a value, and no agent starts.
        (self.app / 'mine.txt').write_text('uncommitted\n')
        self.record.unlink()
        refused = s.invoke('ai_fix_run', {'projectId': PROJECT, 'finding': FINDING, 'job': 'ai-fix-e2e-2'})
        self.assertEqual(refused, {'ok': True, 'value': {'refused': 'dirty',
                                                        'dirty': [{'path': 'app/mine.txt', 'status': '??'}]}})
        self.assertFalse(self.record.exists())
        for job, message in (('', 'bad job id'), ('x' * 65, 'bad job id')):
            self.assertEqual(s.invoke('ai_fix_run', {'projectId': PROJECT, 'finding': FINDING, 'job': job}),
                             {'ok': False, 'error': {'code': -1, 'message': message}})
        self.assertEqual(s.invoke('ai_fix_run', {'projectId': 'store:ios:1', 'finding': FINDING, 'job': 'j'}),
                         {'ok': False, 'error': {'code': -1, 'message': 'unknown project'}})

    def test_cancel_stops_the_agents_group(self):
        s = self.start([{'ignore_term': True}, {'child': 'hold'}, {'touch': str(self.marker)},
                        {'sleep_forever': True}])
        self.run_in_background(s, 'ai-fix-e2e-cancel')
        wait_until(self.marker.exists)
        group = json.loads(self.record.read_text())['pgid']
        self.assertEqual(s.invoke('job_cancel', {'job': 'ai-fix-e2e-cancel'}), {'ok': True, 'value': True})
        result = s.wait_for('return window.__aiResult;', 30)
        self.assertTrue(result['ok'], result)
        self.assertEqual(result['value']['outcome']['cancelled'], True)
        self.assertEqual(result['value']['outcome']['code'], None)
        self.assertFalse(group_alive(group))

    def test_exit_stops_a_running_agent(self):
        s = self.start([{'ignore_term': True}, {'child': 'hold'}, {'touch': str(self.marker)},
                        {'sleep_forever': True}])
        self.run_in_background(s, 'ai-fix-e2e-exit')
        wait_until(self.marker.exists)
        group = json.loads(self.record.read_text())['pgid']
        self.assertTrue(group_alive(group))
        pid = program_pid(self.home)
        os.kill(pid, signal.SIGTERM)
        wait_until(lambda: not os.path.exists(f'/proc/{pid}') or
                   Path(f'/proc/{pid}/stat').read_text().split(')')[-1].split()[0] == 'Z')
        wait_until(lambda: not group_alive(group), timeout=10)

    def test_another_window_starts_no_git_and_no_agent(self):
        self.scenario.write_text(json.dumps({'steps': []}))
        s = self.session(['--hidden', '--test-label=card', '--test-window=main:index.html'],
                         env={'FAKE_CLAUDE_RECORD': str(self.record), 'FAKE_CLAUDE_SCENARIO': str(self.scenario)})
        s.wait_for("return document.readyState === 'complete' && !!window.__TIDEWARDEN_IPC__;")
        for cmd, args in (('ai_fix_info', {'projectId': PROJECT, 'finding': FINDING}),
                          ('ai_fix_run', {'projectId': PROJECT, 'finding': FINDING, 'job': 'ai-fix-card'}),
                          ('ai_fix_undo', {'runId': 'ai-fix-card'})):
            self.assertEqual(s.invoke(cmd, args), {'ok': False, 'error': f'Command {cmd} not allowed by ACL'})
        self.assertFalse(self.record.exists())


CLICK = """
const [text] = arguments;
const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === text);
if (!button || button.disabled) return false;
button.click();
return true;
"""
PANEL_TEXT = "return [...document.querySelectorAll('.ai-panel')].map((p) => p.textContent).join('\\n');"


class FixWithAiControl(AiFixBase):
    """The control itself in the real web view (the test-builds page that mounts it alone)."""

    def test_running_done_undo_and_dirty_panels(self):
        go = self.home.path / 'go'
        s = self.start([
            {'out': compact({'type': 'assistant', 'message': {'content': [
                {'type': 'tool_use', 'name': 'Read', 'input': {'file_path': 'ios/Info.plist'}}]}})},
            {'touch': str(self.marker)},
            {'wait_file': str(go)},
            {'write': {'path': 'ios/Info.plist', 'text': '<plist>\n<key>NSPrivacy</key>\n</plist>\n'}},
            {'out': compact({'type': 'result', 'result': 'Added the privacy key.'})},
        ])
        s.cmd('POST', '/url', {'url': f'twapp://localhost/index.html#ai-fix={PROJECT}'})
        s.execute('location.reload();')
        s.wait_for(BOOTED)
        shots = Path(os.environ.get('TIDEWARDEN_SCREENSHOTS', Path(os.environ.get('TIDEWARDEN_BUILD', ROOT / 'build' / 'test')) / 'screenshots'))
        shots.mkdir(parents=True, exist_ok=True)

        s.wait_for(CLICK, 20, 'Fix with AI')
        wait_until(self.marker.exists)
        s.wait_for("return document.querySelector('.ai-panel pre')?.textContent === 'Read ios/Info.plist';")
        self.assertIn('Claude Code is fixing this finding (at most 10 minutes).', s.execute(PANEL_TEXT))
        s.screenshot(shots / 'ai-fix-running.png')

        go.write_text('')
        s.wait_for("return !!document.querySelector('.ai-diff');", 30)
        text = s.execute(PANEL_TEXT)
        self.assertIn('Changed files: 1 · the scan still reports it', text)
        self.assertIn('Added the privacy key.', text)
        self.assertIn('+<key>NSPrivacy</key>', s.execute("return document.querySelector('.ai-diff').textContent;"))
        s.screenshot(shots / 'ai-fix-done.png')

        self.assertTrue(s.execute(CLICK, 'Undo'))
        s.wait_for("return document.querySelector('.ai-panel')?.textContent.includes('Undone. Restored files: 1');")
        self.assertEqual(git(self.repo, 'status', '--porcelain'), '')
        self.assertEqual(s.execute("return document.querySelector('main').dataset.rescans;"), '2')
        self.assertTrue(s.execute(CLICK, 'Close'))

        (self.app / 'mine.txt').write_text('uncommitted\n')
        s.wait_for(CLICK, 20, 'Fix with AI')
        s.wait_for("return document.querySelector('.ai-panel')?.textContent.includes("
                   "'Uncommitted files in the app folder (1)');")
        self.assertIn('?? app/mine.txt', s.execute(PANEL_TEXT))
        s.screenshot(shots / 'ai-fix-dirty.png')
        for name in ('ai-fix-running.png', 'ai-fix-done.png', 'ai-fix-dirty.png'):
            self.assertGreater((shots / name).stat().st_size, 5_000)

    def test_without_the_agent_every_control_copies_the_prompt(self):
        (self.home.path / '.local' / 'bin' / 'claude').unlink()
        s = self.start([])
        s.cmd('POST', '/url', {'url': f'twapp://localhost/index.html#ai-fix={PROJECT}'})
        s.execute('location.reload();')
        s.wait_for(BOOTED)
        s.wait_for("return [...document.querySelectorAll('button')].some((b) => b.textContent === 'Copy for AI');")
        # A real click (the clipboard wants a user's gesture), through the driver.
        button = s.cmd('POST', '/element', {'using': 'xpath', 'value': "//button[normalize-space()='Copy for AI']"})
        s.cmd('POST', f"/element/{next(iter(button.values()))}/click", {})
        toast = s.wait_for("return document.querySelector('.demo-toasts li')?.textContent;")
        self.assertEqual(toast, 'ok: Copied for AI: paste it into your agent')
        self.assertEqual(s.execute("return [...document.querySelectorAll('button')].map((b) => b.textContent);"),
                         ['Copy for AI'])
        pasted = s.execute_async(
            'const done = arguments[arguments.length - 1];'
            'navigator.clipboard.readText().then(done, (e) => done("unreadable: " + e));')
        self.assertTrue(pasted.startswith('Fix one App Store rejection risk'), pasted)


# The scan card of one finding, by its title (the card's title starts with the guideline).
CARD = """
const [title] = arguments;
const titleOf = (t) => (t ? t.textContent.slice(t.querySelector('.ck-gl')?.textContent.length ?? 0).trim() : null);
return [...document.querySelectorAll('[data-testid=scan-finding]')]
  .find((c) => titleOf(c.querySelector('.ck-title')) === title) || null;
"""
CARD_PANEL = ("const card = (() => {" + CARD + "})();"
              "const p = card && card.querySelector('.ai-panel'); return p ? p.textContent : null;")
CARD_HAS_TEXT = "const t = (() => {" + CARD_PANEL + "})(); return !!t && t.includes(arguments[1]);"
CARD_CLICK = ("const card = (() => {" + CARD + "})();"
              "const b = card && [...card.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[1]);"
              "if (!b || b.disabled) return false; b.scrollIntoView({block: 'center'}); b.click(); return true;")
NO_MANIFEST = 'The app has no privacy manifest'


class ChecksTabFixWithAi(AiFixBase):
    """Fix with AI under the stand-in's scan finding in the app page's real Checks tab."""

    def test_fix_from_the_scan_drops_the_finding_and_undo_brings_it_back(self):
        manifest = '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n<dict/>\n</plist>\n'
        s = self.start([
            {'out': compact({'type': 'assistant', 'message': {'content': [
                {'type': 'tool_use', 'name': 'Write', 'input': {'file_path': 'ios/PrivacyInfo.xcprivacy'}}]}})},
            {'write': {'path': 'ios/PrivacyInfo.xcprivacy', 'text': manifest}},
            {'out': compact({'type': 'result', 'result': 'Added the privacy manifest.'})},
        ])
        s.invoke('plugin:test|emit_to', {'label': 'main', 'event': 'tray-route',
                                         'payload': json.dumps({'screen': 'app', 'appId': PROJECT, 'tab': 'checks'})})
        # The scan reads the folder: the manifest is missing, so the finding the AI may take is listed.
        s.wait_for(CARD_CLICK, 60, NO_MANIFEST, 'Fix with AI')
        s.wait_for("return !!document.querySelector('.ai-diff');", 30)
        # The rescan after the run no longer reports it; the card stays while its run is on screen.
        s.wait_for(CARD_HAS_TEXT, 30, NO_MANIFEST, 'Changed files: 1 · the scan no longer reports it')
        panel = s.execute(CARD_PANEL, NO_MANIFEST)
        self.assertIn('Added the privacy manifest.', panel)
        self.assertIn('+++ b/app/ios/PrivacyInfo.xcprivacy\n+<?xml version="1.0" encoding="UTF-8"?>\n', panel)
        call = json.loads(self.record.read_text())
        self.assertEqual(call['cwd'], str(self.app))
        self.assertIn('Finding (ios-privacy-manifest, 5.1.1): The app has no privacy manifest\n'
                      'Evidence:\n- ios/Info.plist:1\n', call['args'][1])
        scan = s.invoke('sidecar_call', {'method': 'scan', 'projectId': PROJECT, 'params': None, 'job': None})
        self.assertNotIn('ios-privacy-manifest', [f['rule'] for f in scan['value']['data']['findings']])

        shots = Path(os.environ.get('TIDEWARDEN_SCREENSHOTS', Path(os.environ.get('TIDEWARDEN_BUILD', ROOT / 'build' / 'test')) / 'screenshots'))
        shots.mkdir(parents=True, exist_ok=True)
        s.execute("(() => {" + CARD + "})()?.scrollIntoView({block: 'start'});", NO_MANIFEST)
        for theme in ('light', 'dark'):
            s.execute("document.documentElement.setAttribute('data-theme', arguments[0]);", theme)
            s.screenshot(shots / f'tab-checks-ai-fix-done-{theme}.png')
            self.assertGreater((shots / f'tab-checks-ai-fix-done-{theme}.png').stat().st_size, 5_000)
        s.execute("document.documentElement.setAttribute('data-theme', 'light');")

        # Undo takes the manifest away; the rescan reports the finding again, so it stays listed after Close.
        self.assertTrue(s.execute(CARD_CLICK, NO_MANIFEST, 'Undo'))
        s.wait_for(CARD_HAS_TEXT, 30, NO_MANIFEST, 'Undone. Restored files: 1')
        self.assertFalse((self.app / 'ios' / 'PrivacyInfo.xcprivacy').exists())
        self.assertEqual(git(self.repo, 'status', '--porcelain'), '')
        self.assertTrue(s.execute(CARD_CLICK, NO_MANIFEST, 'Close'))
        s.wait_for(CARD_CLICK.replace('b.click(); return true;', 'return true;'), 30, NO_MANIFEST, 'Fix with AI')
        self.assertIsNone(s.execute(CARD_PANEL, NO_MANIFEST))
