"""The Store page's Listings tab in the real program against the stand-in: the listing rules as
the user types (counters in code points, claims, Unicode words, the Play claims, URL checks),
review and save through project.edit read back, an apply panel from its preview through the
(scripted) native confirmation to the write, and the store-only editor changing a live text
through listing.set; screenshots in light and dark."""
import json

from page_helpers import PageHelpers
from test_store_roads import APPLE_ID, FOLDER_ID, HARBOR, PLAY_ID, StoreRoadsTest

EDITOR = "return !!document.querySelector('[data-testid=listings-editor] .lst-col-apple');"
ISSUES = ("const f = document.querySelector(`.field[data-edit=\"${arguments[0]}\"]`);"
          "return f ? [...f.querySelectorAll('.issues li')].map((li) => li.textContent) : null;")
TYPE = """
const t = document.querySelector(arguments[0]);
t.scrollIntoView({block: 'center'});
const proto = t.tagName === 'TEXTAREA' ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
Object.getOwnPropertyDescriptor(proto, 'value').set.call(t, arguments[1]);
t.dispatchEvent(new Event('input', {bubbles: true}));"""
SUBTITLE = 'listing:apple:en-US:subtitle'
CLAIM = '"{}": prices and claims do not belong in the subtitle (2.3.7)'
PLAY_CLAIM = 'title / short: "best", "#1", "top" style claims are not allowed in Play metadata'


class StorePage(PageHelpers, StoreRoadsTest):
    shot_prefix = 'store-page-'

    def type(self, s, edit_key: str, text: str):
        s.execute(TYPE, f'[data-edit="{edit_key}"] :is(input, textarea)', text)

    def issues_become(self, s, edit_key: str, check, what: str, timeout: float = 20):
        try:
            s.wait_for(f"const l = (() => {{ {ISSUES} }})(); return l !== null && ({check});", timeout, edit_key)
        except AssertionError:
            self.fail(f'{edit_key}: {what}; shown: {s.execute(ISSUES, edit_key)!r}')

    def test_listing_editor_checks_as_you_type_saves_and_applies(self):
        folder = self.seed_workspace()
        s = self.start()
        self.open_tab(s, 'listings', EDITOR, app_id=FOLDER_ID)
        s.wait_for("return document.querySelectorAll('.lst-page').length > 0;", 60)
        self.shots(s, 'listings')
        self.shots(s, 'files', '.lst-view')

        # 30 letters and an emoji: 31 code points against the App Store's 30.
        self.type(s, SUBTITLE, 'a' * 30 + '\U0001F30A')
        self.issues_become(s, SUBTITLE, "l.includes('subtitle is 31 characters; the App Store takes 30')", 'the limit error')
        self.assertEqual(s.execute(f"return document.querySelector('[data-edit=\"{SUBTITLE}\"] .char-count').getAttribute('aria-label');"),
                         '31 of 30 characters')
        self.assertEqual(s.execute(f"return document.querySelector('.field[data-edit=\"{SUBTITLE}\"]').classList.contains('dirty');"), True)
        for text, claim in (('The #1 harbor puzzle', '#1'), ('Only $5 today', '$5')):
            self.type(s, SUBTITLE, text)
            self.issues_become(s, SUBTITLE, f"l.includes({json.dumps(CLAIM.format(claim))})", f'the claim {claim}')
        self.type(s, SUBTITLE, 'Bestätigte Rätsel')
        self.issues_become(s, SUBTITLE, "!l.some((m) => m.includes('prices and claims'))", 'no claim in Bestätigte')

        self.type(s, 'listing:play:en-US:short', 'The #1 harbor puzzle, calm ships at night')
        self.issues_become(s, 'listing:play:en-US:short', f"l.includes({json.dumps(PLAY_CLAIM)})", 'the Play claims warning')
        self.type(s, 'config:app.supportUrl', 'http://harbor.example/support')
        self.issues_become(s, 'config:app.supportUrl', "l.includes('use https (the stores want a secure page)')", 'the https error')
        # The language tab carries the unsaved dot; the apply panels wait for the save.
        self.assertTrue(s.execute("return document.querySelector('.lst-editor [role=tab][aria-selected=true] .ed-dot')?.title === '2 unsaved changes';"))
        self.assertIn('Save your edits first', s.execute("return document.querySelector('.lst-blocked').textContent;"))
        self.shots(s, 'editor', '.lst-editor')

        # Back to texts the stores take, then review and save through project.edit.
        self.type(s, SUBTITLE, 'Calm harbor puzzles')
        self.type(s, 'listing:play:en-US:short', 'Guide the ships home in calm harbor puzzles.')
        self.type(s, 'config:app.supportUrl', 'https://harbor.example/support')
        self.issues_become(s, 'config:app.supportUrl', "l.length === 0", 'no URL error')
        self.answer_dialogs('ok', 'ok')
        self.click(s, '.save-bar button', 'Review')
        s.wait_for("return !!document.querySelector('.save-review');", 60)
        self.click(s, '.save-review button.btn-primary')
        self.wait_toast(s, 'Saved')
        s.wait_for(f"const i = document.querySelector('[data-edit=\"{SUBTITLE}\"] input');"
                   "return !!i && i.value === 'Calm harbor puzzles' && !i.closest('.field').classList.contains('dirty');", 60)
        edits = self.sent('project.edit')
        self.assertEqual([m['params'].get('dryRun') for m in edits][-1], False)
        ops = json.loads(edits[-1]['params']['args']['ops'])
        self.assertIn({'kind': 'listing', 'store': 'apple', 'lang': 'en-US', 'field': 'subtitle', 'value': 'Calm harbor puzzles'}, ops)
        self.assertEqual(json.loads((folder / 'store' / 'apple' / 'en-US.json').read_text())['subtitle'], 'Calm harbor puzzles')
        editable = s.invoke('sidecar_call', {'method': 'project.editable', 'projectId': FOLDER_ID, 'params': None, 'job': None})
        apple = next(a for a in editable['value']['data']['apple'] if a['lang'] == 'en-US')
        self.assertEqual(apple['values']['subtitle'], 'Calm harbor puzzles')
        self.assertEqual(editable['value']['data']['config']['app']['supportUrl'], 'https://harbor.example/support')

        # An apply panel: the preview in the page, then the page's dry-run view, the native
        # confirmation and the write.
        self.assertFalse(s.execute("return !!document.querySelector('.lst-blocked');"))
        version = s.execute("return document.querySelector('.lst-version input').value;")
        self.assertRegex(version, r'^\d+(\.\d+){0,2}$')
        self.answer_dialogs('ok')
        self.click(s, '.apply-panel > button', 'Google Play listing: preview')
        s.wait_for("return !!document.querySelector('.apply-panel pre.plan');", 60)
        self.click(s, '.apply-panel .btn-primary')
        s.wait_for("return !!document.querySelector('.ds-dialog .btn-primary');", 30)
        self.click(s, '.ds-dialog .btn-primary')
        self.wait_toast(s, 'Play listing updated')
        self.assertEqual([m['params'].get('dryRun') for m in self.sent('play.listing')], [True, True, True, False])
        self.assertEqual(self.dialogs()[-1]['title'], 'Apply: Push Google Play listing')

        # The version input keeps only versions the App Store takes.
        s.execute(TYPE, '.lst-version input', 'v2.4')
        s.wait_for("return [...document.querySelectorAll('.apply-panel > button')].find((b) => b.textContent.startsWith('App Store v2.4'))?.disabled === true;")
        s.execute(TYPE, '.lst-version input', '2.4')
        s.wait_for("return [...document.querySelectorAll('.apply-panel > button')].find((b) => b.textContent.startsWith('App Store 2.4'))?.disabled === false;")
        self.assertFalse(s.execute("return !!document.querySelector('body [style]');"), 'no inline styles')

    def test_store_only_editor_changes_a_live_text_after_confirmation(self):
        self.seed_workspace()
        state = json.loads((self.home.app_data / 'state.json').read_text())
        state['projects'] = []
        (self.home.app_data / 'state.json').write_text(json.dumps(state))
        registry = self.home.path / '.tidewarden' / 'projects.json'
        registry.write_text(json.dumps({'version': 1, 'projects': [], 'storeApps': [
            {'store': 'apple', 'appId': '6450112233', 'account': 'studio-a'},
            {'store': 'play', 'appId': HARBOR, 'account': 'studio-a'}]}))
        s = self.start()
        for account in (APPLE_ID, PLAY_ID):
            refreshed = s.invoke('store_apps_refresh', {'id': account, 'job': None})
            self.assertTrue(refreshed['ok'], refreshed)
        # The next start shows the listed store apps from the saved reads.
        s.close()
        s = self.start()
        target = f'store:ios:{APPLE_ID}:6450112233:{HARBOR};android:{PLAY_ID}:{HARBOR}'
        self.open_tab(s, 'listings', "return !!document.querySelector('[data-testid=listings-live] .lst-col-apple');", 90, app_id=target)

        # No App Store version is being prepared: name, subtitle and promotional text only.
        self.assertIn('No App Store version is being prepared', s.execute("return document.querySelector('.lst-col-apple').textContent;"))
        disabled = s.execute("return [...document.querySelectorAll('.lst-col-apple .field')].map((f) => "
                             "[f.dataset.edit.split(':').pop(), f.querySelector('input, textarea').disabled]);")
        self.assertEqual(dict(disabled), {'name': False, 'subtitle': False, 'promotionalText': False,
                                          'keywords': True, 'description': True, 'whatsNew': True})
        self.shots(s, 'store-only', '.lst-live')

        self.type(s, 'listing:apple:en-US:name', 'Harbor Lights Deluxe')
        self.answer_dialogs('ok')
        self.click(s, '.lst-col-apple .apply-panel > button', 'App Store en-US: preview')
        s.wait_for("return !!document.querySelector('.lst-col-apple .apply-panel pre.plan');", 60)
        self.assertIn('Harbor Lights Deluxe', s.execute("return document.querySelector('.lst-col-apple pre.plan').textContent;"))
        self.click(s, '.lst-col-apple .apply-panel .btn-primary')
        s.wait_for("return !!document.querySelector('.ds-dialog .btn-primary');", 30)
        self.click(s, '.ds-dialog .btn-primary')
        self.wait_toast(s, 'Pushed to App Store Connect')

        sets = self.sent('listing.set')
        self.assertEqual([m['params'].get('dryRun') for m in sets], [True, True, True, False])
        self.assertEqual(json.loads(sets[-1]['params']['args']['fields']), {'name': 'Harbor Lights Deluxe'})
        live = s.invoke('sidecar_call', {'method': 'listing.live', 'projectId': target, 'params': None, 'job': None})
        names = {l['locale']: l['values'].get('name') for l in live['value']['data']['apple']['locales']}
        self.assertEqual(names['en-US'], 'Harbor Lights Deluxe')
        # The applied edit is no longer pending; the field shows the store's text.
        s.wait_for("const i = document.querySelector('[data-edit=\"listing:apple:en-US:name\"] input');"
                   "return !!i && i.value === 'Harbor Lights Deluxe' && !i.closest('.field').classList.contains('dirty');", 60)
