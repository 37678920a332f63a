"""The Revenue tabs in the real program against the stand-in: the catalog's parity as the stand-in
compares it, and the price sheet picked through the (scripted) file dialog, compared with the
stores and applied through the page's preview and the (scripted) native confirmation; a
cancelled confirmation changes nothing. Screenshots in light and dark."""
import json

from page_helpers import TEXT, TOASTS, PageHelpers
from test_store_roads import FOLDER_ID, StoreRoadsTest

PLAY_US = "[data-testid=pr-regions] tr[data-region=US] [data-testid=pr-play]"
SHEET = ('product,store,region,currency,price,start_date,kind\n'
         'coins_small,play,US,USD,1.49,,manual\n'
         'coins_large,play,GB,GBP,3.49,,manual\n'
         'coins_small,apple,US,USD,0.99,,manual\n')


class Revenue(PageHelpers, StoreRoadsTest):
    app_id = FOLDER_ID
    shot_prefix = 'tab-'

    def apply(self, s, answer: str):
        """Presses "Apply 2 changes", continues in the page's preview; the native dialog answers."""
        self.answer_dialogs(answer)
        self.click(s, '.pr-diff button', 'Apply 2 changes')
        s.wait_for("return !!document.querySelector('.ds-dialog .btn-primary');", 60)
        self.click(s, '.ds-dialog .btn-primary')

    def test_catalog_shows_the_stand_ins_parity(self):
        folder = self.seed_workspace()
        config = json.loads((folder / 'tidewarden.config.json').read_text())
        config['products'] = [
            {'id': 'coins_small', 'type': 'consumable', 'usd': 0.99, 'referenceName': 'Small coins',
             'listings': {'en': {'name': 'Handful of coins', 'description': '100 coins'}}},
            {'id': 'coins_large', 'type': 'consumable', 'usd': 4.99}]
        config['subscriptions'] = [{'name': 'Harbor Plus', 'listings': {'en': {'name': 'Harbor Plus'}},
                                    'subscriptions': [{'id': 'harbor_plus_monthly', 'period': 'P1M', 'usd': 2.99, 'level': 1}]}]
        (folder / 'tidewarden.config.json').write_text(json.dumps(config))
        s = self.start()
        diff = s.invoke('sidecar_call', {'method': 'catalog.diff', 'projectId': FOLDER_ID,
                                         'params': {'args': {}}, 'job': None})['value']['data']
        configured = {'coins_small', 'coins_large', 'harbor_plus_monthly'}
        off = {r['id'] for r in diff['rows'] if r['level'] != 'ok'}
        extra = {r['id'] for r in diff['rows']} - configured
        self.assertTrue(extra, 'the stand-in reports an item the config lacks')
        self.open_tab(s, 'catalog', "return !!document.querySelector('[data-testid=catalog-view]');")
        self.wait_text(s, '[data-testid=cat-parity]', f'{len(configured - off)}/{len(configured)}')
        self.assertIn('tone-warn', s.execute("return document.querySelector('[data-testid=cat-parity]').closest('.kpi').className;"))
        cards = s.execute("return [...document.querySelectorAll('[data-testid=cat-card]')].map((c) => c.getAttribute('data-id'));")
        self.assertEqual(set(cards), configured | extra)
        self.assertEqual(s.execute(TEXT, f'[data-testid=cat-card][data-id={next(iter(extra))}] .chip'), 'Store only')
        gaps = s.execute("return document.querySelectorAll('[data-testid=cat-gaps] tbody tr').length;")
        self.assertEqual(gaps, min(12, len(diff['parity'])))
        self.assertFalse(s.execute("return !!document.querySelector('body [style]');"), 'no inline styles')
        self.shots(s, 'catalog')
        self.shots(s, 'catalog-matrix', '.cat-grid')
        s.wait_for("return !!document.querySelector('[data-testid=catalog-editor]');", 60)
        self.click(s, '.cat-item-h', 'coins_small')
        self.shots(s, 'catalog-editor', '[data-testid=catalog-editor]')

    def test_a_picked_sheet_is_compared_then_applied_only_after_both_confirmations(self):
        folder = self.seed_workspace()
        sheets = self.home.path / 'sheets'
        sheets.mkdir()
        (sheets / 'new-prices.csv').write_text(SHEET)
        (sheets / 'notes.txt').write_text('not a sheet')
        s = self.start()
        self.open_tab(s, 'prices', "return !!document.querySelector('[data-testid=pr-regions]');")
        self.wait_text(s, PLAY_US, '$0.99')
        self.shots(s, 'prices')
        self.shots(s, 'prices-regions', '[data-testid=pr-matrix]')

        # A pick of the wrong kind shows the picker's own text.
        self.answer_dialogs(f'file:{sheets / "notes.txt"}')
        self.click(s, 'button', 'Compare a sheet')
        self.wait_toast(s, 'Could not open the sheet')
        self.assertIn('a price sheet is a .csv file', s.execute(TOASTS))
        self.assertFalse(self.sent('prices.diff'))

        self.answer_dialogs(f'file:{sheets / "new-prices.csv"}')
        self.click(s, 'button', 'Compare a sheet')
        s.wait_for("return [...document.querySelectorAll('.pr-diff h2')].some((h) => h.textContent.includes("
                   "'Sheet new-prices.csv against the stores'));", 60)
        s.wait_for("return [...document.querySelectorAll('.pr-diff button')].some((b) => b.textContent === 'Apply 2 changes');", 60)
        rows = s.execute("return document.querySelectorAll('[data-testid=pr-diff] tbody tr').length;")
        self.assertEqual(rows, 2)
        picks = [d for d in self.dialogs() if d['dialog'] == 'open-file']
        self.assertEqual([(d['title'], d['filters']) for d in picks],
                         [('Choose a price sheet (CSV)', [{'name': 'CSV', 'extensions': ['csv']}])] * 2)
        self.assertEqual([m['params']['args'] for m in self.sent('prices.diff')], [{'csv': str(sheets / 'new-prices.csv')}])
        self.shots(s, 'prices-sheet', '.pr-diff')

        # Cancel in the native dialog: nothing is written.
        self.apply(s, 'cancel')
        self.wait_toast(s, 'Not applied')
        self.assertEqual(s.execute(TEXT, PLAY_US), '$0.99')
        runs = [m['params'].get('dryRun') for m in self.sent('owner.prices_import')]
        self.assertEqual(runs, [True, True])

        # OK: the prices are written and read back.
        self.apply(s, 'ok')
        self.wait_toast(s, 'Prices written')
        self.wait_text(s, PLAY_US, '$1.49')
        imports = self.sent('owner.prices_import')
        self.assertEqual([m['params'].get('dryRun') for m in imports], [True, True, True, True, False])
        self.assertEqual([m['params']['args'] for m in imports], [{'csv': str(sheets / 'new-prices.csv')}] * 5)
        self.assertIn('confirmToken', imports[-1]['params'])
        self.assertFalse(any('confirmToken' in m['params'] for m in imports[:-1]))
        confirms = [d for d in self.dialogs() if d['dialog'] == 'confirm']
        self.assertEqual(len(confirms), 2)
        s.wait_for("return [...document.querySelectorAll('.pr-diff')].some((c) => c.textContent.includes('Prices match the sheet'));", 60)
        self.assertFalse((folder / 'store' / 'prices.csv').exists())
