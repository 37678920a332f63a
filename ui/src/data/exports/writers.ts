// The text of every export file: CSV and Markdown writers, the file-name rule, and the store
// readiness report. A cell that a spreadsheet would run as a formula is defused; secrets are
// redacted from every text that can come from a store or a config.
import { redactText } from './redact';

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);
const txt = (v: unknown): string => (v === null || v === undefined ? '' : typeof v === 'string' ? v : String(v));

export type Cell = string | number | boolean | null | undefined;

export function csvCell(value: Cell): string {
  const s = txt(value);
  if (/["\n\r,]/.test(s) || /^\s|\s$/.test(s)) return `"${s.replace(/"/g, '""')}"`;
  return s;
}

// Leaders that make a spreadsheet read a cell as a formula; a leading carriage return too, which
// some spreadsheets skip before they look at the first character.
const formulaLead = /^[=+\-@\t\r]/;
const plainNumber = /^-?\d+(\.\d+)?$/;

function defuse(value: Cell): Cell {
  if (typeof value !== 'string') return value;
  return formulaLead.test(value) && !plainNumber.test(value) ? `'${value}` : value;
}

export function toCsv(header: readonly Cell[], rows: readonly (readonly Cell[])[]): string {
  const lines = [header.map(csvCell).join(',')];
  for (const row of rows) lines.push(row.map((c) => csvCell(defuse(c))).join(','));
  return `${lines.join('\n')}\n`;
}

export function mdCell(value: Cell): string {
  return txt(value).replace(/\|/g, '\\|').replace(/\r\n|\r|\n/g, ' ');
}

export function mdTable(header: readonly Cell[], rows: readonly (readonly Cell[])[]): string {
  if (!rows.length) return '_none_\n';
  const line = (cells: readonly string[]) => `| ${cells.join(' | ')} |`;
  const out = [line(header.map(mdCell)), line(header.map(() => '---')), ...rows.map((r) => line(r.map(mdCell)))];
  return `${out.join('\n')}\n`;
}

export function percentText(value: unknown, decimals = 2): string {
  const n = num(value);
  if (n === null) return '\u2013';
  return `${(n * 100).toFixed(decimals)} %`;
}

export function exportFileName(subject: string, what: string, now: Date = new Date()): string {
  return `${subject} ${what} ${now.toISOString().slice(0, 10)}`;
}

// Portfolio ---------------------------------------------------------------------------------

export interface PortfolioExportApp {
  name: string;
  studio: string | null;
  status: unknown;
}

function currentAndNext(all: unknown[], store: string): { now: Obj | null; next: Obj | null } {
  const rows = all.filter((r): r is Obj => isObj(r) && r.store === store && typeof r.version === 'string');
  const cmp = (a: string, b: string) => {
    const pa = a.split('.').map((x) => parseInt(x, 10) || 0);
    const pb = b.split('.').map((x) => parseInt(x, 10) || 0);
    for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
      if ((pa[i] ?? 0) !== (pb[i] ?? 0)) return (pa[i] ?? 0) - (pb[i] ?? 0);
    }
    return 0;
  };
  rows.sort((a, b) => cmp(b.version as string, a.version as string));
  const now = rows.find((r) => ['live', 'rollout', 'halted', 'released'].includes(txt(r.phase))) ?? null;
  const next = rows.find((r) => !now || cmp(r.version as string, now.version as string) > 0) ?? null;
  return { now, next };
}

export function portfolioCsv(apps: readonly PortfolioExportApp[]): string {
  const rows = apps.map((a) => {
    const s = isObj(a.status) ? a.status : {};
    const summary = isObj(s.summary) ? s.summary : {};
    const apple = isObj(summary.apple) ? summary.apple : {};
    const play = isObj(summary.play) ? summary.play : {};
    const all = isObj(s.release) ? list(s.release.all) : [];
    const ios = currentAndNext(all, 'ios');
    const android = currentAndNext(all, 'android');
    const next = ios.next ?? android.next;
    const check = isObj(s.check) ? s.check : {};
    return [
      a.name,
      a.studio ?? '',
      txt(apple.bundleId),
      txt(play.packageName),
      txt(ios.now?.version),
      txt(ios.now?.phase),
      txt(android.now?.version),
      txt(android.now?.phase),
      txt(next?.version),
      isObj(s.check) ? list(check.problems).length : '',
      isObj(s.check) ? list(check.warnings).length : '',
    ];
  });
  return toCsv(
    ['app', 'studio', 'ios bundle id', 'android package', 'ios version', 'ios state', 'android version', 'android state', 'next version', 'config problems', 'config warnings'],
    rows,
  );
}

export function pricesCsv(read: unknown): string {
  const rows = (isObj(read) ? list(read.rows) : list(read)).filter(isObj);
  const id = (r: Obj) => `${txt(r.product)}\u0000${txt(r.store)}\u0000${txt(r.region)}\u0000${txt(r.startDate ?? r.start_date)}`;
  const nonAuto = new Set(rows.filter((r) => (r.kind ?? 'manual') !== 'auto').map(id));
  const kept = rows.filter((r) => !(r.kind === 'auto' && nonAuto.has(id(r))));
  kept.sort((a, b) => txt(a.product).localeCompare(txt(b.product)) || txt(a.store).localeCompare(txt(b.store)) || txt(a.region).localeCompare(txt(b.region)));
  return toCsv(
    ['product', 'store', 'region', 'currency', 'price', 'start_date', 'kind'],
    kept.map((r) => [txt(r.product), txt(r.store), txt(r.region), txt(r.currency), num(r.price) ?? txt(r.price), txt(r.startDate ?? r.start_date), txt(r.kind) || 'manual']),
  );
}

export function reviewsCsv(reviews: unknown): string {
  const rows = list(reviews)
    .filter(isObj)
    .map((r) => {
      const reply = isObj(r.reply) ? r.reply : null;
      return [
        r.store === 'ios' || r.store === 'apple' ? 'App Store' : 'Google Play',
        txt(r.date).slice(0, 10),
        num(r.rating) ?? '',
        txt(r.territory ?? r.where),
        txt(r.appVersion ?? r.version),
        txt(r.title),
        txt(r.body ?? r.text),
        reply ? 'yes' : 'no',
        reply ? txt(reply.text) : '',
      ];
    });
  return toCsv(['store', 'date', 'rating', 'territory', 'version', 'title', 'review', 'replied', 'reply'], rows);
}

export function analyticsCsv(read: unknown): string {
  const r = isObj(read) ? read : {};
  const byDate = new Map<string, Cell[]>();
  const put = (series: unknown, fields: string[], offset: number) => {
    for (const row of list(series).filter(isObj)) {
      const date = txt(row.date);
      if (!date) continue;
      const cells = byDate.get(date) ?? ['', '', '', '', '', ''];
      fields.forEach((f, i) => {
        const v = num(row[f]);
        if (v !== null) cells[offset + i] = v;
      });
      byDate.set(date, cells);
    }
  };
  // Daily rows come as `series.<store>` or as `<store>.daily`.
  const series = isObj(r.series) ? r.series : {};
  const daily = (store: string) => (Array.isArray(series[store]) ? series[store] : isObj(r[store]) ? (r[store] as Record<string, unknown>).daily : []);
  put(daily('apple'), ['impressions', 'pageViews', 'downloads'], 0);
  put(daily('play'), ['visitors', 'acquisitions', 'installs'], 3);
  const dates = [...byDate.keys()].sort();
  return toCsv(
    ['date', 'app store impressions', 'app store page views', 'app store downloads', 'play visitors', 'play acquisitions', 'play installs'],
    dates.map((d) => [d, ...byDate.get(d)!]),
  );
}

// Markdown writers ----------------------------------------------------------------------------

const storeName = (s: unknown) => (s === 'apple' || s === 'ios' ? 'App Store' : 'Google Play');

function lastOf(rows: unknown, key: string): number | null {
  const r = list(rows).filter((x): x is Obj => isObj(x) && !(isObj(x.dims) && x.dims.deviceModel));
  for (let i = r.length - 1; i >= 0; i--) {
    const values = isObj(r[i].values) ? (r[i].values as Obj) : r[i];
    const v = num(values[key]);
    if (v !== null) return v;
  }
  return null;
}

export function healthMarkdown(name: string, read: unknown, date: string): string {
  const h = isObj(read) ? read : {};
  const out = [`# ${name}: health ${date}`, ''];
  if ('play' in h) {
    const p = isObj(h.play) ? h.play : {};
    out.push('## Google Play', '');
    if (typeof p.error === 'string') out.push(`Not read: ${p.error}`, '');
    else {
      const w = isObj(p.window) ? p.window : {};
      out.push(`Window: ${txt(w.start)} to ${txt(w.end)}`, '');
      out.push(
        mdTable(
          ['metric', 'last day', '28 days (user-weighted)', 'bad behavior threshold'],
          [
            ['User-perceived crash rate', percentText(lastOf(p.crash, 'userPerceivedCrashRate')), percentText(lastOf(p.crash, 'userPerceivedCrashRate28dUserWeighted')), '1.09 %'],
            ['User-perceived ANR rate', percentText(lastOf(p.anr, 'userPerceivedAnrRate')), percentText(lastOf(p.anr, 'userPerceivedAnrRate28dUserWeighted')), '0.47 %'],
          ],
        ).trimEnd(),
      );
      out.push('', '### Worst devices', '');
      out.push(mdTable(['device', 'crash rate', 'users'], list(p.devices).filter(isObj).map((d) => [txt(d.model), percentText(d.crash), txt(d.users)])).trimEnd());
      out.push('', '### Top issues', '');
      out.push(
        mdTable(
          ['type', 'cause', 'where', 'reports', 'users', 'last version'],
          list(p.issues).filter(isObj).map((i) => [txt(i.type), txt(i.cause), txt(i.location), txt(i.reports), txt(i.users), txt(i.lastVersion)]),
        ).trimEnd(),
      );
      out.push('');
    }
  }
  if ('apple' in h) {
    const a = isObj(h.apple) ? h.apple : {};
    out.push('## App Store', '');
    if (typeof a.error === 'string') out.push(`Not read: ${a.error}`, '');
    else {
      out.push(
        mdTable(
          ['category', 'metric', 'version', 'value', 'goal'],
          list(a.metrics).filter(isObj).map((m) => [txt(m.category), txt(m.metric), txt(m.version), `${txt(m.value)} ${txt(m.unit)}`.trim(), txt(m.goal)]),
        ).trimEnd(),
      );
      out.push('', '### Diagnostic signatures', '');
      out.push(
        mdTable(
          ['build', 'type', 'signature', 'weight'],
          list(a.signatures).filter(isObj).map((s) => [txt(s.build), txt(s.type), txt(s.signature), percentText(s.weight, 0)]),
        ).trimEnd(),
      );
      out.push('');
    }
  }
  return `${out.join('\n').replace(/\n+$/, '')}\n`;
}

export function catalogMarkdown(name: string, diff: unknown): string {
  const d = isObj(diff) ? diff : {};
  const rows = list(d.rows).filter(isObj);
  const errors = num(d.errors) ?? rows.filter((r) => r.level === 'error').length;
  return [
    `# ${name}: catalog parity`,
    '',
    `${errors} error(s)`,
    '',
    '## Items',
    '',
    mdTable(['item', 'store', 'level', 'code', 'note'], rows.map((r) => [txt(r.id), storeName(r.store), txt(r.level), txt(r.code), txt(r.msg ?? r.note)])).trimEnd(),
    '',
    '## Price gaps between the stores',
    '',
    mdTable(
      ['item', 'region', 'currency', 'App Store', 'Google Play', 'difference'],
      list(d.parity)
        .filter(isObj)
        .map((p) => [txt(p.id), txt(p.region), txt(p.currency), txt(p.apple), txt(p.play), num(p.diffPct) !== null ? `${(p.diffPct as number).toFixed(1)} %` : '']),
    ).trimEnd(),
    '',
  ].join('\n');
}

export interface ListingFile {
  store: 'play' | 'apple';
  path: string;
  text: string;
}

export function listingsMarkdown(name: string, files: readonly ListingFile[]): string {
  const out = [`# ${name}: store listings`, ''];
  for (const store of ['play', 'apple'] as const) {
    const f = files.find((x) => x.store === store);
    if (!f) continue;
    const file = f.path.split(/[\\/]/).filter(Boolean).slice(-2).join('/');
    out.push(`<!-- ${store}: ${file} -->`, f.text.trim(), '');
  }
  return `${out.join('\n')}\n`;
}

const yesNo = (v: unknown) => (v === true ? 'yes' : v === false ? 'no' : 'not answered');

export function declarationsMarkdown(name: string, read: unknown): string {
  const d = isObj(read) ? read : {};
  const out = [`# ${name}: store declarations`, '', 'From tidewarden.config.ts and .tidewarden/ (contact and demo account masked).', ''];
  const ask = list(d.askOwner).filter(isObj);
  if (ask.length) out.push('## Ask the owner', '', mdTable(['area', 'question', 'how to answer'], ask.map((q) => [txt(q.area), txt(q.question), txt(q.how)])).trimEnd(), '');
  if (isObj(d.dataSafety)) {
    const ds = d.dataSafety;
    const deletion =
      list(ds.accountCreation).includes('PSL_ACM_NONE')
        ? ''
        : ` · data deletion without deleting the account: ${ds.deletion === 'auto90' ? 'no, deleted automatically within 90 days' : yesNo(ds.deletion)}`;
    out.push('## Google Play Data safety', '', `Collects data: ${yesNo(ds.collects)} · encrypted in transit: ${yesNo(ds.encrypted)}${deletion}`, '');
    out.push(
      mdTable(
        ['data type', 'category', 'collected for', 'shared for', 'optional', 'ephemeral'],
        list(ds.types).filter(isObj).map((t) => [txt(t.type), txt(t.category), list(t.collectedFor).join(', '), t.shared ? list(t.sharedFor).join(', ') : 'not shared', yesNo(t.optional), yesNo(t.ephemeral)]),
      ).trimEnd(),
      '',
    );
  }
  if (isObj(d.appPrivacy)) {
    out.push(
      '## App Store App Privacy (enter in App Store Connect)',
      '',
      mdTable(
        ['data type', 'category', 'purposes', 'third party', 'from'],
        list(d.appPrivacy.types).filter(isObj).map((t) => [txt(t.type), txt(t.category), list(t.purposes).join(', '), yesNo(t.thirdParty), txt(t.from)]),
      ).trimEnd(),
      '',
    );
  }
  if (isObj(d.appInfo)) {
    const i = d.appInfo;
    const cat = list(i.category).map(txt).filter(Boolean);
    const overrides = isObj(i.ageRating) ? Object.entries(i.ageRating).map(([k, v]) => `${k}=${txt(v)}`) : [];
    out.push(
      '## App Store app info',
      '',
      `Category: ${cat.length ? cat.join(' / ') : 'not set'}`,
      `Age rating overrides: ${overrides.length ? overrides.join(', ') : 'none (every question none / false)'}`,
      `Content rights: ${i.contentRights == null ? 'not set' : txt(i.contentRights)}`,
      `Export compliance (non-exempt encryption): ${yesNo(i.encryption)}`,
      '',
    );
  }
  const r = isObj(d.review) ? d.review : {};
  out.push(
    '## App Review',
    '',
    `Sign-in required: ${yesNo(r.signIn)} · contact: ${txt(r.contact) || 'missing'} · demo account: ${txt(r.demoAccount) || 'none'} · notes: ${num(r.notesBytes) ?? 0} / ${num(r.notesMax) ?? 4000} bytes`,
  );
  return `${out.join('\n')}\n`;
}

// Store readiness -----------------------------------------------------------------------------

export type Level = 'blocker' | 'warn' | 'info' | 'ok';
export type ReportStore = 'apple' | 'play' | 'both';

export interface ReportFinding {
  store: ReportStore;
  level: Level;
  source: 'scan' | 'check' | 'validate';
  rule: string;
  guideline?: string;
  title: string;
  evidence: string[];
  fix?: string;
  url?: string;
}

export interface ReportQuestion {
  store: ReportStore;
  text: string;
  url?: string;
}

export interface ReadinessInput {
  app: string;
  version?: string | null;
  build?: string | null;
  scan?: unknown;
  check?: unknown;
  validate?: unknown;
  stores?: ReportStore[];
  read?: Partial<Record<'apple' | 'play', { checked: boolean; reason?: string }>>;
  questions?: ReportQuestion[];
  secrets?: string[];
  linkFor?: (f: ReportFinding) => string | undefined;
  programVersion?: string | null;
  generatedAt?: string;
}

export interface ReadinessReport {
  app: string;
  version: string | null;
  build: string | null;
  findings: ReportFinding[];
  questions: ReportQuestion[];
  summary: Record<ReportStore, { blockers: number; warnings: number; passed: number }>;
  sources: Array<{ name: 'scan' | 'check' | 'validate'; ran: boolean; note?: string }>;
  stores: ReportStore[];
  read: Record<'apple' | 'play', { checked: boolean; reason?: string }>;
  programVersion: string;
  generatedAt: string;
}

export function findingStore(text: string): ReportStore {
  if (/^\s*(play|google play|android)\b/i.test(text)) return 'play';
  if (/^\s*(apple|app store|appstore|ios|testflight)\b/i.test(text)) return 'apple';
  return 'both';
}

const levelOrder: Record<Level, number> = { blocker: 0, warn: 1, info: 2, ok: 3 };
const storeOrder: Record<ReportStore, number> = { apple: 0, play: 1, both: 2 };
const secureUrl = /^https:\/\/[^\s"'<>]+$/;
const questionRe = /ask the owner|still to answer|still holds template answers|answers? (is|are) not in the config/i;

function asStore(v: unknown): ReportStore {
  if (v === 'apple' || v === 'ios') return 'apple';
  if (v === 'play' || v === 'android') return 'play';
  return 'both';
}

function asLevel(v: unknown): Level {
  if (v === 'blocker' || v === 'error') return 'blocker';
  if (v === 'info') return 'info';
  if (v === 'ok') return 'ok';
  return 'warn';
}

export function buildReadinessReport(input: ReadinessInput): ReadinessReport {
  const collected: ReportFinding[] = [];
  const scan = isObj(input.scan) ? input.scan : null;
  for (const f of scan ? list(scan.findings).filter(isObj) : []) {
    if (f.accepted === true) continue;
    const level: Level = f.severity === 'blocker' ? 'blocker' : f.severity === 'low' ? 'info' : 'warn';
    const fix = typeof f.fix === 'string' ? (typeof f.skill === 'string' ? `${f.fix} (skill: ${f.skill})` : f.fix) : undefined;
    collected.push({
      store: asStore(f.store),
      level,
      source: 'scan',
      rule: txt(f.rule ?? f.id),
      guideline: typeof f.guideline === 'string' ? f.guideline : undefined,
      title: txt(f.title),
      evidence: list(f.evidence).map(txt).slice(0, 5),
      fix,
      url: typeof f.url === 'string' ? f.url : undefined,
    });
  }
  const check = isObj(input.check) ? input.check : null;
  if (check) {
    const add = (items: unknown, level: Level) => {
      for (const item of list(items)) {
        const title = isObj(item) ? `${txt(item.what)}: ${txt(item.detail)}` : txt(item);
        collected.push({ store: findingStore(title), level, source: 'check', rule: 'check', title, evidence: [] });
      }
    };
    add(check.problems, 'blocker');
    add(check.warnings, 'warn');
    add(check.hints, 'info');
    add(check.passed, 'ok');
  }
  const validate = isObj(input.validate) ? input.validate : null;
  for (const f of validate ? list(validate.findings).filter(isObj) : []) {
    const msg = txt(f.msg ?? f.message);
    const place = /\(([^()\s]+:\d+)\)\s*$/.exec(msg);
    collected.push({
      store: asStore(f.store),
      level: asLevel(f.level),
      source: 'validate',
      rule: txt(f.code),
      title: msg,
      evidence: place ? [place[1]] : [],
      fix: typeof f.fix === 'string' ? f.fix : undefined,
      url: typeof f.url === 'string' ? f.url : undefined,
    });
  }
  const merged: ReportFinding[] = [];
  for (const f of collected) {
    const same = merged.find((m) => m.level === f.level && m.title === f.title);
    if (same) {
      if (same.store !== f.store) same.store = 'both';
      same.url ??= f.url;
      same.fix ??= f.fix;
      continue;
    }
    merged.push({ ...f, evidence: [...f.evidence] });
  }
  if (input.linkFor) for (const f of merged) if (f.level !== 'ok' && !f.url) f.url = input.linkFor(f);
  const findings = merged
    .map((f, i) => ({ f, i }))
    .sort((a, b) => levelOrder[a.f.level] - levelOrder[b.f.level] || storeOrder[a.f.store] - storeOrder[b.f.store] || a.i - b.i)
    .map((x) => x.f);
  const questions: ReportQuestion[] = [];
  const addQuestion = (q: ReportQuestion) => {
    if (!questions.some((x) => x.text === q.text)) questions.push(q);
  };
  for (const item of scan ? list(scan.declarations).filter(isObj) : []) {
    if (item.status !== 'ask' || item.area === 'privacyManifest') continue;
    const area = txt(item.area);
    const store: ReportStore = /privacy|tracking/i.test(area) ? 'apple' : /data ?safety/i.test(area) ? 'play' : 'both';
    addQuestion({ store, text: `${txt(item.what)}: ${txt(item.value)}${item.note ? ` (${txt(item.note)})` : ''}` });
  }
  for (const f of findings) if (f.level !== 'ok' && questionRe.test(f.title)) addQuestion({ store: f.store, text: f.title, url: f.url });
  for (const q of input.questions ?? []) addQuestion(q);
  const summary = { apple: { blockers: 0, warnings: 0, passed: 0 }, play: { blockers: 0, warnings: 0, passed: 0 }, both: { blockers: 0, warnings: 0, passed: 0 } };
  for (const f of findings) {
    const s = summary[f.store];
    if (f.level === 'blocker') s.blockers++;
    else if (f.level === 'warn') s.warnings++;
    else if (f.level === 'ok') s.passed++;
  }
  const stores: ReportStore[] =
    input.stores ?? (['apple', 'play'] as const).filter((s) => findings.some((f) => f.store === s));
  const read = {
    apple: input.read?.apple ?? { checked: true },
    play: input.read?.play ?? { checked: true },
  };
  return sanitizeReport(
    {
      app: input.app,
      version: input.version ?? null,
      build: input.build ?? null,
      findings,
      questions,
      summary,
      sources: [
        { name: 'scan', ran: !!scan },
        { name: 'check', ran: !!check },
        { name: 'validate', ran: !!validate },
      ],
      stores,
      read,
      programVersion: input.programVersion || 'desktop',
      generatedAt: input.generatedAt ?? new Date().toISOString().replace(/\.\d{3}Z$/, 'Z'),
    },
    input.secrets ?? [],
  );
}

export function sanitizeReport(r: ReadinessReport, secrets: readonly string[]): ReadinessReport {
  const clean = (t: string) => redactText(t, secrets);
  const opt = (t: string | null | undefined) => (t == null ? t : clean(t));
  const url = (u: string | undefined) => (u && secureUrl.test(u) ? u : undefined);
  return {
    ...r,
    app: clean(r.app),
    version: opt(r.version) ?? null,
    build: opt(r.build) ?? null,
    findings: r.findings.map((f) => ({
      ...f,
      title: clean(f.title),
      guideline: opt(f.guideline) ?? undefined,
      fix: opt(f.fix) ?? undefined,
      evidence: f.evidence.map(clean),
      url: url(f.url),
    })),
    questions: r.questions.map((q) => ({ ...q, text: clean(q.text), url: url(q.url) })),
    sources: r.sources.map((s) => ({ ...s, note: opt(s.note) ?? undefined })),
    read: {
      apple: { ...r.read.apple, reason: opt(r.read.apple.reason) ?? undefined },
      play: { ...r.read.play, reason: opt(r.read.play.reason) ?? undefined },
    },
  };
}

export interface Verdict {
  cls: 'bad' | 'ok' | 'none';
  big: string;
  small: string;
}

export function storeVerdict(report: ReadinessReport, store: ReportStore): Verdict {
  const s = report.summary[store];
  const read = store === 'both' ? { checked: report.read.apple.checked && report.read.play.checked } : report.read[store];
  const reason = 'reason' in read ? (read as { reason?: string }).reason : undefined;
  if (s.blockers > 0) {
    return {
      cls: 'bad',
      big: `${s.blockers} ${s.blockers === 1 ? 'blocker' : 'blockers'}`,
      small: read.checked ? '' : `Store not read${reason ? `: ${reason}` : ''}`,
    };
  }
  if (!read.checked && reason && /section in the config/i.test(reason)) {
    return { cls: 'none', big: 'Not set up', small: `Not checked: ${reason} (tidewarden init adds it)` };
  }
  if (!read.checked) {
    const why = reason ? (/credential|key|service account/i.test(reason) ? 'no credentials' : reason) : 'not read';
    return { cls: 'none', big: `Not checked (${why})`, small: `Store not read: ${reason || 'unknown'}. Offline checks found no blockers.` };
  }
  return { cls: 'ok', big: store === 'both' ? 'No shared blockers' : 'Ready to submit', small: '' };
}

const storeTitle: Record<ReportStore, string> = { apple: 'App Store', play: 'Google Play', both: 'Both stores' };
const levelTitle: Record<Level, string> = { blocker: 'Blocker', warn: 'Warning', info: 'Note', ok: 'OK' };

export function readinessMarkdown(r: ReadinessReport): string {
  const out = [`# ${r.app}: store readiness`, ''];
  const vb = [r.version ? `version ${r.version}` : '', r.build ? `build ${r.build}` : ''].filter(Boolean);
  if (vb.length) out.push(vb.join(' · '), '');
  const storeRows: ReportStore[] = ['apple', 'play'];
  if (r.findings.some((f) => f.store === 'both')) storeRows.push('both');
  out.push(
    mdTable(
      ['store', 'verdict', 'blockers', 'warnings', 'passed'],
      storeRows.map((s) => [storeTitle[s], storeVerdict(r, s).big, r.summary[s].blockers, r.summary[s].warnings, r.summary[s].passed]),
    ).trimEnd(),
    '',
  );
  out.push(r.sources.map((s) => `${s.name}: ${s.ran ? 'ran' : 'skipped'}${s.note ? ` (${s.note})` : ''}`).join(' · '), '');
  for (const s of ['apple', 'play', 'both'] as const) {
    const fs = r.findings.filter((f) => f.store === s && f.level !== 'ok');
    if (!fs.length) continue;
    out.push(
      `## ${storeTitle[s]}`,
      '',
      mdTable(
        ['level', 'rule', 'guideline', 'finding', 'evidence', 'fix', 'console'],
        fs.map((f) => [levelTitle[f.level], f.rule, f.guideline ?? '', f.title, f.evidence.join(', '), f.fix ?? '', f.url ? `[open](${f.url})` : '']),
      ).trimEnd(),
      '',
    );
  }
  out.push('## Questions only you can answer', '');
  if (r.questions.length) {
    for (const q of r.questions) out.push(`- [ ] **${storeTitle[q.store]}:** ${mdCell(q.text)}${q.url ? ` ([open](${q.url}))` : ''}`);
  } else out.push('None open.');
  out.push('', `tidewarden ${r.programVersion} · ${r.generatedAt}`);
  return `${out.join('\n')}\n`;
}

/** The Checks view's report from a validate read. */
export function readinessFromValidate(opts: {
  app: string;
  validate: unknown;
  at?: string | null;
  check?: unknown;
  programVersion?: string | null;
  stores?: ReportStore[];
  secrets?: string[];
}): string {
  const report = buildReadinessReport({
    app: opts.app,
    validate: opts.validate,
    check: opts.check,
    programVersion: opts.programVersion,
    stores: opts.stores,
    read: { apple: { checked: true }, play: { checked: true } },
    secrets: opts.secrets,
    generatedAt: opts.at ?? undefined,
  });
  return readinessMarkdown(report);
}

/** The config check of an app's status as a chip: text key, values and tone. */
export function configCheckStatus(status: unknown): { key: string; count?: number; tone: 'neutral' | 'bad' | 'warn' | 'ok' } {
  if (!isObj(status)) return { key: 'check.notChecked', tone: 'neutral' };
  if (list(status.errors).length > 0 || !isObj(status.check)) return { key: 'check.notLoaded', tone: 'bad' };
  const problems = list(status.check.problems).length;
  if (problems) return { key: 'check.problems', count: problems, tone: 'bad' };
  const warnings = list(status.check.warnings).length;
  if (warnings) return { key: 'check.warnings', count: warnings, tone: 'warn' };
  return { key: 'check.ok', tone: 'ok' };
}
