"""The app page's reviews, checks, health, more tools and growth tabs in the real program against
the stand-in: counts from the stand-in's answers, the reply workflow through the preview and the
(scripted) native confirmation, the readiness report opened through the (recorded) opener, the
command catalogue and the analytics snapshot; screenshots in light and dark."""
from page_helpers import PAGE, TEXT, PageHelpers
from test_store_roads import FOLDER_ID, StoreRoadsTest

# Every method the view's group table names.
GROUPED = ('play.build play.upload play.share play.next_version_code play.app_id apple.build apple.upload apple.next_build '
           'apple.signing_status apple.signing_ensure apple.bundle apple.testflight_info apple.testflight_wait '
           'apple.adhoc_devices apple.adhoc_register apple.adhoc_options apple.adhoc_export apple.iap_review '
           'apple.iap_review_plan apple.creative_assets apple.creative_assets_verify apple.cpp_list apple.cpp_create '
           'apple.cpp_upload apple.events_list apple.events_create apple.events_upload apple.preorder_status catalog.pull '
           'onboard revenuecat.diff prices.ppp whats.new whats.new_languages whats.new_check whats.new_apply '
           'listing.translate listing.check check.aso aso.rank aso.competitors aso.suggest shots.capture shots.record '
           'shots.check shots.fonts shots.jpeg health.report triage originality privacy.manifest ads.scan web.init '
           'web.check ads.apple_status ads.apple_campaigns ads.apple_report flow.list flow.run agent.install').split()


# The "Rejection risks" card as the page shows it: each finding's guideline, title, tone, pill,
# evidence lines, accepted line and AI control, open ones and folded accepted ones apart.
RISKS = """
const sec = [...document.querySelectorAll('section.ds-sec')].find((e) => e.querySelector('.ds-sec-h h2')?.textContent === 'Rejection risks');
const card = (c) => {
  const t = c.querySelector('.ck-title');
  const gl = t.querySelector('.ck-gl');
  return {gl: gl ? gl.textContent : null, title: t.textContent.slice(gl ? gl.textContent.length : 0).trim(),
          tone: c.className.replace('ck-card ', ''), pill: c.querySelector('.ck-tags .ds-pill').textContent,
          ev: [...c.querySelectorAll('.ck-ev')].map((e) => e.textContent),
          accepted: c.querySelector('.ck-accepted')?.textContent ?? null, ai: !!c.querySelector('.ck-ai')};
};
const folded = sec.querySelector('details.ck-passed');
return {sub: sec.querySelector('.ds-sec-sub').textContent,
        open: [...sec.querySelectorAll(':scope .ds-sec-b > .ck-list > [data-testid=scan-finding]')].map(card),
        accepted: [...folded.querySelectorAll('[data-testid=scan-finding]')].map(card),
        summary: folded.querySelector('summary').textContent, unfolded: folded.open,
        notes: [...sec.querySelectorAll('[data-testid=scan-notes] li')].map((e) => e.textContent)};
"""
# Scrolls the first element of a selector (or its closest match of a second one) to just below
# the sticky section strip.
RISKS_TO = """
const first = document.querySelector(arguments[0]);
const e = arguments[1] ? first.closest(arguments[1]) : first;
e.scrollIntoView({block: 'start'});
const bar = document.querySelector('.ds-app-sticky');
let box = e.parentElement;
while (box && box.scrollHeight <= box.clientHeight) box = box.parentElement;
if (box && bar) box.scrollBy(0, -(bar.getBoundingClientRect().bottom - e.getBoundingClientRect().top + 12));
"""
# What of the hero and the top bar the window cuts or covers: hero contents past its edge or under
# its call-to-action, and a current breadcrumb that does not show whole.
HERO_AND_CRUMBS = """
const box = (e) => e.getBoundingClientRect();
const over = (a, b) => a.left < b.right - 1 && b.left < a.right - 1 && a.top < b.bottom - 1 && b.top < a.bottom - 1;
const name = (e) => `${e.className} "${e.textContent.trim().slice(0, 40)}"`;
const found = [];
const hero = document.querySelector('.ds-hero');
const edge = box(hero);
const cta = hero.querySelector('.pf-cta');
for (const e of hero.querySelectorAll('.ds-hero-t *')) {
  const r = box(e);
  if (r.width === 0 || r.height === 0) continue;
  if (r.right > edge.right - 1 || r.left < edge.left + 1) found.push(`past the hero's edge: ${name(e)}`);
  if (cta && over(r, box(cta))) found.push(`under the call-to-action: ${name(e)}`);
}
const crumbs = document.querySelector('.crumbs');
const here = crumbs.querySelector('.here');
if (here.scrollWidth > here.clientWidth + 1 || box(here).right > box(crumbs).right + 1) found.push(`cut crumb: ${name(here)}`);
return found;
"""
# Boxes that wrap where they should hold one line: the submission cards' titles and read lines,
# the rollout control's share label; and a price table wider than its card.
ONE_LINE = """
const found = [];
const lines = (e) => Math.round(e.getBoundingClientRect().height / parseFloat(getComputedStyle(e).lineHeight));
for (const e of document.querySelectorAll('.sub-card .card-head h3, .sub-card .card-head .grow > .muted, [data-testid=rollout-control] .field-inline > span')) {
  if (lines(e) > 1) found.push(`${lines(e)} lines: ${e.textContent}`);
}
return found;
"""

# Right-clicks the scan finding with the given title and answers its menu's labels and shortcuts.
RISK_MENU = """
const c = [...document.querySelectorAll('[data-testid=scan-finding]')].find((e) => e.querySelector('.ck-title').textContent.endsWith(arguments[0]));
c.scrollIntoView({block: 'center'});
const r = c.getBoundingClientRect();
c.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true, clientX: r.left + 20, clientY: r.top + 10}));
return [...document.querySelectorAll('.ds-menu .ds-menu-item')].map((e) => e.textContent);
"""


def press(s, *keys):
    down = [{'type': 'keyDown', 'value': k} for k in keys]
    up = [{'type': 'keyUp', 'value': k} for k in reversed(keys)]
    s.cmd('POST', '/actions', {'actions': [{'type': 'key', 'id': 'kb', 'actions': down + up}]})


class AppTabs(PageHelpers, StoreRoadsTest):
    app_id = FOLDER_ID
    shot_prefix = 'tab-'

    def setUp(self):
        super().setUp()
        self.opener_log = self.home.path / 'opener.jsonl'

    def confirm_write(self, s, button: str, done: str):
        """Presses a write button, continues in the page's preview and waits for the done toast."""
        self.click(s, 'button', button)
        s.wait_for("return !!document.querySelector('.ds-dialog .btn-primary');", 30)
        self.click(s, '.ds-dialog .btn-primary')
        self.wait_toast(s, done)

    def filter_to(self, s, stars=(), unanswered=False, search='', shown=''):
        """Sets the reviews filter (stars, the unanswered box, search) and waits for "shown"."""
        script = """
const [stars, unanswered, search, shown] = arguments;
const rows = [...document.querySelectorAll('.rv-star-row')];
if (rows.length !== 5) return false;
rows.forEach((row, i) => {
  const on = stars.includes(5 - i);
  if ((row.getAttribute('aria-pressed') === 'true') !== on) row.click();
});
const box = document.querySelector('.rvw .check input');
const field = document.querySelector('.rvw input[type=search]');
if (!box || !field) return false;
if (box.checked !== unanswered) box.click();
if (field.value !== search) {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, search);
  field.dispatchEvent(new Event('input', {bubbles: true}));
}
return document.querySelector('[data-testid=rv-shown]').textContent === shown;"""
        try:
            s.wait_for(script, 30, list(stars), unanswered, search, shown)
        except AssertionError:
            self.fail(f"shown: {s.execute(TEXT, '[data-testid=rv-shown]')!r}, wanted {shown!r}")

    def search(self, s, text: str):
        s.execute("const t = document.querySelector('.tl-search');"
                  "Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(t, arguments[0]);"
                  "t.dispatchEvent(new Event('input', {bubbles: true}));", text)

    def test_the_document_never_scrolls_on_any_screen_or_tab_and_the_palette_runs_exports(self):
        self.seed_workspace()
        s = self.start()
        # Scrolling the last element of the screen into view must move only the content area.
        still = ("const e = document.scrollingElement;"
                 "[...document.querySelectorAll('#content *')].slice(-1)[0]?.scrollIntoView({block: 'end'});"
                 "return e.scrollTop === 0 && e.scrollHeight <= e.clientHeight ? null : [e.scrollTop, e.scrollHeight, e.clientHeight];")
        screens = ['portfolio', 'apps', 'accounts', 'ignored', 'dependencies', 'settings']
        for screen in screens:
            s.invoke('plugin:test|emit_to', {'label': 'main', 'event': 'tray-route', 'payload': '{"screen":"%s"}' % screen})
            s.wait_for(f"return document.getElementById('content')?.dataset.screen === '{screen}';")
            self.assertIsNone(s.execute(still), screen)
        for tab in ['releases', 'testflight', 'games', 'reviews', 'health', 'checks', 'tools', 'growth', 'listings', 'art',
                    'appinfo', 'catalog', 'prices']:
            self.open_tab(s, tab, f"return document.getElementById('app-tabpanel')?.getAttribute('aria-labelledby') === 'sub-{tab}';")
            # Give the tab's reads their answers before looking again (a read shows skeleton lines;
            # image placeholders wait for their picture to come into view).
            try:
                s.wait_for("return !document.querySelector('#content .sk-line');", 60)
            except AssertionError:
                self.fail(f"the {tab} tab keeps its skeleton: {s.execute(PAGE, 1500)!r}")
            self.assertIsNone(s.execute(still), tab)
        self.shots(s, 'prices')
        # Ctrl+K, "export": the open tab's export is listed and saves its file.
        self.open_tab(s, 'prices', "return document.getElementById('app-tabpanel')?.getAttribute('aria-labelledby') === 'sub-prices';")
        press(s, '\ue009', 'k')
        s.wait_for("return !!document.querySelector('.palette input');")
        for key in 'export':
            press(s, key)
        rows = s.wait_for("const l = [...document.querySelectorAll('.palette-item')].map((e) => e.textContent)"
                          ".filter((t) => t.startsWith('Export: ')); return l.length > 0 && l;")
        self.assertTrue(any('Prices (CSV' in r for r in rows), rows)
        # Running it saves the file through the host's save dialog (scripted here).
        target = self.home.path / 'prices.csv'
        self.answer_dialogs(f'file:{target}')
        self.click(s, '.palette-item', 'Prices (CSV')
        self.wait_toast(s, 'Saved')
        lines = target.read_text().splitlines()
        self.assertEqual(lines[0], 'product,store,region,currency,price,start_date,kind')
        self.assertGreater(len(lines), 1)

    def test_reviews_counts_filters_keys_and_the_reply_workflow(self):
        folder = self.seed_workspace()
        s = self.start()
        answer = s.invoke('sidecar_call', {'method': 'reviews.list', 'projectId': FOLDER_ID,
                                           'params': {'args': {'days': 30}}, 'job': None})['value']['data']
        total = len(answer)
        unanswered = sum(1 for r in answer if 'reply' not in r)
        self.assertGreater(unanswered, 0)
        self.open_tab(s, 'reviews', "return !!document.querySelector('[data-testid=rv-count]');")
        self.assertEqual(s.execute(TEXT, '[data-testid=rv-count]'), f'{total} reviews')
        self.assertEqual(s.execute(TEXT, '[data-testid=rv-unanswered]'), f'{unanswered} without a reply')
        self.assertEqual(s.execute(TEXT, '[data-testid=rv-shown]'), f'{total} shown')

        # Stars, the unanswered box and search change "shown", never the summary. Each step is
        # applied until the page shows it, so a view that was drawn again keeps up.
        ones = sum(1 for r in answer if r['rating'] == 1)
        self.filter_to(s, stars=[1], shown=f'{ones} shown')
        self.assertEqual(s.execute("return document.querySelector('.rv-stars [aria-pressed=true]').textContent.trim()[0];"), '1')
        self.assertEqual(s.execute(TEXT, '[data-testid=rv-count]'), f'{total} reviews')
        self.filter_to(s, unanswered=True, shown=f'{unanswered} shown')
        self.filter_to(s, search='zzzz-nothing', shown='0 shown')
        self.assertIn('No review matches the filter', s.execute(TEXT, '.rv-inbox'))
        self.filter_to(s, shown=f'{total} shown')

        # J and K move the selection; K on the first stays there.
        selected = "return [...document.querySelectorAll('.rv-entry')].findIndex((e) => e.getAttribute('aria-selected') === 'true');"
        s.execute("document.activeElement.blur();")
        self.assertEqual(s.execute(selected), 0)
        press(s, 'j')
        s.wait_for(selected.replace("return ", "return 1 === "), 30)
        press(s, 'k')
        press(s, 'k')
        s.wait_for(selected.replace("return ", "return 0 === "), 30)

        # Make drafts, then save, approve and send the selected unanswered review's reply.
        self.answer_dialogs('ok', 'ok', 'ok', 'ok')
        self.confirm_write(s, 'Make drafts', 'Reply drafts written')
        s.wait_for("return !!document.querySelector('.rv-editor');", 30)
        # Choose the selected review, so it stays selected once it is answered.
        self.click(s, '.rv-entry[aria-selected=true]')
        drafts = list((folder / '.tidewarden' / 'replies').glob('*.md'))
        self.assertEqual(len(drafts), unanswered)
        reply = 'Thank you, the next update fixes this. ← עברית 𝄞'
        s.execute("const t = document.querySelector('.rv-editor');"
                  "Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(t, arguments[0]);"
                  "t.dispatchEvent(new Event('input', {bubbles: true}));", reply)
        self.shots(s, 'reviews', '.rv-panes')
        self.confirm_write(s, 'Save draft', 'Draft saved (approve it again)')
        s.wait_for("return !document.querySelector('.rv-d-meta .pill, .rv-d-meta [class*=pill]')"
                   " || !document.querySelector('.rv-d-meta').textContent.includes('Not saved');", 30)
        self.confirm_write(s, 'Approve', 'Draft approved')
        s.wait_for("return document.querySelector('.rv-d-draft h4').textContent.includes('Approved');", 30)
        self.confirm_write(s, 'Send reply', 'Reply sent')

        titles = [d['title'] for d in self.dialogs()]
        self.assertEqual(len(titles), 4)
        self.assertTrue(all(t.startswith('Apply: ') for t in titles[:3]), titles)
        self.assertTrue(titles[3].startswith('Owner action: '), titles)
        self.assertIn('Yes: ' + titles[3][len('Owner action: '):], self.dialogs()[3]['buttons'])
        for method in ('reviews.draft', 'reviews.reply', 'reviews.approve', 'owner.reply_send'):
            runs = [m['params'].get('dryRun') for m in self.sent(method)]
            self.assertEqual(runs, [True, True, False], method)
        self.assertEqual(self.sent('reviews.reply')[-1]['params']['args']['text'], reply)

        # After a new read the review shows the published reply.
        self.click(s, '.rv-side .read-ctl button')
        s.wait_for("const e = document.querySelector('[data-testid=rv-published]'); return !!e && e.textContent === arguments[0];",
                   60, reply)
        self.assertIn('Reply on the store', s.execute(TEXT, '.rv-d-reply'))
        self.assertFalse(s.execute("return !!document.querySelector('body [style]');"), 'no inline styles')

    def test_checks_findings_report_and_health_details(self):
        self.seed_workspace()
        s = self.start(TIDEWARDEN_TEST_OPENER_LOG=str(self.opener_log))
        validate = s.invoke('sidecar_call', {'method': 'validate', 'projectId': FOLDER_ID,
                                             'params': {'args': {}}, 'job': None})['value']['data']['findings']
        self.open_tab(s, 'checks', "return document.querySelectorAll('[data-testid^=finding-]').length > 0;", 60)
        s.wait_for("return document.querySelectorAll('[data-testid=scan-finding]').length > 0;", 60)
        not_ok = [f for f in validate if f['level'] != 'ok']
        shown = s.execute("return [...document.querySelectorAll('[data-testid=finding-blocker], [data-testid=finding-warn]')]"
                          ".map((e) => e.querySelector('.ck-title').textContent);")
        self.assertEqual(sorted(shown), sorted(f['msg'] for f in not_ok))
        passed = sum(1 for f in validate if f['level'] == 'ok')
        self.assertIn(f'Passed checks ({passed})', s.execute(TEXT, 'details.ds-sec.ck-passed summary'))
        # The fixable action of Harbor Lights has its Fix button.
        self.assertIn('Fix', s.execute(TEXT, '[data-testid=finding-warn] .ck-actions'))
        self.shots(s, 'checks', '.ck-list')

        self.click(s, '.ck-report button')
        summary = s.wait_for("const t = document.querySelector('[data-testid=report-summary]').textContent;"
                             "return t.startsWith('App Store:') && t;", 60)
        self.assertRegex(summary, r'^App Store: .+ · Google Play: .+$')
        opened = self.wait_opened()
        self.assertRegex(opened, r'/\.tidewarden/reports/readiness-[^/]+\.html$')

        # Health: tiles from the stand-in's answer, an opened issue with its stack and likely cause.
        self.open_tab(s, 'health', "return document.querySelectorAll('[data-testid=vitals-tile]').length === 2;", 60)
        values = s.execute("return [...document.querySelectorAll('[data-testid=vitals-value]')].map((e) => e.textContent);")
        self.assertTrue(all(v.endswith(' %') for v in values), values)
        self.assertGreater(s.execute("return document.querySelectorAll('[data-testid=device-row]').length;"), 0)
        self.click(s, '.hl-row-b', 'Crash')
        s.wait_for("return !!document.querySelector('[data-testid=issue-stack]');", 60)
        self.assertEqual(s.execute("return document.querySelector('[data-testid=issue-stack]').textContent.split('\\n').length;"), 40)
        self.assertIn('Likely cause:', s.execute(TEXT, '[data-testid=likely-cause]'))
        self.shots(s, 'health', '.hl-tiles')

    def test_rejection_risks_card_shows_the_scan(self):
        self.seed_workspace()
        s = self.start()
        scan = s.invoke('sidecar_call', {'method': 'scan', 'projectId': FOLDER_ID, 'params': None, 'job': None})['value']['data']
        order = ['blocker', 'high', 'medium', 'low']
        open_ = sorted((f for f in scan['findings'] if not f['accepted']), key=lambda f: order.index(f['severity']))
        accepted = [f for f in scan['findings'] if f['accepted']]
        # The demo game's scan holds what the card must show.
        self.assertEqual([f['severity'] for f in open_], order)
        self.assertTrue(accepted and scan['sdks'])
        self.assertTrue(any(len(f['evidence']) > 2 for f in open_))
        self.open_tab(s, 'checks', "return document.querySelectorAll('[data-testid=scan-finding]').length === %d;"
                      % len(scan['findings']), 60)
        card = s.execute(RISKS)
        tones = {'blocker': 'bad', 'high': 'bad', 'medium': 'warn', 'low': 'info'}

        def place(e):
            return f"{e['file']}:{e['line']}" + (f" {e['text']}" if e.get('text') else '')
        self.assertEqual(card['open'], [
            {'gl': f['guideline'], 'title': f['title'], 'tone': tones[f['severity']], 'pill': f['severity'].capitalize(),
             'ev': [place(e) for e in f['evidence'][:2]], 'accepted': None, 'ai': f['aiFix'] and 'action' not in f}
            for f in open_])
        self.assertEqual(card['accepted'], [
            {'gl': f['guideline'], 'title': f['title'], 'tone': 'ok', 'pill': 'Accepted',
             'ev': [place(e) for e in f['evidence'][:2]], 'accepted': f"Accepted: {f['accepted']}", 'ai': False}
            for f in accepted])
        self.assertEqual(card['summary'], f' Accepted risks ({len(accepted)})')
        self.assertFalse(card['unfolded'])
        self.assertEqual(card['sub'], 'SDKs: ' + ', '.join(sdk['name'] for sdk in scan['sdks']))
        asks = sum(1 for item in scan['declarations']['items'] if item['status'] == 'ask')
        self.assertEqual(card['notes'], [f'{asks} declaration answers only you can give',
                                         'Detected Data safety / App Privacy answers differ from the config: '
                                         'tidewarden scan --write adds them'])

        # The blocker's menu on right-click: show its first file, then the copy entries.
        menu = s.execute(RISK_MENU, open_[0]['title'])
        first = open_[0]['evidence'][0]
        self.assertEqual(menu, [f"Show the file{first['file'].rsplit('/', 1)[-1]}:{first['line']}", 'Copy'])
        press(s, '\ue00c')
        s.wait_for("return !document.querySelector('.ds-menu');", 30)

        # The card from its head (clear of the sticky tab bar), then its accepted risks and notes.
        s.execute("document.querySelector('details.ck-passed').open = true;")
        s.execute(RISKS_TO, '[data-testid=scan-notes]', 'section')
        self.shots(s, 'checks-risks-top')
        s.execute(RISKS_TO, 'details.ck-passed', None)
        self.shots(s, 'checks-risks')

    def wait_opened(self) -> str:
        import time
        for _ in range(600):
            if self.opener_log.exists() and self.opener_log.read_text().strip():
                return self.opener_log.read_text().splitlines()[-1]
            time.sleep(0.05)
        self.fail('nothing was opened')

    def test_more_tools_and_growth(self):
        folder = self.seed_workspace()
        s = self.start()
        catalogue = s.invoke('sidecar_call', {'method': 'system.methods', 'projectId': None, 'params': None, 'job': None})
        listed = catalogue['value'].get('data') or catalogue['value']
        methods = {m['method']: m for m in listed['methods']}
        self.open_tab(s, 'tools', "return !!document.querySelector('.tl-search');", 60)
        from_table = s.execute("return [...document.querySelectorAll('.tl-group')].map((b) => b.dataset.group);")
        self.assertEqual(from_table, ['build', 'adhoc', 'store', 'text', 'capture', 'quality', 'ads', 'flows'])
        total = s.execute("return document.querySelector('.tl-search').placeholder;")
        in_groups = [m for m in GROUPED if m in methods]
        self.assertEqual(total, f'Search {len(in_groups)} commands (name, method, what it does)')
        self.assertEqual(s.execute("return document.querySelectorAll('[data-testid=owner-step]').length;"), 10)
        s.execute("const t = document.querySelector('.tl-search');"
                  "Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(t, 'TESTFLIGHT');"
                  "t.dispatchEvent(new Event('input', {bubbles: true}));")
        hits = s.wait_for("return document.querySelectorAll('[data-testid=tool-card]').length;", 30)
        grouped = set(s.execute("return [...document.querySelectorAll('[data-testid=tool-card]')].map((c) => c.dataset.method);"))
        expected = {m for m in GROUPED if m in methods
                    and 'testflight' in (m + methods[m].get('title', '') + methods[m].get('description', '')).lower()}
        self.assertEqual(grouped, expected)
        self.assertEqual(hits, len(expected))
        self.assertIn('matching command', s.execute(TEXT, '.tlw .ds-sec h2'))
        # A read shows "{command} · exit {code}".
        read = next(m for m in in_groups if methods[m]['kind'] == 'read' and not (methods[m].get('args') or {}).get('required'))
        self.search(s, read)
        s.wait_for("return document.querySelectorAll('[data-testid=tool-card]').length >= 1;", 30)
        self.click(s, '[data-testid=tool-card] button', 'Run')
        exit_line = s.wait_for("const e = document.querySelector('[data-testid=tool-exit]'); return e && e.textContent;", 60)
        self.assertRegex(exit_line, r' · exit \d+$')
        self.shots(s, 'tools', '[data-testid=tool-card]')
        # A write ends in "{title}: done".
        write = next(m for m in in_groups if methods[m]['kind'] != 'read' and not (methods[m].get('args') or {}).get('required'))
        self.search(s, write)
        s.wait_for("return document.querySelectorAll('[data-testid=tool-card]').length >= 1;", 30)
        title = methods[write]['title']
        self.answer_dialogs('ok', 'ok')
        self.confirm_write(s, 'Dry run, then apply', f'{title}: done')

        # Growth: no snapshots, a snapshot, then the funnel with the stand-in's sums.
        self.open_tab(s, 'growth', "return document.body.textContent.includes('No analytics snapshots yet');", 60)
        self.confirm_write(s, 'Take a snapshot', 'Snapshot saved')
        s.wait_for("return document.querySelectorAll('[data-testid=funnel-tile]').length >= 3;", 60)
        data = s.invoke('sidecar_call', {'method': 'analytics.compare', 'projectId': FOLDER_ID,
                                         'params': {'args': {}}, 'job': None})['value']['data']
        reach = sum(r['impressions'] for r in data['series']['apple'])
        installs = sum(r['downloads'] for r in data['series']['apple'])
        tiles = s.execute("return [...document.querySelectorAll('[data-testid=funnel-tile] .gr-tile-v')].map((e) => e.textContent);")
        self.assertEqual([int(''.join(c for c in t if c.isdigit())) for t in tiles[:2]], [reach, installs])
        self.assertEqual(tiles[2], f'{installs / reach * 100:.1f}%')
        self.shots(s, 'growth', '.grw')
        self.assertTrue((folder / '.tidewarden' / 'analytics').is_dir())

    def test_the_hero_top_bar_cards_and_price_table_fit_the_window(self):
        self.seed_workspace()
        s = self.start()
        releases = "return document.getElementById('app-tabpanel')?.getAttribute('aria-labelledby') === 'sub-releases';"
        prices = "return !!document.querySelector('[data-testid=pr-matrix] tbody tr');"
        # At 880 px: the full hero on Releases, the compact one on Prices, where the Export menu
        # joins the top bar.
        s.cmd('POST', '/window/rect', {'width': 880, 'height': 780})
        for tab, ready in (('releases', releases), ('prices', prices)):
            self.open_tab(s, tab, ready)
            s.wait_for("return !!document.querySelector('.ds-hero .pf-cta') && !!document.querySelector('.crumbs .here');")
            if tab == 'prices':
                s.wait_for("return !!document.querySelector('.topbar .export-menu');")
            self.assertEqual(s.execute(HERO_AND_CRUMBS), [], tab)
        self.shots(s, 'narrow-prices')
        self.open_tab(s, 'releases', releases)
        self.shots(s, 'narrow-releases')
        # At 1200 px the price table shows every key territory, and the card heads and the
        # rollout control keep their lines.
        s.cmd('POST', '/window/rect', {'width': 1200, 'height': 780})
        self.open_tab(s, 'prices', prices)
        wide = s.wait_for("const w = document.querySelector('.pr-matrix-wrap');"
                          "return window.innerWidth > 1100 && !!w && [w.scrollWidth, w.clientWidth];")
        self.assertLessEqual(wide[0], wide[1])
        self.open_tab(s, 'releases', releases)
        s.wait_for("return document.querySelectorAll('.sub-card .card-head h3').length === 2"
                   " && !!document.querySelector('[data-testid=rollout-control] .field-inline');", 60)
        self.assertEqual(s.execute(ONE_LINE), [])
        self.shots(s, 'submission-cards', '.sub-section')
