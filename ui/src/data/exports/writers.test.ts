import { describe, expect, it } from 'vitest';
import { redactText } from './redact';
import {
  analyticsCsv,
  buildReadinessReport,
  catalogMarkdown,
  configCheckStatus,
  declarationsMarkdown,
  exportFileName,
  healthMarkdown,
  listingsMarkdown,
  mdTable,
  percentText,
  portfolioCsv,
  pricesCsv,
  readinessMarkdown,
  reviewsCsv,
  storeVerdict,
  toCsv,
} from './writers';

describe('CSV', () => {
  it('defuses formula leaders in data rows only, keeps plain numbers, and quotes what needs it', () => {
    const text = toCsv(
      ['=header', 'b'],
      [
        ['=SUM(A1)', '-12.5'],
        ['+1 then', '@user'],
        ['\tTab', '\rcmd|x'],
        ['-', 'a, "b"'],
        [' pad', null],
      ],
    );
    expect(text).toBe(
      '=header,b\n' + "'=SUM(A1),-12.5\n" + "'+1 then,'@user\n" + "'\tTab,\"'\rcmd|x\"\n" + "'-,\"a, \"\"b\"\"\"\n" + '" pad",\n',
    );
  });

  it('writes reviews with stores, dates and replies', () => {
    const text = reviewsCsv([
      { store: 'ios', date: '2026-03-04T10:00:00Z', rating: 1, where: 'US', appVersion: '1.2', title: 'Bad, bad', body: '=cmd()', reply: { text: 'Sorry' } },
      { store: 'android', date: '2026-03-05', rating: 5, body: 'ok' },
      'junk',
    ]);
    expect(text).toBe(
      'store,date,rating,territory,version,title,review,replied,reply\n' +
        'App Store,2026-03-04,1,US,1.2,"Bad, bad",\'=cmd(),yes,Sorry\n' +
        'Google Play,2026-03-05,5,,,,ok,no,\n',
    );
  });

  it('writes prices without auto rows shadowed by another kind, sorted', () => {
    const text = pricesCsv({
      rows: [
        { product: 'b', store: 'play', region: 'US', currency: 'USD', price: 1, kind: 'auto' },
        { product: 'a', store: 'apple', region: 'US', currency: 'USD', price: -2.5, kind: 'auto' },
        { product: 'a', store: 'apple', region: 'US', currency: 'USD', price: 3, kind: 'manual' },
        { product: 'a', store: 'apple', region: 'DE', currency: 'EUR', price: 2 },
      ],
    });
    expect(text).toBe(
      'product,store,region,currency,price,start_date,kind\n' + 'a,apple,DE,EUR,2,,manual\n' + 'a,apple,US,USD,3,,manual\n' + 'b,play,US,USD,1,,auto\n',
    );
  });

  it('joins both stores by date for analytics', () => {
    const text = analyticsCsv({
      apple: { daily: [{ date: '2026-01-02', impressions: 10, pageViews: 5, downloads: 1 }] },
      play: { daily: [{ date: '2026-01-01', visitors: 7, acquisitions: 2, installs: 2 }] },
    });
    expect(text.split('\n').slice(1)).toEqual(['2026-01-01,,,,7,2,2', '2026-01-02,10,5,1,,,', '']);
  });

  it('writes the portfolio from each app status', () => {
    const status = {
      summary: { apple: { bundleId: 'com.x' }, play: { packageName: 'com.x' } },
      release: {
        all: [
          { store: 'ios', version: '1.2', phase: 'live' },
          { store: 'ios', version: '1.3', phase: 'review' },
          { store: 'android', version: '1.2', phase: 'rollout' },
        ],
      },
      check: { problems: ['p'], warnings: [] },
    };
    expect(portfolioCsv([{ name: 'Harbor', studio: 'Tide', status }, { name: 'Bare', studio: null, status: null }])).toBe(
      'app,studio,ios bundle id,android package,ios version,ios state,android version,android state,next version,config problems,config warnings\n' +
        'Harbor,Tide,com.x,com.x,1.2,live,1.2,rollout,1.3,1,0\n' +
        'Bare,,,,,,,,,,\n',
    );
  });
});

describe('Markdown', () => {
  it('writes tables, escapes pipes and line breaks, and writes _none_ for no rows', () => {
    expect(mdTable(['a', 'b'], [['x|y', 'one\ntwo'], [null, 3]])).toBe('| a | b |\n| --- | --- |\n| x\\|y | one two |\n|  | 3 |\n');
    expect(mdTable(['a'], [])).toBe('_none_\n');
    expect(percentText(0.0109)).toBe('1.09 %');
    expect(percentText(null)).toBe('\u2013');
  });

  it('names export files by subject, what and UTC date', () => {
    expect(exportFileName('tidewarden', 'portfolio', new Date('2026-02-03T23:30:00Z'))).toBe('tidewarden portfolio 2026-02-03');
  });

  it('writes a health report with a store error and one store left out', () => {
    const text = healthMarkdown('Harbor', { play: { error: 'API off' } }, '2026-01-01');
    expect(text).toBe('# Harbor: health 2026-01-01\n\n## Google Play\n\nNot read: API off\n');
    const full = healthMarkdown(
      'Harbor',
      {
        play: {
          window: { start: 'a', end: 'b' },
          crash: [{ date: 'd', values: { userPerceivedCrashRate: 0.01, userPerceivedCrashRate28dUserWeighted: 0.012 } }],
          anr: [],
          devices: [],
          issues: [],
        },
        apple: { metrics: [{ category: 'launch', metric: 'launchTime', value: 1.4, unit: 's', goal: 1, version: '1.2' }], signatures: [{ build: '7', type: 'crash', signature: 'x', weight: 0.42 }] },
      },
      'd',
    );
    expect(full).toContain('| User-perceived crash rate | 1.00 % | 1.20 % | 1.09 % |');
    expect(full).toContain('| User-perceived ANR rate | \u2013 | \u2013 | 0.47 % |');
    expect(full).toContain('| launch | launchTime | 1.2 | 1.4 s | 1 |');
    expect(full).toContain('| 7 | crash | x | 42 % |');
  });

  it('writes catalog parity, listings and declarations', () => {
    const cat = catalogMarkdown('G', { rows: [{ id: 'gems', store: 'apple', level: 'error', msg: 'missing' }], parity: [{ id: 'gems', region: 'US', currency: 'USD', apple: 4.99, play: 5.99, diffPct: 16.7 }] });
    expect(cat).toContain('1 error(s)');
    expect(cat).toContain('| gems | US | USD | 4.99 | 5.99 | 16.7 % |');
    const listings = listingsMarkdown('G', [
      { store: 'apple', path: '/x/store/apple/listing.md', text: ' A \n' },
      { store: 'play', path: '/x/store/play/listing.md', text: 'P' },
    ]);
    expect(listings).toBe('# G: store listings\n\n<!-- play: play/listing.md -->\nP\n\n<!-- apple: apple/listing.md -->\nA\n\n');
    const decl = declarationsMarkdown('G', { dataSafety: { collects: true, encrypted: null, deletion: 'auto90', types: [] }, review: { signIn: false } });
    expect(decl).toContain('Collects data: yes · encrypted in transit: not answered · data deletion without deleting the account: no, deleted automatically within 90 days');
    expect(decl).toContain('Sign-in required: no · contact: missing · demo account: none · notes: 0 / 4000 bytes');
  });
});

describe('store readiness', () => {
  it('merges one finding reported by the check and by validate into one for both stores', () => {
    const report = buildReadinessReport({
      app: 'G',
      check: { problems: ['Google Play: icon missing'] },
      validate: { findings: [{ store: 'apple', level: 'error', code: 'icon', msg: 'Google Play: icon missing' }] },
      generatedAt: 'T',
    });
    expect(report.findings).toHaveLength(1);
    expect(report.findings[0]).toMatchObject({ store: 'both', level: 'blocker' });
    expect(storeVerdict(report, 'both')).toMatchObject({ cls: 'bad', big: '1 blocker' });
  });

  it('shows no store section and "None open." when the only finding is ok', () => {
    const text = readinessMarkdown(buildReadinessReport({ app: 'G', check: { passed: [{ what: 'icon', detail: 'present' }] }, generatedAt: '2026-01-01T00:00:00Z', programVersion: '0.8.77' }));
    expect(text).not.toContain('## App Store');
    expect(text).toContain('## Questions only you can answer\n\nNone open.\n');
    expect(text.endsWith('tidewarden 0.8.77 · 2026-01-01T00:00:00Z\n')).toBe(true);
    expect(text).toContain('scan: skipped · check: ran · validate: skipped');
  });

  it('orders by level then store, asks the questions, keeps only secure links and redacts', () => {
    const report = buildReadinessReport({
      app: 'G',
      validate: {
        findings: [
          { store: 'play', level: 'warn', code: 'w', msg: 'Data safety answers are not in the config', url: 'http://x' },
          { store: 'apple', level: 'error', code: 'b', msg: 'mail owner@studio.io (src/a.ts:3)', url: 'https://ok.example/x' },
        ],
      },
      secrets: ['s3cretValue'],
      generatedAt: 'T',
    });
    expect(report.findings.map((f) => f.rule)).toEqual(['b', 'w']);
    expect(report.findings[0]).toMatchObject({ title: 'mail [email hidden] (src/a.ts:3)', evidence: ['src/a.ts:3'], url: 'https://ok.example/x' });
    expect(report.findings[1].url).toBeUndefined();
    expect(report.questions).toEqual([{ store: 'play', text: 'Data safety answers are not in the config', url: undefined }]);
    expect(storeVerdict({ ...report, read: { apple: { checked: false, reason: 'no key for this store' }, play: { checked: true } }, summary: { ...report.summary, apple: { blockers: 0, warnings: 0, passed: 0 } } }, 'apple')).toMatchObject({
      cls: 'none',
      big: 'Not checked (no credentials)',
    });
  });

  it('gives the config check status', () => {
    expect(configCheckStatus(null)).toMatchObject({ key: 'check.notChecked', tone: 'neutral' });
    expect(configCheckStatus({ errors: ['x'], check: {} })).toMatchObject({ key: 'check.notLoaded' });
    expect(configCheckStatus({ check: { problems: [1, 2] } })).toMatchObject({ key: 'check.problems', count: 2 });
    expect(configCheckStatus({ check: { warnings: [1] } })).toMatchObject({ key: 'check.warnings', tone: 'warn' });
    expect(configCheckStatus({ check: {} })).toMatchObject({ key: 'check.ok' });
  });
});

describe('redactText', () => {
  it.each([
    ['key abc and abcd', ['abc', 'abcd'], 'key abc and [hidden]'],
    ['-----BEGIN PRIVATE KEY-----\nMIIE\n-----END PRIVATE KEY----- after', [], '[private key hidden] after'],
    ['-----BEGIN RSA PRIVATE KEY-----\nMIIE and the rest', [], '[private key hidden]'],
    ['{"private_key": "-----x\\n", "private_key_id": "12ab"}', [], '{"private_key": "[hidden]", "private_key_id": "[hidden]"}'],
    ['t eyJhbGciOi.eyJzdWIiOiIx.c2lnbmF0dXJl', [], 't [token hidden]'],
    ['me@studio.io and you@example.org', [], '[email hidden] and you@example.org'],
    ['id 123e4567-E89B-12d3-a456-426614174000', [], 'id [id hidden]'],
    ['key 2X4B8C9D1E and ABCDEFGHIJ', [], 'key [key id hidden] and ABCDEFGHIJ'],
    ['ghp_abcdefghijklmnop1234 and sk_live_abcdefghijklmnop12', [], '[token hidden] and [token hidden]'],
    ['blob QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo0123456789ab==', [], 'blob [token hidden]'],
    ['path src/main/java/com/tidewarden/demo/harbor/Main1', [], 'path src/main/java/com/tidewarden/demo/harbor/Main1'],
  ])('%s', (text, secrets, out) => {
    expect(redactText(text, secrets)).toBe(out);
  });
});
