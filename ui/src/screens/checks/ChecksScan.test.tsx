import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ContextMenuHost, menuRegistry } from '../../app/menus/ContextMenuHost';
import type { Item } from '../../app/menus/model';
import type { AppRecord } from '../../data/app-model';
import { JumpClock } from '../../data/fake-clock';
import { installFakeHost, type FakeHost } from '../../data/fake-host';
import { DataProvider, useData } from '../../data/provider';
import { Icon, type IconName } from '../../ds';
import { setLanguage, translate } from '../../lib/i18n';
import ChecksView from './ChecksView';

// The Checks tab as the app page mounts it, against a host whose sidecar answers the scan.
let host: FakeHost | null = null;
let clipboard: string[] = [];
beforeEach(() => {
  clipboard = [];
  Object.defineProperty(navigator, 'clipboard', {
    value: { writeText: vi.fn(async (t: string) => void clipboard.push(t)) },
    configurable: true,
  });
});
afterEach(() => {
  cleanup();
  host?.uninstall();
  host = null;
  setLanguage('en');
});

function Toasts() {
  const { toasts } = useData() as unknown as { toasts: Array<{ kind: string; title: string }> };
  return (
    <ul>
      {(toasts ?? []).map((t, i) => (
        <li key={i} data-testid="toast">{`${t.kind}: ${t.title}`}</li>
      ))}
    </ul>
  );
}

function start(scan: unknown, extra: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  host = installFakeHost({
    projects_list: () => [],
    accounts_list: () => [],
    workspace_get: () => ({ settings: { refresh: { autoRead: false } } }),
    cache_get: () => null,
    sidecar_call: (args) => (args.method === 'scan' ? { ok: true, exitCode: 0, data: scan } : null),
    ai_fix_info: () => ({ claude: true, prompt: 'P', git: true, gitError: null, dirty: [] }),
    ...extra,
  });
  const app = { key: 'p1', target: 'p1', name: 'G', android: null, ios: null } as unknown as AppRecord;
  render(
    <DataProvider clock={new JumpClock()}>
      <ContextMenuHost>
        <ChecksView app={app} tab="checks" status={null} live={null} projectId="p1" target="p1" />
        <Toasts />
      </ContextMenuHost>
    </DataProvider>,
  );
}

const scanCard = () => screen.getByText(translate('checks.scan')).closest('section') as HTMLElement;
const cards = () => [...document.querySelectorAll<HTMLElement>('[data-testid=scan-finding]')];
const titleOf = (card: Element) => {
  const title = card.querySelector('.ck-title')!;
  const gl = title.querySelector('.ck-gl')?.textContent ?? '';
  return (title.textContent ?? '').slice(gl.length).trim();
};
const cardOf = (title: string) => cards().find((c) => titleOf(c) === title)!;
/** Waits until the scan's answer is drawn: its findings or the clean hint. */
const loaded = () =>
  waitFor(() => {
    const shown = scanCard().querySelector<HTMLElement>('[data-testid=scan-finding], .ds-empty');
    expect(shown).toBeTruthy();
    return shown as HTMLElement;
  });
const iconHtml = (name: IconName) => render(<Icon name={name} weight="fill" />).container.innerHTML;

const f = (title: string, more: Record<string, unknown> = {}) => ({
  rule: `r-${title}`,
  guideline: '5.1.1',
  store: 'apple',
  title,
  evidence: [],
  fix: `fix ${title}`,
  skill: 'privacy-manifest',
  severity: 'low',
  accepted: '',
  ...more,
});

describe('the Rejection risks card', () => {
  it.each([
    ['blocker', '', 'bad', 'alertCircle', 'Blocker'],
    ['high', '', 'bad', 'alert', 'High'],
    ['medium', '', 'warn', 'alert', 'Medium'],
    ['low', '', 'info', 'info', 'Low'],
    ['critical', '', 'info', 'info', 'Low'],
    ['high', 'We ship no tracking', 'ok', 'check', 'Accepted'],
  ] as const)('draws a %s finding (accepted: %j) with tone %s, icon %s and the pill %s', async (severity, accepted, tone, icon, pill) => {
    start({ findings: [f('One', { severity, accepted })] });
    await waitFor(() => expect(cards()).toHaveLength(1));
    const card = cards()[0];
    expect(card.className).toBe(`ck-card ${tone}`);
    expect(card.querySelector('.ck-ic')!.innerHTML).toBe(iconHtml(icon));
    const tag = card.querySelector('.ck-tags .ds-pill')!;
    expect(tag.className).toBe(`ds-pill ${tone}`);
    expect(tag.textContent).toBe(pill);
  });

  it('orders open risks by severity, folds accepted ones away with their reason, and keeps Fix with AI on open ones', async () => {
    const evidence = [
      { file: 'ios/Info.plist', line: 3, text: '<dict>' },
      { file: 'Assets/Shop.cs', line: 40 },
      { file: 'Assets/Third.cs', line: 7, text: 'third' },
      { file: 'Assets/Fourth.cs', line: 9 },
    ];
    start({
      findings: [
        f('Low one', { url: 'https://developer.apple.com/rule' }),
        f('Medium one', { severity: 'medium', store: 'play', guideline: 'Metadata policy' }),
        f('Unknown one', { severity: 'critical' }),
        f('Accepted low', { accepted: 'Only standard HTTPS' }),
        f('Blocker one', { severity: 'blocker', evidence, aiFix: true }),
        f('High one', { severity: 'high' }),
        f('Accepted high', { severity: 'high', accepted: 'Declared in the console', aiFix: true, evidence: [evidence[0]] }),
        f('Medium two', { severity: 'medium', aiFix: true, action: { method: 'play.listing', args: {} } }),
      ],
    });
    await waitFor(() => expect(cards()).toHaveLength(8));
    const list = scanCard().querySelector(':scope .ds-sec-b > .ck-list')!;
    expect([...list.querySelectorAll('[data-testid=scan-finding]')].map(titleOf)).toEqual([
      'Unknown one',
      'Blocker one',
      'High one',
      'Medium one',
      'Medium two',
      'Low one',
    ]);
    const folded = scanCard().querySelector('details.ck-passed') as HTMLDetailsElement;
    expect(folded.open).toBe(false);
    expect(folded.querySelector('summary')!.textContent).toBe(' Accepted risks (2)');
    expect([...folded.querySelectorAll('[data-testid=scan-finding]')].map(titleOf)).toEqual(['Accepted low', 'Accepted high']);

    // Title, store and body of an open risk: two of four evidence items, the fix and the skill.
    const blocker = cardOf('Blocker one');
    expect(blocker.querySelector('.ck-title .ck-gl')!.textContent).toBe('5.1.1');
    expect(blocker.querySelector('.ck-tags')!.textContent).toBe('Blocker App Store');
    expect(blocker.querySelector('.ck-tags .store-mark')!.className).toBe('store-mark sm-appstore');
    expect(cardOf('Medium one').querySelector('.ck-tags')!.textContent).toBe('Medium Google Play');
    expect(cardOf('Medium one').querySelector('.ck-tags .store-mark')!.className).toBe('store-mark sm-googleplay');
    expect([...blocker.querySelectorAll('.ck-ev')].map((e) => e.textContent)).toEqual(['ios/Info.plist:3 <dict>', 'Assets/Shop.cs:40']);
    expect(blocker.querySelector('.ck-fix')!.textContent).toBe('fix Blocker one privacy-manifest');
    expect(blocker.querySelector('.ck-fix code')!.textContent).toBe('privacy-manifest');

    // Accepted: the reason in place of the fix, no actions and no AI control.
    const acceptedHigh = cardOf('Accepted high');
    expect(acceptedHigh.querySelector('.ck-accepted')!.textContent).toBe('Accepted: Declared in the console');
    expect(acceptedHigh.querySelector('.ck-fix')).toBeNull();
    expect(acceptedHigh.textContent).not.toContain('fix Accepted high');
    expect(acceptedHigh.querySelector('.ck-ai, .ck-actions')).toBeNull();

    // Actions: the link of an https URL, the Fix button of a store action (and then no AI control).
    expect(cardOf('Low one').querySelector('.ck-actions')!.textContent).toBe('Open');
    expect(cardOf('Medium two').querySelector('.ck-actions')!.textContent).toBe('Fix');
    expect(cardOf('Medium two').querySelector('.ck-ai')).toBeNull();
    expect(cards().filter((c) => c.querySelector('.ck-ai')).map(titleOf)).toEqual(['Blocker one']);
    await waitFor(() => expect((blocker.querySelector('.ck-ai button') as HTMLButtonElement).disabled).toBe(false));
    expect(blocker.querySelector('.ck-ai button')!.textContent).toBe('Fix with AI');
    expect(host!.calls.find((c) => c.cmd === 'ai_fix_info')!.args).toMatchObject({ projectId: 'p1', finding: { rule: 'r-Blocker one' } });
  });

  it.each([
    [
      'SDKs, two answers to give and changed answers',
      { findings: [f('x')], sdks: [{ name: 'Beacon Analytics' }, { name: 'Gull Ads' }, 7], declarations: { items: [{ status: 'ask' }, { status: 'ok' }, { status: 'ask' }], changed: true } },
      'SDKs: Beacon Analytics, Gull Ads',
      ['2 declaration answers only you can give', 'Detected Data safety / App Privacy answers differ from the config: tidewarden scan --write adds them'],
    ],
    ['one answer to give', { findings: [f('x')], sdks: [], declarations: { items: [{ status: 'ask' }], changed: false } }, 'Offline scan of the project files: guideline, evidence, fix', ['1 declaration answer only you can give']],
    ['changed only', { findings: [f('x')], declarations: { items: [], changed: true } }, 'Offline scan of the project files: guideline, evidence, fix', ['Detected Data safety / App Privacy answers differ from the config: tidewarden scan --write adds them']],
    ['nothing to declare', { findings: [f('x')], declarations: { items: [{ status: 'ok' }] } }, 'Offline scan of the project files: guideline, evidence, fix', null],
    ['odd members', { findings: 'many', sdks: { name: 'x' }, declarations: [] }, 'Offline scan of the project files: guideline, evidence, fix', null],
  ])('%s: subtitle and notes', async (_name, scan, sub, notes) => {
    start(scan);
    await loaded();
    expect(scanCard().querySelector('.ds-sec-sub')!.textContent).toBe(sub);
    const shown = scanCard().querySelector('[data-testid=scan-notes]');
    expect(shown ? [...shown.querySelectorAll('li')].map((li) => li.textContent) : null).toEqual(notes);
  });

  it('shows the clean hint when the scan has no findings, and the scan-again control', async () => {
    start({ findings: [], sdks: [], declarations: { items: [] } });
    const hint = await loaded();
    expect(hint.className).toBe('ds-empty tone-ok');
    expect(hint.querySelector('strong')!.textContent).toBe('No rejection risks found');
    expect(hint.textContent).toBe(
      'No rejection risks foundNothing in the project files, config or listings matches a known App Store rejection or Google Play policy issue.',
    );
    expect(scanCard().querySelector('.ds-sec-h .read-ctl button')!.getAttribute('aria-label')).toBe('Scan again');
  });

  it('survives findings and evidence of odd shapes', async () => {
    start({ findings: [null, 5, { title: 3, evidence: 'x', severity: 9, store: 'mars' }, f('Fine', { evidence: [null, { file: 4 }, { file: 'a.txt', line: 'x' }] })] });
    await waitFor(() => expect(cards()).toHaveLength(2));
    expect(cardOf('Fine').querySelector('.ck-ev')!.textContent).toBe('a.txt');
    expect(cards()[0].querySelector('.ck-tags')!.textContent).toBe('Low');
  });
});

describe("the Rejection risks card's context menu", () => {
  const menuOf = (title: string) => {
    const key = [...menuRegistry.builders.keys()].find((k) => k.includes('#risk:') && k.includes(`|${title}|`))!;
    return menuRegistry.get(key)!;
  };
  const labels = (items: (Item | 'sep')[]): unknown[] =>
    items.map((i) => (i === 'sep' ? '-' : i.submenu ? [i.label, labels(i.submenu as (Item | 'sep')[])] : `${i.label}${i.shortcut ? ` [${i.shortcut}]` : ''}`));
  const entry = (items: (Item | 'sep')[], ...path: string[]): Item => {
    let list = items;
    let found: Item | undefined;
    for (const label of path) {
      found = list.find((i): i is Item => i !== 'sep' && i.label === label);
      list = (found?.submenu ?? []) as (Item | 'sep')[];
    }
    return found!;
  };
  const evidence = [
    { file: 'ios/App/Info.plist', line: 3, text: '<dict>' },
    { file: 'b.cs', line: 9 },
    { file: 'c.cs', line: 1, text: 'third' },
  ];

  it.each([
    [
      'an open risk with a store action, a link and evidence',
      f('Open', { url: 'https://developer.apple.com/r', evidence, action: { method: 'play.listing', args: {} } }),
      ['Fix', 'Open', 'Show the file [Info.plist:3]', '-', ['Copy', ['Copy title', 'Copy the fix', 'Copy skill name', 'Copy evidence lines']]],
    ],
    [
      'an accepted risk with the same members',
      f('Open', { url: 'https://developer.apple.com/r', evidence, action: { method: 'play.listing', args: {} }, accepted: 'ok' }),
      ['Show the file [Info.plist:3]', '-', ['Copy', ['Copy title', 'Copy the fix', 'Copy skill name', 'Copy evidence lines']]],
    ],
    ['a bare risk with an http link', f('Open', { url: 'http://example.com', fix: '', skill: '' }), [['Copy', ['Copy title']]]],
  ])('lists for %s', async (_name, finding, expected) => {
    start({ findings: [finding] });
    await waitFor(() => expect(cards()).toHaveLength(1));
    expect(labels(menuOf('Open'))).toEqual(expected);
  });

  it('opens on right-click, shows the file, ignores a failed reveal and copies each text', async () => {
    let fail = false;
    start({ findings: [f('Open', { evidence })] }, {
      project_reveal: () => {
        if (fail) throw { code: -1, message: 'gone' };
        return null;
      },
    });
    await waitFor(() => expect(cards()).toHaveLength(1));
    fireEvent.contextMenu(cards()[0], { clientX: 10, clientY: 10 });
    expect([...document.querySelectorAll('.ds-menu .ds-menu-l')].map((e) => e.textContent)).toEqual(['Show the file', 'Copy']);

    const items = menuOf('Open');
    await act(async () => entry(items, 'Show the file').onSelect!());
    expect(host!.calls.filter((c) => c.cmd === 'project_reveal').map((c) => c.args)).toEqual([{ projectId: 'p1', rel: 'ios/App/Info.plist', open: false }]);
    fail = true;
    await act(async () => entry(items, 'Show the file').onSelect!());
    expect(host!.count('project_reveal')).toBe(2);

    for (const label of ['Copy title', 'Copy the fix', 'Copy skill name', 'Copy evidence lines']) {
      await act(async () => entry(items, 'Copy', label).onSelect!());
    }
    await waitFor(() => expect(clipboard).toHaveLength(4));
    expect(clipboard).toEqual(['5.1.1 Open', 'fix Open', 'privacy-manifest', 'ios/App/Info.plist:3 <dict>\nb.cs:9\nc.cs:1 third']);
    await waitFor(() => expect(screen.getAllByTestId('toast').map((t) => t.textContent)).toEqual(Array(4).fill('ok: Copied')));
  });
});

describe('the Rejection risks card in Turkish', () => {
  it('speaks Turkish', async () => {
    setLanguage('tr');
    start({
      findings: [
        f('A', { severity: 'blocker' }),
        f('B', { severity: 'high' }),
        f('C', { severity: 'medium' }),
        f('D', { severity: 'low' }),
        f('E', { accepted: 'Yalnız HTTPS' }),
      ],
      sdks: [{ name: 'Gull Ads' }],
      declarations: { items: [{ status: 'ask' }], changed: true },
    });
    await waitFor(() => expect(cards()).toHaveLength(5));
    expect(cards().map((c) => c.querySelector('.ds-pill')!.textContent)).toEqual(['Engel', 'Yüksek', 'Orta', 'Düşük', 'Kabul']);
    expect(cardOf('E').querySelector('.ck-accepted')!.textContent).toBe('Kabul edildi: Yalnız HTTPS');
    expect(scanCard().querySelector('details summary')!.textContent).toBe(' Kabul edilen riskler (1)');
    expect(scanCard().querySelector('.ds-sec-sub')!.textContent).toBe("SDK'lar: Gull Ads");
    expect([...scanCard().querySelectorAll('[data-testid=scan-notes] li')].map((li) => li.textContent)).toEqual([
      'Yalnızca senin cevaplayabileceğin 1 beyan sorusu',
      'Bulunan Data safety / App Privacy cevapları ayardan farklı: tidewarden scan --write ekler',
    ]);
  });
});

describe("the card's texts", () => {
  it.each([
    ['checks.scan', {}, 'Rejection risks', 'Ret riskleri'],
    ['checks.scanAgain', {}, 'Scan again', 'Yeniden tara'],
    ['checks.scanSdks', { list: 'A, B' }, 'SDKs: A, B', "SDK'lar: A, B"],
    ['checks.scanSub', {}, 'Offline scan of the project files: guideline, evidence, fix', 'Proje dosyalarının çevrimdışı taraması: kural, kanıt, çözüm'],
    ['checks.scanClean', {}, 'No rejection risks found', 'Ret riski bulunmadı'],
    [
      'checks.scanCleanText',
      {},
      'Nothing in the project files, config or listings matches a known App Store rejection or Google Play policy issue.',
      'Proje dosyalarında, ayarda ve mağaza metinlerinde bilinen bir App Store reddine veya Google Play politika sorununa uyan bir şey yok.',
    ],
    ['checks.scanAsk', { count: 3 }, '3 declaration answers only you can give', 'Yalnızca senin cevaplayabileceğin 3 beyan sorusu'],
    ['checks.scanAsk', { count: 1 }, '1 declaration answer only you can give', 'Yalnızca senin cevaplayabileceğin 1 beyan sorusu'],
    [
      'checks.scanWrite',
      {},
      'Detected Data safety / App Privacy answers differ from the config: tidewarden scan --write adds them',
      'Bulunan Data safety / App Privacy cevapları ayardan farklı: tidewarden scan --write ekler',
    ],
    ['checks.fix', {}, 'Fix', 'Düzelt'],
    ['checks.fixing', { what: 'X' }, 'Fix: X', 'Düzelt: X'],
    ['checks.fixed', {}, 'Fixed. Checking again', 'Düzeltildi. Yeniden kontrol ediliyor'],
    ['checks.openGuide', {}, 'Open guide', 'Kılavuzu aç'],
    ['checks.openGuideHint', { skill: 's' }, 'Open the s guide (SKILL.md)', 's kılavuzunu aç (SKILL.md)'],
    ['checks.accepted', { reason: 'r' }, 'Accepted: r', 'Kabul edildi: r'],
    ['checks.sev.accepted', {}, 'Accepted', 'Kabul'],
    ['checks.sev.blocker', {}, 'Blocker', 'Engel'],
    ['checks.sev.high', {}, 'High', 'Yüksek'],
    ['checks.sev.medium', {}, 'Medium', 'Orta'],
    ['checks.sev.low', {}, 'Low', 'Düşük'],
    ['v2ins.cAccepted', { count: 2 }, 'Accepted risks (2)', 'Kabul edilen riskler (2)'],
    ['link.open', {}, 'Open', 'Aç'],
    ['common.close', {}, 'Close', 'Kapat'],
    ['common.cancel', {}, 'Cancel', 'İptal'],
    ['health.copied', {}, 'Copied for AI: paste it into your agent', 'Yapay zekâ için kopyalandı: ajanınıza yapıştırın'],
    ['health.copyFailed', {}, 'Could not copy to the clipboard', 'Panoya kopyalanamadı'],
    ['cm.revealEvidence', {}, 'Show the file', 'Dosyayı göster'],
    ['cm.copy', {}, 'Copy', 'Kopyala'],
    ['cm.copyTitle', {}, 'Copy title', 'Başlığı kopyala'],
    ['cm.copyFix', {}, 'Copy the fix', 'Düzeltmeyi kopyala'],
    ['cm.copySkill', {}, 'Copy skill name', 'Skill adını kopyala'],
    ['cm.copyEvidence', {}, 'Copy evidence lines', 'Kanıt satırlarını kopyala'],
  ])('%s %j', (key, values, english, turkish) => {
    expect(translate(key, values)).toBe(english);
    setLanguage('tr');
    expect(translate(key, values)).toBe(turkish);
  });
});
