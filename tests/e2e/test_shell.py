"""The main window's frame in the real program: routes from a start link and host events,
the keyboard, the welcome guide on a first start, the command palette, the text-field menu,
and screenshots of frame, guide, palette and a toast in light, dark and Turkish."""
import json
import os
import time
import unittest
from pathlib import Path

from harness import BUILD, ProgramTest, WebDriverError

SHOTS = Path(os.environ.get('TIDEWARDEN_SCREENSHOTS', BUILD / 'screenshots'))
BOOTED = "return document.documentElement.getAttribute('data-booted') === '1';"
SCREEN = "return document.getElementById('content')?.dataset.screen;"
GUIDE = "return !!document.querySelector('.wizard');"
# The palette and the toasts have ended their entrance animations.
SETTLED = ("return [document.querySelector('.palette'), ...document.querySelectorAll('.toast')]"
           ".every((e) => e && e.getAnimations().length === 0);")
ONBOARDED = ("localStorage.setItem('tidewarden.prefs.v1', JSON.stringify("
             "Object.assign(JSON.parse(localStorage.getItem('tidewarden.prefs.v1') || '{}'), arguments[0])));")

CTRL, SHIFT, ALT = '\ue009', '\ue008', '\ue00a'
ENTER, ESCAPE, F10, DOWN = '\ue007', '\ue00c', '\ue03a', '\ue015'


def press(s, *keys):
    """Presses the keys together (modifiers first) and lets them go in reverse order."""
    down = [{'type': 'keyDown', 'value': k} for k in keys]
    up = [{'type': 'keyUp', 'value': k} for k in reversed(keys)]
    s.cmd('POST', '/actions', {'actions': [{'type': 'key', 'id': 'kb', 'actions': down + up}]})


def current_nav(s):
    return s.execute("return [...document.querySelectorAll('.side-ws [aria-current=\"page\"]')]"
                     ".map((b) => b.getAttribute('aria-label'));")


class Shell(ProgramTest):
    def start(self, args=None, prefs=None, env=None):
        s = self.session(args, env=env)
        s.wait_for(BOOTED)
        if prefs is not None:
            s.execute('window.__before = true;' + ONBOARDED + 'location.reload();', prefs)
            # The old page may still answer until the reload has replaced it.
            s.wait_for("return !window.__before && document.documentElement.getAttribute('data-booted') === '1';")
        return s

    def test_a_link_start_the_keyboard_and_host_events_move_between_screens(self):
        s = self.session(['tidewarden://settings'])
        s.wait_for("return document.getElementById('content')?.dataset.screen === 'settings';")
        crumbs = s.execute("return [...document.querySelectorAll('.crumbs > span, .crumbs > button')]"
                           ".map((e) => e.textContent);")
        self.assertEqual(crumbs, ['Workspace', 'Settings'])
        self.assertEqual(current_nav(s), ['Settings'])
        # The guide opens on an empty first start: close it before using the shortcuts.
        s.wait_for(GUIDE)
        press(s, ESCAPE)
        s.wait_for("return !document.querySelector('.wizard');")
        for digit, screen in zip('123456', ['portfolio', 'apps', 'accounts', 'ignored', 'dependencies', 'settings']):
            press(s, CTRL, digit)
            s.wait_for(f"return document.getElementById('content').dataset.screen === '{screen}';")
        # From a text field too, where a plain digit stays typed.
        s.execute("const f = document.createElement('input'); f.id = 'probe'; document.body.append(f); f.focus();")
        press(s, CTRL, '2')
        s.wait_for("return document.getElementById('content').dataset.screen === 'apps';")
        press(s, '3')
        self.assertEqual(s.execute("return document.getElementById('probe').value;"), '3')
        self.assertEqual(s.execute(SCREEN), 'apps')

        emit = lambda event, payload: s.invoke('plugin:test|emit_to', {'label': 'main', 'event': event, 'payload': payload})
        emit('deep-link', 'settings:updates')
        s.wait_for("return document.getElementById('content').dataset.screen === 'settings';")
        for event, payload in [('deep-link', 'app:releases:1'), ('deep-link', 42), ('deep-link', 'nowhere'),
                               ('tray-route', 'not json'), ('tray-route', {'screen': 'apps'}),
                               ('tray-route', '{"screen":"elsewhere"}'), ('deep-link-folder', None)]:
            self.assertTrue(emit(event, payload)['ok'])
        emit('tray-route', json.dumps({'screen': 'dependencies'}))
        s.wait_for("return document.getElementById('content').dataset.screen === 'dependencies';")
        self.assertFalse(s.execute("return !!document.querySelector('.crash, [data-crash]');"))

    def test_first_start_guide_studio_download_toast_and_escape(self):
        s = self.start()
        s.wait_for(GUIDE)
        # The guide takes the focus once it is drawn; on a loaded machine that can follow the first frame.
        s.wait_for("return document.activeElement.id === 'wz-title';")
        # Step 2: create a studio.
        s.execute("document.querySelectorAll('.wz-step')[1].click();")
        s.wait_for("return !!document.querySelector('input[aria-label=\"Name\"]');")
        field = s.cmd('POST', '/element', {'using': 'css selector', 'value': 'input[aria-label="Name"]'})
        ref = next(iter(field.values()))
        s.cmd('POST', f'/element/{ref}/value', {'text': 'Kelp Studio'})
        s.execute("document.querySelector('.wz form button[type=submit]').click();")
        s.wait_for("return [...document.querySelectorAll('[role=radio] b')].some((b) => b.textContent === 'Kelp Studio');")
        record = s.invoke('workspace_get')['value']
        self.assertEqual([x['name'] for x in record['studios']], ['Kelp Studio'])
        self.assertEqual(s.execute("return document.querySelector('input[aria-label=\"Name\"]').value;"), '')
        # Step 5: a download shows its job toast, then its result.
        s.execute("document.querySelectorAll('.wz-step')[4].click();")
        s.wait_for("return document.querySelectorAll('[data-tool]').length > 0;", 20)
        # Every toast title that ever shows, however briefly.
        s.execute("window.__titles = []; new MutationObserver(() => document.querySelectorAll('.toast b')"
                  ".forEach((b) => window.__titles.includes(b.textContent) || window.__titles.push(b.textContent)))"
                  ".observe(document.body, {subtree: true, childList: true, characterData: true});")
        tool = s.execute("const b = document.querySelector('[data-tool=chrome] .btn-primary, [data-tool=ffmpeg] .btn-primary');"
                         "if (!b) return null; const id = b.closest('[data-tool]').dataset.tool; b.click(); return id;")
        if tool is None:
            self.skipTest('both tools are installed on this machine')
        name = 'Chrome for Testing' if tool == 'chrome' else 'ffmpeg'
        s.wait_for("return window.__titles.includes(arguments[0]);", 10, f'Downloading {name}')
        s.wait_for("return [...document.querySelectorAll('.toast')].some((t) => t.dataset.kind !== 'job');", 30)
        result = s.execute("return [...document.querySelectorAll('.toast')].map((t) => [t.dataset.kind, t.querySelector('b').textContent]);")
        self.assertIn(result[-1], [['ok', f'{name} installed'], ['bad', 'Download failed']])
        press(s, ESCAPE)
        s.wait_for("return !document.querySelector('.wizard');")
        self.assertTrue(s.execute("return JSON.parse(localStorage.getItem('tidewarden.prefs.v1')).onboarded;"))
        s.close()
        s2 = self.session()
        s2.wait_for(BOOTED)
        s2.wait_for("return document.querySelector('.side-foot')?.textContent.includes('CLI');")
        time.sleep(0.5)  # the start check runs once the first reads have settled
        self.assertFalse(s2.execute(GUIDE))

    def test_palette_runs_commands_and_gives_focus_back_and_fields_get_their_menu(self):
        s = self.start(prefs={'onboarded': True})
        s.execute("document.querySelector('.search-btn').focus();")
        press(s, CTRL, 'k')
        s.wait_for("return document.activeElement?.getAttribute('role') === 'combobox';")
        s.execute("document.activeElement.blur(); document.querySelector('.palette input').focus();")
        for key in 'dens':
            press(s, key)
        titles = s.wait_for("const t = [...document.querySelectorAll('.palette-item > span:not(.hint)')].map((e) => e.textContent);"
                            "return t.length > 0 && t;")
        self.assertEqual(titles[0], 'Compact / comfortable tables')
        self.assertFalse(s.execute("return !!document.querySelector('.palette-group');"))
        press(s, ENTER)
        s.wait_for("return !document.querySelector('.palette');")
        self.assertEqual(s.execute("return document.documentElement.dataset.density;"), 'compact')
        self.assertEqual(s.execute("return JSON.parse(localStorage.getItem('tidewarden.prefs.v1')).density;"), 'compact')
        self.assertTrue(s.execute("return document.activeElement.classList.contains('search-btn');"))
        # The theme command flips the look and stores it.
        press(s, CTRL, 'k')
        s.wait_for("return !!document.querySelector('.palette input');")
        for key in 'dark':
            press(s, key)
        s.wait_for("return document.querySelector('.palette-item > span')?.textContent === 'Switch light / dark';")
        press(s, ENTER)
        s.wait_for("return !!document.documentElement.dataset.theme;")
        stored = s.execute("return JSON.parse(localStorage.getItem('tidewarden.prefs.v1')).theme;")
        self.assertIn(stored, ('dark', 'light'))
        self.assertEqual(s.execute("return document.documentElement.dataset.theme;"), stored)
        # Shift+F10 in a field opens the field's menu.
        s.execute("const f = document.createElement('input'); f.value = 'hello'; document.querySelector('.side-top').append(f);"
                  "f.focus(); f.select();")
        press(s, SHIFT, F10)
        items = s.wait_for("const l = [...document.querySelectorAll('.ds-menu .ds-menu-l')].map((e) => e.textContent);"
                           "return l.length > 0 && l;")
        self.assertEqual(items, ['Cut', 'Copy', 'Paste', 'Select all'])
        # Copy runs after the menu closed, outside the key press, and still reaches the clipboard.
        press(s, DOWN)
        press(s, ENTER)
        s.wait_for("return !document.querySelector('.ds-menu');")
        pasted = s.execute_async("const done = arguments[arguments.length - 1];"
                                 "setTimeout(() => navigator.clipboard.readText().then(done, (e) => done('refused: ' + e)), 50);")
        self.assertEqual(pasted, 'hello')

    def test_toasts_keep_clear_of_the_guide_buttons_and_ctrl_q_quits(self):
        s = self.start()
        s.wait_for(GUIDE)
        s.execute("document.querySelectorAll('.wz-step')[5].click();")
        s.wait_for("return !!document.querySelector('.wz-foot .btn-primary');")
        # Four toasts, the most the stack holds, in the page's own stack.
        s.execute("""
const stack = document.querySelector('.toasts');
for (let i = 0; i < 4; i++) {
  const t = document.createElement('div'); t.className = 'toast'; t.textContent = 'Stores read ' + i;
  t.setAttribute('data-probe', '1'); stack.append(t);
}""")
        covered = s.execute("""
const buttons = [...document.querySelectorAll('.wz-foot button')];
return buttons.filter((b) => { const r = b.getBoundingClientRect();
  const at = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
  return !b.contains(at); }).map((b) => b.textContent);""")
        self.assertEqual(covered, [])
        SHOTS.mkdir(parents=True, exist_ok=True)
        for theme in ('light', 'dark'):
            s.execute("document.documentElement.setAttribute('data-theme', arguments[0]);", theme)
            s.screenshot(SHOTS / f'shell-guide-toasts-{theme}.png')
        s.execute("document.querySelectorAll('[data-probe]').forEach((t) => t.remove());")
        # A key the window's own handlers see, as from the keyboard (WebDriver's reach the page only).
        try:
            s.invoke('plugin:test|key', {'label': 'main', 'key': 'q', 'ctrl': True})
        except (WebDriverError, OSError):
            pass  # the program may end before the answer is read
        self.assertTrue(s.program_ended(), f'program {s.pid} still runs after Ctrl+Q')

    def test_toasts_keep_off_the_palette_and_none_is_cut_off(self):
        SHOTS.mkdir(parents=True, exist_ok=True)
        s = self.start(prefs={'theme': 'light', 'lang': 'en', 'onboarded': True})
        s.wait_for("return !!window.__tidewardenData;")
        # Whether any toast lies over the palette's box, what of the palette's input row and first
        # rows is covered, and the toasts that do not show whole (outside the window, or cut by
        # the stack without a way to scroll to them).
        check = """
const box = document.querySelector('.palette').getBoundingClientRect();
const stack = document.querySelector('.toasts');
const view = stack.getBoundingClientRect();
const scrolls = getComputedStyle(stack).overflowY === 'auto' && stack.scrollHeight > stack.clientHeight;
const toasts = [...document.querySelectorAll('.toast')];
// The part of a toast that shows: a stack that scrolls shows only what lies in its own box.
const over = toasts.filter((t) => { const r = t.getBoundingClientRect();
  const top = Math.max(r.top, view.top), bottom = Math.min(r.bottom, view.bottom);
  return r.left < box.right && r.right > box.left && top < box.bottom && bottom > box.top && top < bottom; });
const parts = [...document.querySelectorAll('.palette-in input, .palette-in .kbd, .palette-item')].slice(0, 5);
const covered = parts.filter((e) => { const r = e.getBoundingClientRect();
  return !!document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)?.closest('.toasts'); });
const cut = toasts.filter((t) => { const r = t.getBoundingClientRect();
  const inWindow = r.top >= 0 && r.bottom <= innerHeight && r.left >= 0 && r.right <= innerWidth;
  const inStack = r.top >= view.top - 1 && r.bottom <= view.bottom + 1;
  return !inWindow || (!inStack && !scrolls); });
return {over: over.length, covered: covered.map((e) => e.outerHTML.slice(0, 60)), cut: cut.map((t) => [t.textContent.slice(0, 20),
        JSON.stringify(t.getBoundingClientRect()), JSON.stringify(view)]), scrolls,
        newest: (() => { const r = toasts.at(-1).getBoundingClientRect(); return r.top >= view.top - 1 && r.bottom <= view.bottom + 1; })()};
"""
        job = ("window.__tidewardenData.toast({id: 'probe-job', kind: 'job', title: 'Reading the stores',"
               " detail: 'Both stores, every app: releases, reviews and health', progress: null, job: 'probe-job'});")
        more = """const d = window.__tidewardenData;
d.toast({id: 'probe-bad', kind: 'bad', title: 'Not saved', detail: 'settings: parallel reads: 1 to 8'});
d.toast({id: 'probe-ok', kind: 'ok', title: 'Copied', detail: 'com.tidewarden.harbor'});
d.toast({id: 'probe-info', kind: 'info', title: 'Cancelled'});"""
        for width, height in ((1200, 780), (880, 560)):
            with self.subTest(size=f'{width}x{height}'):
                s.cmd('POST', '/window/rect', {'width': width, 'height': height})
                s.wait_for(f"return innerWidth === {width} && innerHeight === {height};")
                s.execute(job)
                press(s, CTRL, 'k')
                s.wait_for("return document.querySelectorAll('.palette-item').length > 5;")
                # The palette has made room once the stack has told it its height.
                s.wait_for("return getComputedStyle(document.documentElement).getPropertyValue('--toasts-h') !== '';")
                s.wait_for(SETTLED)
                result = s.execute(check)
                self.assertEqual((result['over'], result['covered'], result['cut']), (0, [], []), result)
                for theme in ('light', 'dark'):
                    s.execute("document.documentElement.setAttribute('data-theme', arguments[0]);", theme)
                    s.screenshot(SHOTS / f'shell-palette-job-toast-{width}-{theme}.png')
                # Four toasts, the oldest an error: none over the palette, none cut off.
                s.execute("window.__tidewardenData.dismiss('probe-job');" + more + job)
                s.wait_for("return document.querySelectorAll('.toast').length === 4;")
                s.wait_for("""const h = parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--toasts-h'));
return Math.abs(h - document.querySelector('.toasts').offsetHeight) < 1;""")
                s.wait_for(SETTLED)
                result = s.execute(check)
                self.assertEqual((result['over'], result['covered'], result['cut'], result['newest']), (0, [], [], True), result)
                for theme in ('light', 'dark'):
                    s.execute("document.documentElement.setAttribute('data-theme', arguments[0]);", theme)
                    s.screenshot(SHOTS / f'shell-palette-four-toasts-{width}-{theme}.png')
                press(s, ESCAPE)
                s.wait_for("return !document.querySelector('.palette');")
                s.execute("['probe-job', 'probe-bad', 'probe-ok', 'probe-info'].forEach((id) => window.__tidewardenData.dismiss(id));"
                          "document.documentElement.setAttribute('data-theme', 'light');")

    def test_screenshots_of_frame_guide_palette_and_toast(self):
        SHOTS.mkdir(parents=True, exist_ok=True)
        for name, prefs in [('light', {'theme': 'light', 'lang': 'en'}), ('dark', {'theme': 'dark', 'lang': 'en'}),
                            ('tr', {'theme': 'light', 'lang': 'tr'})]:
            with self.subTest(name):
                s = self.start(prefs={**prefs, 'onboarded': False})
                s.wait_for(GUIDE)
                s.wait_for("return document.querySelector('.side-foot')?.textContent.includes('CLI');")
                s.screenshot(SHOTS / f'shell-guide-{name}.png')
                s.execute("document.querySelectorAll('.wz-step')[4].click();")
                s.wait_for("return document.querySelectorAll('[data-tool]').length > 0;", 20)
                s.screenshot(SHOTS / f'shell-guide-tools-{name}.png')
                clicked = s.execute("const b = document.querySelector('[data-tool] .btn-primary'); if (b) b.click(); return !!b;")
                if clicked:
                    s.wait_for("return document.querySelectorAll('.toast').length > 0;")
                press(s, ESCAPE)
                s.wait_for("return !document.querySelector('.wizard');")
                s.screenshot(SHOTS / f'shell-frame-{name}.png')
                press(s, CTRL, 'k')
                s.wait_for("return document.querySelectorAll('.palette-item').length > 5;")
                s.screenshot(SHOTS / f'shell-palette-{name}.png')
                self.assertFalse(s.execute("return !!document.querySelector('body [style]');"), 'no inline styles')
                press(s, ESCAPE)
                s.close()
        for shot in SHOTS.glob('shell-*.png'):
            self.assertGreater(shot.stat().st_size, 10_000, shot.name)


if __name__ == '__main__':
    unittest.main()
