"""The portfolio and an app's releases through the real program and the stand-in's demo world:
three demo game folders and one credential profile holding both store keys. The home screen's
figures, cards and table, the CSV export through the save dialog, an app page on Releases and a
rollout raised through the dry run, the preview and the native confirmation."""
import os
from pathlib import Path

import test_data_layer as dl
from harness import ProgramTest

BUILD = Path(os.environ.get('TIDEWARDEN_BUILD', Path(__file__).resolve().parents[2] / 'build' / 'test'))
SHOTS = Path(os.environ.get('TIDEWARDEN_SCREENSHOTS', BUILD / 'screenshots'))
PORTFOLIO = "return !!document.querySelector('[data-testid=portfolio]');"
TEXT = "return document.querySelector('#content').innerText;"


class PortfolioTest(ProgramTest):
    seed = dl.DataLayerTest.seed

    def setUp(self):
        super().setUp()
        self.record = self.home.path / 'standin-record.jsonl'
        self.folders = {}
        self.answers = self.home.path / 'dialog-answers.txt'
        self.answers.write_text('')
        self.dialog_log = self.home.path / 'dialogs.jsonl'

    def start(self, **env):
        s = self.session(env={'TIDEWARDEN_STANDIN_RECORD': str(self.record),
                              'TIDEWARDEN_TEST_DIALOG_ANSWERS': str(self.answers),
                              'TIDEWARDEN_TEST_DIALOG_LOG': str(self.dialog_log), **env})
        s.wait_for(dl.BOOTED)
        s.wait_for(dl.READY, 30)
        s.wait_for(dl.IDLE, 60)
        return s

    def shots(self, s, name: str) -> None:
        SHOTS.mkdir(parents=True, exist_ok=True)
        for theme in ('light', 'dark'):
            s.execute(f"document.documentElement.setAttribute('data-theme', '{theme}');")
            s.screenshot(SHOTS / f'{name}-{theme}.png')
        s.execute("document.documentElement.setAttribute('data-theme', 'light');")

    def test_portfolio_greets_counts_and_shows_every_game(self):
        self.seed()
        # An empty screenshots folder: this game's card has no screenshots and shows its icon large.
        (Path(self.folders['Harbor Lights']) / 'screenshots').mkdir()
        s = self.start()
        s.wait_for(PORTFOLIO)
        s.wait_for("return document.querySelectorAll('[data-testid=pf-card]').length === 3;")
        self.shots(s, 'portfolio-cards')
        # Each app icon shows its whole picture in its own box; the one a card without
        # screenshots shows at its top is the large one.
        icons = s.execute("""return [...document.querySelectorAll('.pf-card .app-icon')].map((icon) => {
            const img = icon.querySelector('img');
            const box = icon.getBoundingClientRect();
            const drawn = img ? img.getBoundingClientRect() : box;
            return {top: !!icon.closest('.pf-noshots'), box: [box.width, box.height], drawn: [drawn.width, drawn.height]};
          });""")
        self.assertTrue(icons)
        for icon in icons:
            self.assertEqual(icon['drawn'], icon['box'], icons)
        top = [i['box'][0] for i in icons if i['top']]
        head = [i['box'][0] for i in icons if not i['top']]
        self.assertTrue(top and head, icons)
        self.assertGreater(min(top), max(head), icons)
        text = s.execute(TEXT)
        self.assertRegex(text, r'Good (morning|afternoon|evening)\.')
        self.assertRegex(text, r'\d+ releases? (are|is) moving')
        self.assertIn('3 apps · 6 store listings · 0 studios', text)
        self.assertIn('iOS 3 · Android 3 · 0 store only', text)
        self.assertIn('across 6 store listings', text)

    def click_text(self, s, selector: str, text: str) -> None:
        s.wait_for("""const [sel, text] = arguments;
            const el = [...document.querySelectorAll(sel)].find((e) => e.textContent.trim() === text && !e.disabled);
            if (el) el.click();
            return !!el;""", 15, selector, text)

    def open_harbor(self, s) -> None:
        self.click_text(s, '.pf-name', 'Harbor Lights')
        s.wait_for("return !!document.querySelector('[data-testid=release-view]');")

    def test_a_cards_name_opens_releases_and_a_rollout_is_raised_after_both_confirmations(self):
        self.seed()
        s = self.start()
        s.wait_for(PORTFOLIO)
        self.open_harbor(s)
        text = s.execute(TEXT)
        self.assertIn('Get a version to players on both stores: builds, TestFlight, review and rollout.', text)
        self.assertEqual(s.execute("return document.getElementById('sub-releases').getAttribute('aria-pressed');"), 'true')
        self.assertEqual(s.execute("return document.getElementById('sub-releases').getAttribute('aria-controls');"),
                         'app-tabpanel')
        self.assertIn('Versions on the stores', text)
        s.wait_for("return !!document.querySelector('[data-testid=rollout-control]');")
        self.shots(s, 'app-releases')
        s.execute("document.querySelector('[data-testid=rollout-control]').scrollIntoView({block: 'center'});")
        self.shots(s, 'app-rollout')

        # Cancel in the preview: nothing more is sent.
        before = len([r for r in dl.DataLayerTest.requests(self) if r.get('method') == 'owner.play_rollout'])
        self.click_text(s, '[data-testid=rollout-control] button', 'Raise to 50 %')
        s.wait_for("return [...document.querySelectorAll('.ds-dialog button')].some((b) => b.textContent.includes('Continue to confirm'));")
        self.shots(s, 'app-rollout-preview')
        self.click_text(s, '.ds-dialog button', 'Cancel')
        s.wait_for("return document.body.innerText.includes('Not applied');")
        sent = [r for r in dl.DataLayerTest.requests(self) if r.get('method') == 'owner.play_rollout']
        self.assertEqual(len(sent), before + 1, 'only the dry run went out')

        # Confirmed in the preview and in the native dialog.
        self.answer_dialogs('ok')
        self.click_text(s, '[data-testid=rollout-control] button', 'Raise to 50 %')
        self.click_text(s, '.ds-dialog button', 'Continue to confirm')
        s.wait_for("return document.body.innerText.includes('Rollout updated');", 30)
        dialog = self.dialogs()[-1]
        self.assertEqual(dialog['title'], 'Owner action: Google Play rollout')
        self.assertIn('Yes: Google Play rollout', dialog['buttons'])
        self.assertIn('Cancel', dialog['buttons'])
        s.wait_for("return document.querySelector('[data-testid=share-android]')?.textContent === '50 %';", 30)
        self.assertIn('Rollout 50 %', s.execute(TEXT))

    def test_table_survives_a_reload_and_the_csv_export_writes_every_app(self):
        self.seed()
        s = self.start()
        s.wait_for(PORTFOLIO)
        self.click_text(s, '.seg button', 'Table')
        s.wait_for("return !!document.querySelector('[data-testid=pf-table]');")
        heads = s.execute("return [...document.querySelectorAll('[data-testid=pf-table] th')].map((th) => th.textContent);")
        self.assertEqual(heads, ['App', 'App Store', 'Google Play', 'Next version', 'Crash rate', 'Catalog', 'Config'])
        self.shots(s, 'portfolio-table')
        s.execute("document.documentElement.setAttribute('data-reloaded', '0'); location.reload();")
        s.wait_for("return document.documentElement.getAttribute('data-reloaded') === null"
                   " && !!document.querySelector('[data-testid=pf-table]');", 30)

        target = self.home.path / 'portfolio.csv'
        self.answer_dialogs(f'file:{target}')
        s.wait_for("const b = [...document.querySelectorAll('.export-menu button')][0]; if (b) b.click(); return !!b;")
        s.wait_for("""const el = [...document.querySelectorAll('[role=menuitem]')]
                .find((e) => e.textContent.includes('Portfolio (CSV)'));
            if (el) el.click();
            return !!el;""")
        s.wait_for("return document.body.innerText.includes('Saved');", 30)
        lines = target.read_text().strip().splitlines()
        self.assertEqual(lines[0], 'app,studio,ios bundle id,android package,ios version,ios state,android version,'
                                   'android state,next version,config problems,config warnings')
        self.assertEqual(len(lines), 4)
        self.assertIn('~/portfolio.csv', s.execute("return document.body.innerText;"))

    def test_with_the_play_api_off_the_portfolio_says_which_project_and_cells_are_unreadable(self):
        self.seed()
        s = self.start(TIDEWARDEN_STANDIN_FAULT='play-api-off')
        s.wait_for(PORTFOLIO)
        s.wait_for("return document.body.innerText.includes('Google Cloud project needs an API turned on');", 30)
        text = s.execute(TEXT)
        self.assertIn('1 Google Cloud project needs an API turned on: affects', text)
        self.assertIn('Reading the app on Google Play needs the Google Play Android Developer API turned on in '
                      'Google Cloud project tidewarden-demo-4821.', text)
        self.assertIn('Turn it on in Google Cloud', text)
        self.click_text(s, '.seg button', 'Table')
        cells = s.execute("return [...document.querySelectorAll('[data-testid=pf-table] tbody tr')]"
                          ".map((tr) => tr.children[2].textContent);")
        self.assertEqual(cells, ['Unreadable'] * 3)

    def test_a_testflight_edit_left_for_the_owners_decision_stays_unsaved(self):
        self.seed()
        s = self.start(TIDEWARDEN_STANDIN_FAULT='decide-later')
        s.wait_for(PORTFOLIO)
        self.open_harbor(s)
        self.click_text(s, '#sub-testflight', 'TestFlight')
        s.wait_for("return [...document.querySelectorAll('label')].some((l) => l.textContent.includes('Notes for Beta App Review'));", 30)
        field = s.cmd('POST', '/element', {'using': 'xpath', 'value':
                      "//label[contains(., 'Notes for Beta App Review')]/following::textarea[1]"})
        ref = next(iter(field.values()))
        s.cmd('POST', f'/element/{ref}/value', {'text': 'Try the new harbour level.'})
        s.wait_for("return document.body.innerText.includes('1 unsaved change');")
        self.answer_dialogs('ok')
        self.click_text(s, 'button', 'Review and save')
        self.click_text(s, 'button', 'Save to the app folder')
        s.wait_for("return document.body.innerText.includes('Waiting for your decision');", 30)
        self.assertIn('1 unsaved change', s.execute("return document.body.innerText;"))
        self.shots(s, 'app-testflight')
