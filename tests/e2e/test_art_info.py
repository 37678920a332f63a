"""The Store page's Art and App information tabs in the real program against the stand-in: art
thumbnails through the queues (never more than three at a time, a failed one never asked again),
the lightbox, Replace through the (scripted) image picker and the confirmed write, the store
declarations with their open questions and an information edit saved to the app folder;
screenshots in light and dark."""
import json
import struct
import zlib
from pathlib import Path

from page_helpers import PageHelpers
from test_app_tabs import press
from test_store_roads import FOLDER_ID, StoreRoadsTest

TILES = "return document.querySelectorAll('[data-testid=art-render-tile]').length;"
# Every render tile near the visible area has its picture or its "too big to preview".
SETTLED = """
return [...document.querySelectorAll('[data-testid=art-render-tile]')]
  .every((t) => t.querySelector('img') || t.querySelector('.art-none'));"""
QUEUE = "const q = window.__tidewardenThumbs; return q ? {peak: q.render.peak, started: q.render.started, running: q.render.running, live: q.live.peak} : null;"
FACTS = "return document.querySelector('[data-testid=art-lightbox-facts]')?.textContent ?? null;"


def png(path: Path, w: int, h: int, rgb=(200, 40, 40)) -> Path:
    """A small real PNG."""
    raw = b''.join(b'\x00' + bytes(rgb) * w for _ in range(h))
    def chunk(kind: bytes, body: bytes) -> bytes:
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
    data += chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')
    path.write_bytes(data)
    return path


class ArtAndInfo(PageHelpers, StoreRoadsTest):
    app_id = FOLDER_ID
    shot_prefix = 'tab-'

    def setUp(self):
        super().setUp()
        self.opener_log = self.home.path / 'opener.jsonl'

    def renders(self, s) -> dict:
        answer = s.invoke('sidecar_call', {'method': 'project.renders', 'projectId': '00000000000000f1', 'params': None, 'job': None})
        self.assertTrue(answer['ok'], answer)
        return answer['value']['data']

    def assert_asked_once(self, files: list[str]):
        """The tab asks for each picture once; the page's hero asks for the first phone pictures itself."""
        hero = {f'store/renders/en-US/iphone-6.9/0{i}.png' for i in (1, 2, 3)}
        twice = {f: files.count(f) for f in set(files) if files.count(f) > (2 if f in hero else 1)}
        self.assertEqual(twice, {}, 'no picture is asked for twice')

    def scroll_through_tiles(self, s):
        """Brings every render tile near the visible area, one after the other."""
        count = s.execute(TILES)
        for i in range(count):
            s.execute("document.querySelectorAll('[data-testid=art-render-tile]')[arguments[0]]?.scrollIntoView({block: 'center'});", i)
            s.wait_for("const t = document.querySelectorAll('[data-testid=art-render-tile]')[arguments[0]];"
                       "return !t || !!(t.querySelector('img') || t.querySelector('.art-none'));", 60, i)

    def test_art_thumbnails_queue_lightbox_and_replace(self):
        folder = self.seed_workspace()
        s = self.start(TIDEWARDEN_STANDIN_DELAY_MS='120')
        try:
            self.open_tab(s, 'art', "return document.querySelectorAll('[data-testid=art-render-tile]').length > 0;", 60)
            self.click(s, '[data-testid=art-render-bar] .chip-btn', 'en-US')
            s.wait_for("return document.querySelectorAll('[data-testid=art-render-tile]').length > 10;", 30)
        except AssertionError:
            self.fail(s.execute("return document.getElementById('content')?.innerText.slice(0, 1500);"))

        # Every tile's picture comes through the render queue, at most three at a time.
        self.scroll_through_tiles(s)
        s.wait_for(SETTLED, 60)
        q = s.execute(QUEUE)
        self.assertIsNotNone(q, 'the test build exposes the queues')
        self.assertEqual(q['peak'], 3, q)
        self.assertGreater(q['started'], 3, q)
        self.assertEqual(q['running'], 0, q)
        self.assertLessEqual(q['live'], 3, q)
        rendered = [m['params']['args']['file'] for m in self.sent('project.render')]
        self.assert_asked_once(rendered)
        self.assertIn('store/renders/en-US/tablet-10/02.png', rendered)
        self.assertIn('too big to preview', s.execute("return document.getElementById('content').innerText;"))

        # Another language and back: the cache answers, the failed picture is not asked again.
        self.click(s, '[data-testid=art-render-bar] .chip-btn', 'de-DE')
        self.scroll_through_tiles(s)
        self.click(s, '[data-testid=art-render-bar] .chip-btn', 'en-US')
        self.scroll_through_tiles(s)
        again = [m['params']['args']['file'] for m in self.sent('project.render')]
        self.assertEqual(again.count('store/renders/en-US/tablet-10/02.png'), 1)
        self.assert_asked_once(again)

        # The live layer: every state, and the thumbnail the store refused shows "no preview".
        self.click(s, '#live-art .chip-btn', 'en-US')
        try:
            s.wait_for("return document.querySelectorAll('[data-testid=art-live-tile] img').length >= 3;", 60)
        except AssertionError:
            s.screenshot(Path('/tmp/o2b-live.png'))
            live = s.execute("return document.getElementById('live-art')?.innerText.slice(0, 800);")
            thumbs = [m['params'].get('args') for m in self.sent('art.thumb')][:3]
            self.fail(f"{live} {thumbs} {len(self.sent('art.live'))}")
        states = s.execute("return [...document.querySelectorAll('[data-testid=art-live-tile]')].map((t) => t.dataset.state);")
        self.assertTrue({'same', 'differs', 'missing'} <= set(states), states)
        self.shots(s, 'art')
        self.shots(s, 'art-renders', '[data-testid=art-render-bar]')

        # The lightbox: focus inside, arrows wrap around the row, Escape closes.
        self.click(s, 'button[aria-label="Open 01.png"]')
        s.wait_for("return !!document.querySelector('[data-testid=art-lightbox] img');", 30)
        self.assertTrue(s.execute("return !!document.activeElement.closest('.ds-dialog');"))
        self.assertTrue(s.execute(FACTS).endswith('1 / 5'), s.execute(FACTS))
        self.shots(s, 'art-lightbox')
        press(s, '\ue012')  # Arrow Left on the first tile opens the last
        s.wait_for("return (document.querySelector('[data-testid=art-lightbox-facts]')?.textContent ?? '').endsWith('5 / 5');", 10)
        press(s, '\ue014')  # Arrow Right from the last wraps to the first
        s.wait_for("return (document.querySelector('[data-testid=art-lightbox-facts]')?.textContent ?? '').endsWith('1 / 5');", 10)
        press(s, '\ue00c')  # Escape
        s.wait_for("return !document.querySelector('[data-testid=art-lightbox]');", 10)

        # Replace through the image picker, the preview and the native confirmation.
        before = next(t for l in self.renders(s)['variants'][0]['langs'] if l['lang'] == 'en-US'
                      for r in l['rows'] if r['size'] == 'iphone-6.9' for t in r['tiles'] if t['name'] == '02.png')
        picked = png(folder / 'new-shot.png', 30, 65)
        self.answer_dialogs(f'file:{picked}', 'ok')
        self.click(s, 'button[aria-label="Open 02.png"]')
        s.wait_for("return !!document.querySelector('[data-testid=art-lightbox]');", 30)
        self.click(s, '.ds-dialog-f .btn', 'Replace with a file')
        s.wait_for("return !!document.querySelector('.ds-dialog .btn-primary');", 30)
        self.click(s, '.ds-dialog .btn-primary')
        s.wait_for("return [...document.querySelectorAll('.toast')].some((t) => t.textContent.includes('Image replaced in the app folder'));", 60)
        self.assertEqual([d['title'] for d in self.dialogs()][0], 'Choose an image (PNG or JPEG)')
        after = next(t for l in self.renders(s)['variants'][0]['langs'] if l['lang'] == 'en-US'
                     for r in l['rows'] if r['size'] == 'iphone-6.9' for t in r['tiles'] if t['name'] == '02.png')
        self.assertEqual((after['w'], after['h'], after['bytes']), (30, 65, picked.stat().st_size))
        self.assertNotEqual(before['bytes'], after['bytes'])
        self.assertEqual((folder / 'store/renders/en-US/iphone-6.9/02.png').read_bytes(), picked.read_bytes())
        replaces = self.sent('art.replace')
        self.assertEqual([bool(m['params'].get('confirmToken')) for m in replaces][-1:], [True])
        self.assertTrue(all(m['params']['args'] == {'from': str(picked), 'to': 'store/renders/en-US/iphone-6.9/02.png'}
                            for m in replaces), replaces)

        # A picker that answers a wrong kind shows its text; nothing is written.
        wrong = folder / 'notes.txt'
        wrong.write_text('x')
        self.answer_dialogs(f'file:{wrong}')
        count = len(self.sent('art.replace'))
        self.click(s, 'button[aria-label="Open 03.png"]')
        s.wait_for("return !!document.querySelector('[data-testid=art-lightbox]');", 30)
        self.click(s, '.ds-dialog-f .btn', 'Replace with a file')
        s.wait_for("return [...document.querySelectorAll('.toast')].some((t) => t.textContent.includes('pick a .png or .jpg file'));", 30)
        self.assertEqual(len(self.sent('art.replace')), count)

    def test_app_information_facts_questions_and_an_edit_saved(self):
        folder = self.seed_workspace()
        s = self.start()
        self.open_tab(s, 'appinfo', "return !!document.querySelector('[data-testid=ai-facts]');", 60)
        page = lambda: s.execute("return document.getElementById('content').innerText;")
        s.wait_for("return document.querySelectorAll('[data-testid=ai-questions] li').length === 3;", 30)
        text = page()
        for fact in ('3 questions only you can answer', 'Games / Puzzle / Casual', 'Free, every territory',
                     'Does the app use encryption beyond what the export exemptions cover?',
                     'Data deletion without deleting the account', 'Device or other ids', 'Third-Party Advertising',
                     'Notes for the reviewer', 'Console steps without an API'):
            self.assertIn(fact, text)
        self.shots(s, 'appinfo')
        self.shots(s, 'appinfo-cards', '.ai-cards')
        self.shots(s, 'appinfo-review', '.ai-cards.three')
        self.shots(s, 'appinfo-editor', '[data-edit="config:apple.usesNonExemptEncryption"]')

        # Answer export compliance in the editor, save it, and the question is gone.
        s.execute("const e = document.querySelector('select[data-edit=\"config:apple.usesNonExemptEncryption\"]');"
                  "e.scrollIntoView({block: 'center'}); e.value = 'false'; e.dispatchEvent(new Event('change', {bubbles: true}));")
        self.answer_dialogs('ok')
        self.click(s, '.save-bar .btn-primary', 'Review and save')
        s.wait_for("return !!document.querySelector('.save-review');", 30)
        self.click(s, '.save-review .btn-primary', 'Save to the app folder')
        s.wait_for("return [...document.querySelectorAll('.toast')].some((t) => t.textContent.includes('Saved to the app folder'));", 60)
        self.assertIs(json.loads((folder / 'tidewarden.config.json').read_text())['apple']['usesNonExemptEncryption'], False)
        s.wait_for("return document.querySelectorAll('[data-testid=ai-questions] li').length === 2;", 30)
        self.assertIn('Only exempt encryption', page())
