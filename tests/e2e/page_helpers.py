"""Page helpers that the end-to-end tests of the app page share: a tab opened through the tray's
route, a click by selector and text, waits for a text or a toast that say what the page showed
when they give up, the stand-in's record of sent methods and screenshots in light and dark.

Mixed into a ProgramTest; `sent` needs `self.record` (StoreRoadsTest sets it). Every wait ends as
soon as its condition holds: the time given is a ceiling (never below the harness's WAIT_LIMIT)."""
from __future__ import annotations

import json
import os
from pathlib import Path

from harness import BUILD

SHOTS = Path(os.environ.get('TIDEWARDEN_SCREENSHOTS', BUILD / 'screenshots'))
TEXT = "const e = document.querySelector(arguments[0]); return e ? e.textContent : null;"
TOASTS = "return [...document.querySelectorAll('.toast')].map((t) => t.textContent).join(' | ');"
PAGE = "return (document.getElementById('content') || document.body).innerText.slice(0, arguments[0]);"
HAS_TOAST = "return [...document.querySelectorAll('.toast')].some((t) => t.textContent.includes(arguments[0]));"


class PageHelpers:
    # Screenshots are named `<shot_prefix><name>-<theme>.png`; `open_tab` opens `app_id` unless
    # told another app.
    shot_prefix = ''
    app_id: str | None = None

    def open_tab(self, s, tab: str, ready: str, timeout: float = 60, app_id: str | None = None):
        """Opens the app's tab as the tray does and waits until `ready` answers something true."""
        app_id = app_id or self.app_id
        s.invoke('plugin:test|emit_to', {'label': 'main', 'event': 'tray-route',
                                         'payload': json.dumps({'screen': 'app', 'appId': app_id, 'tab': tab})})
        try:
            return s.wait_for(ready, timeout)
        except AssertionError:
            self.fail(f'the {tab} tab did not show: {s.execute(PAGE, 1500)!r}')

    def click(self, s, selector: str, text: str | None = None):
        """Clicks the first element of `selector` whose text holds `text` (any, without one)."""
        found = s.execute("const l = [...document.querySelectorAll(arguments[0])]"
                          ".filter((e) => arguments[1] === null || e.textContent.includes(arguments[1]));"
                          "if (l[0]) { l[0].scrollIntoView({block: 'center'}); l[0].click(); } return l.length;", selector, text)
        self.assertGreater(found, 0, f'{selector} {text}')

    def wait_text(self, s, selector: str, text: str, timeout: float = 60):
        try:
            s.wait_for("const e = document.querySelector(arguments[0]); return !!e && e.textContent === arguments[1];",
                       timeout, selector, text)
        except AssertionError:
            self.fail(f'{selector}: {s.execute(TEXT, selector)!r}, wanted {text!r}; the page: {s.execute(PAGE, 600)!r}')

    def wait_toast(self, s, text: str, timeout: float = 60):
        try:
            s.wait_for(HAS_TOAST, timeout, text)
        except AssertionError:
            dialogs = self.dialogs() if hasattr(self, 'dialog_log') else None
            self.fail(f'no toast {text!r}; toasts: {s.execute(TOASTS)!r}; dialogs: {dialogs!r}; '
                      f'the page: {s.execute(PAGE, 3000)!r}')

    def sent(self, method: str) -> list[dict]:
        """The requests of `method` the stand-in recorded, oldest first."""
        if not self.record.exists():
            return []
        return [m for m in map(json.loads, self.record.read_text().splitlines()) if m.get('method') == method]

    def shots(self, s, name: str, at: str | None = None):
        """Screenshots in light and dark, scrolled to `at` first when given."""
        SHOTS.mkdir(parents=True, exist_ok=True)
        if at:
            s.execute("document.querySelector(arguments[0])?.scrollIntoView({block: 'start'});", at)
        for theme in ('light', 'dark'):
            s.execute("document.documentElement.setAttribute('data-theme', arguments[0]);", theme)
            s.screenshot(SHOTS / f'{self.shot_prefix}{name}-{theme}.png')
        s.execute("document.documentElement.setAttribute('data-theme', 'light');")
