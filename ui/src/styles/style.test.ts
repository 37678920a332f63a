// Checks of the stylesheet's text: the parts that a typo would quietly break.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

// The rules without their comments.
const css = readFileSync(join(import.meta.dirname, 'style.css'), 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');

/** The declarations of every rule whose line starts with exactly `selector`, in file order. */
function blocks(selector: string): string[] {
  const found: string[] = [];
  let at = 0;
  for (;;) {
    at = css.indexOf(`\n${selector} {`, at);
    if (at < 0) return found;
    const start = css.indexOf('{', at) + 1;
    found.push(css.slice(start, css.indexOf('}', start)).trim());
    at = start;
  }
}

function declarations(block: string): Map<string, string> {
  const map = new Map<string, string>();
  for (const part of block.split(';')) {
    const colon = part.indexOf(':');
    if (colon > 0) map.set(part.slice(0, colon).trim(), part.slice(colon + 1).replace(/\s+/g, ' ').trim());
  }
  return map;
}

describe('themes', () => {
  const light = blocks(':root').map(declarations);
  const systemDark = blocks('  :root:not([data-theme="light"])').map(declarations);
  const chosenDark = blocks(':root[data-theme="dark"]').map(declarations);

  it('gives the dark values twice with the same content, for each token group', () => {
    expect(systemDark).toHaveLength(3);
    expect(chosenDark).toHaveLength(3);
    systemDark.forEach((group, i) => expect([...group]).toEqual([...chosenDark[i]]));
  });

  it('defines every dark token in the light theme too', () => {
    const lightTokens = new Set(light.flatMap((group) => [...group.keys()]));
    for (const group of chosenDark) {
      for (const token of group.keys()) expect(lightTokens.has(token), token).toBe(true);
    }
  });

  // The design layer's table lists 32 tokens beginning with --ds- and the default hue --tint-h.
  it('has the 64 base tokens, 8 studio colours, 7 portfolio and 33 design-layer tokens', () => {
    const [base, portfolio, design] = light;
    const tokens = [...base.keys()].filter((name) => name.startsWith('--'));
    expect(tokens.filter((name) => name.startsWith('--st-'))).toHaveLength(8);
    expect(tokens.filter((name) => !name.startsWith('--st-'))).toHaveLength(64);
    expect([...portfolio.keys()]).toHaveLength(7);
    expect([...design.keys()]).toHaveLength(33);
    expect([...design.keys()].filter((name) => name.startsWith('--ds-'))).toHaveLength(32);
    expect(design.get('--tint-h')).toBe('245');
    expect(base.get('color-scheme')).toBe('light');
    expect(chosenDark[0].get('color-scheme')).toBe('dark');
  });
});

describe('root attributes', () => {
  it('lets compact density change table cells only', () => {
    const rules = [...css.matchAll(/([^{}]*data-density[^{}]*)\{([^}]*)\}/g)];
    expect(rules).toHaveLength(1);
    const selectors = rules[0][1].split(',').map((s) => s.trim());
    expect(selectors).toEqual([
      ':root[data-density="compact"] .table th',
      ':root[data-density="compact"] .table td',
    ]);
    expect([...declarations(rules[0][2])]).toEqual([
      ['padding', '5px 8px'],
      ['font-size', '12.5px'],
    ]);
  });

  it('stops the motion for the reduce choice and the system setting alike', () => {
    const chosen = [...css.matchAll(/:root\[data-motion="reduce"\] ([^,{]+)/g)].map((m) => m[1].trim());
    const system = css.slice(css.indexOf('@media (prefers-reduced-motion: reduce)'));
    for (const selector of ['.spin', '.sk', '.bar.indet::before', '.ds-scrim', '.ds-dialog', '.ds-menu']) {
      expect(chosen, selector).toContain(selector);
      expect(system.includes(`:root ${selector}`), selector).toBe(true);
    }
  });
});

describe('attribute tables', () => {
  it('maps every whole hue and percentage', () => {
    for (let hue = 0; hue < 360; hue++) expect(css).toContain(`[data-hue="${hue}"]{--tint-h:${hue}}`);
    for (let pct = 0; pct <= 100; pct++) expect(css).toContain(`[data-pct="${pct}"]{--p:${pct}}`);
  });
});

describe('text selection', () => {
  it('is allowed only in fields, pre, code and the selectable and mono-id classes', () => {
    const allowed = /([^{}]+)\{\s*-webkit-user-select: text;\s*user-select: text;\s*\}/.exec(css)!;
    expect(allowed[1].split(',').map((s) => s.trim())).toEqual([
      'input',
      'textarea',
      '[contenteditable="true"]',
      'pre',
      'code',
      '.selectable',
      '.mono-id',
    ]);
    expect(declarations(blocks('body')[0]).get('user-select')).toBe('none');
  });
});

describe('class names', () => {
  // The classes the pages and their screens rely on, in the order of the layers.
  const named = `
    sr skip shell side side-top brand search-btn kbd side-scroll side-label nav nav-app side-empty
    side-foot dot main topbar crumbs stamp read-ctl read-stamp reader-line dev-pill content page ph
    actions app-head card grid g2 g3 g-main-side stack row between muted ink2 small micro strong label
    divider mono-id kpis kpi btn btn-primary btn-ghost btn-danger btn-sm btn-icon spin seg chip
    store-badge store-mark glyph-ios glyph-play tag-count app-icon table cell-app link mini pips tl
    train-head bar spark vx-tip vx-row rbar metric axis hbars hbar mx-cell note-list lg-grid ring rv
    stars dist big-rating inbox quote reply-box issues list li tone-bg-ok tone-bg-warn tone-bg-bad
    tone-bg-info kv tabs tab empty illo sk notice form field input search-input check log cmd scrim
    palette wizard-scrim wz choice-grid checklist ck toasts toast grid-cards tf-group tool-row prog
    shortcuts legend-row ic13 ic14 fix acc-pick mini-health tbad twarn studio-mark so-tag side-group
    toolbar fchips fchip studio-card acct-list swatches swatch studio-pill app-controls input-sm
    set-layout toggle-row switch studio-sum dep-sum plain-list danger-card studio-edit acct-edit
    act-grid roll-foot issue-row ellipsis issue-detail tool issue-title stack-trace build-edit
    reply-edit menu-wrap menu menu-item fix-hint err-foot chips bad-ink warn-ink ok-ink px-matrix
    ask-card notes-preview ds-changes lightbox lb cf-panel oa-panel cp-panel plan-table cp-steps
    section-h sub-list lchart studio-new crash btn-xs rot90 ai-actions pf2 pf-group pf-grid pf-card
    pf-shots pf-body pf-head pf-title pf-name pf-id pf-next pf-pipe pf-stages pf-track pf-segs pf-foot
    pf-health pf-spark pf-cta pf-cols pf-side pf-feed pf-ev pf-more pf-fixes pf-fix pf-live ds-tinted
    ds-side-ic ds-sdot ds-ph ds-eyebrow ds-h1 ds-ph-ic ds-sub ds-hero ds-pipe-lg ds-app ds-app-sticky
    ds-tabs ds-tab ds-sec ds-grid ds-stat ds-delta ds-pill ds-empty ds-toolbar ds-table-wrap ds-scrim
    ds-dialog ds-menu dr-cmd dr-out ds-tab-k sec-head has-line side-studios side-ws ds-ph-t ds-sec-h
    ds-sec-ic ds-sec-sub ds-sec-b ds-stat-l ds-stat-v ds-stat-s ds-empty-ic ds-tab-n ds-tab-more ed-dot
    ds-dialog-h ds-dialog-b ds-dialog-f ds-x ds-menu-head ds-menu-title ds-menu-btn ds-menu-item
    ds-menu-ic ds-menu-l ds-menu-k ds-menu-sub ds-menu-sep ds-menu-gone illo-tile illo-badge sk-line
    sk-block k-label k-value k-sub tw-sep sm-appstore sm-googleplay studio-indigo studio-violet
    studio-rose studio-amber studio-emerald studio-teal studio-sky studio-slate tc-page tc tc-ic tc-in
    scr-accounts scr-folders scr-ignored scr-appinfo scr-art scr-catalog scr-checks scr-health
    scr-growth scr-listings scr-prices sub-card scr-releases scr-reviews scr-testflight
    scr-testflight-ed scr-tools scr-deps wz2 scr-settings tm-page tm-panel tm-head tm-title tm-q
    tm-caret tm-btn tm-row tm-value tm-gone tm-demo
  `
    .split(/\s+/)
    .filter(Boolean);

  it.each(named)('styles .%s', (name) => {
    expect(new RegExp(`\\.${name}(?![\\w-])`).test(css)).toBe(true);
  });

  it('keeps the stacking order', () => {
    const level = (selector: string) => {
      const block = blocks(selector).find((b) => b.includes('z-index'));
      return Number(declarations(block ?? '').get('z-index'));
    };
    expect(level('.ds-menu')).toBe(1000);
    expect(level('.skip')).toBe(100);
    expect(level('.toasts')).toBe(60);
    expect(level('.ds-scrim')).toBe(60);
    expect(level('.scrim')).toBe(50);
    expect(level('.wizard-scrim')).toBe(40);
    expect(level('.menu')).toBe(30);
    expect(level('.topbar')).toBe(5);
    expect(level('.vx-tip-layer')).toBe(5);
    expect(level('.ed-bar')).toBe(5);
    expect(level('.ds-app-sticky')).toBe(4);
  });
});

describe('design components', () => {
  it('never set inline styles', () => {
    const folder = join(import.meta.dirname, '..', 'ds');
    const sources = readdirSync(folder).filter((name) => /\.tsx?$/.test(name) && !name.includes('.test.'));
    for (const file of sources) {
      const source = readFileSync(join(folder, file), 'utf8');
      expect(/\bstyle=\{|\.style\.|setAttribute\(\s*['"]style/.test(source), file).toBe(false);
    }
  });
});
