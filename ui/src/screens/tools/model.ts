// The More tools catalogue: the fixed group table, the owner steps, argument schemas read
// leniently, and the arguments a form sends.

export const toolGroups: ReadonlyArray<{ id: string; methods: readonly string[] }> = [
  {
    id: 'build',
    methods: ['play.build', 'play.upload', 'play.share', 'play.next_version_code', 'play.app_id', 'apple.build', 'apple.upload', 'apple.next_build', 'apple.signing_status', 'apple.signing_ensure', 'apple.bundle', 'apple.testflight_info', 'apple.testflight_wait'],
  },
  { id: 'adhoc', methods: ['apple.adhoc_devices', 'apple.adhoc_register', 'apple.adhoc_options', 'apple.adhoc_export'] },
  {
    id: 'store',
    methods: ['apple.iap_review', 'apple.iap_review_plan', 'apple.creative_assets', 'apple.creative_assets_verify', 'apple.cpp_list', 'apple.cpp_create', 'apple.cpp_upload', 'apple.events_list', 'apple.events_create', 'apple.events_upload', 'apple.preorder_status', 'catalog.pull', 'onboard', 'revenuecat.diff', 'prices.ppp'],
  },
  {
    id: 'text',
    methods: ['whats.new', 'whats.new_languages', 'whats.new_check', 'whats.new_apply', 'listing.translate', 'listing.check', 'check.aso', 'aso.rank', 'aso.competitors', 'aso.suggest'],
  },
  { id: 'capture', methods: ['shots.capture', 'shots.record', 'shots.check', 'shots.fonts', 'shots.jpeg'] },
  { id: 'quality', methods: ['health.report', 'triage', 'originality', 'privacy.manifest', 'ads.scan', 'web.init', 'web.check'] },
  { id: 'ads', methods: ['ads.apple_status', 'ads.apple_campaigns', 'ads.apple_report'] },
  { id: 'flows', methods: ['flow.list', 'flow.run', 'agent.install'] },
];

export const ownerSteps: ReadonlyArray<{ id: string; command: string }> = [
  { id: 'offer_codes', command: 'tidewarden apple offer-codes' },
  { id: 'win_back', command: 'tidewarden apple win-back' },
  { id: 'promoted', command: 'tidewarden apple promoted --enable' },
  { id: 'preorder', command: 'tidewarden apple preorder enable --release-date YYYY-MM-DD' },
  { id: 'cpp_submit', command: 'tidewarden apple cpp submit --name <page>' },
  { id: 'events_submit', command: 'tidewarden apple events submit --name <event>' },
  { id: 'tf_expire', command: 'tidewarden apple testflight expire --keep 5' },
  { id: 'ads_change', command: 'tidewarden ads apple bid --campaign <id> --keyword <id> --bid 1.20' },
  { id: 'rc_sync', command: 'tidewarden revenuecat sync' },
  { id: 'shots_login', command: 'tidewarden shots login' },
];

export interface ArgSpec {
  name: string;
  type: 'boolean' | 'number' | 'integer' | 'text';
  enum?: string[];
  default?: unknown;
  description?: string;
  pattern?: string;
  minimum?: number;
  maximum?: number;
}

export interface Schema {
  args: ArgSpec[];
  required: string[];
}

export interface ToolEntry {
  method: string;
  title: string;
  description?: string;
  read: boolean;
  network: boolean;
  schema: Schema;
}

const isObj = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);

/** A schema read leniently: anything malformed falls back to plain text fields. */
export function toSchema(args: unknown): Schema {
  const a = isObj(args) ? args : {};
  const props = isObj(a.properties) ? a.properties : {};
  const required = Array.isArray(a.required) ? a.required.filter((r): r is string => typeof r === 'string') : [];
  const specs: ArgSpec[] = Object.entries(props).map(([name, raw]) => {
    const d = isObj(raw) ? raw : {};
    const type = d.type === 'boolean' || d.type === 'number' || d.type === 'integer' ? d.type : 'text';
    return {
      name,
      type,
      enum: Array.isArray(d.enum) ? d.enum.map((e) => String(e)) : undefined,
      default: d.default,
      description: typeof d.description === 'string' ? d.description : undefined,
      pattern: typeof d.pattern === 'string' ? d.pattern : undefined,
      minimum: num(d.minimum),
      maximum: num(d.maximum),
    };
  });
  return { args: specs, required };
}

export function toCatalogue(answer: unknown): Map<string, ToolEntry> {
  const data = isObj(answer) && isObj(answer.data) ? answer.data : isObj(answer) ? answer : {};
  const methods = Array.isArray(data.methods) ? data.methods : [];
  const out = new Map<string, ToolEntry>();
  for (const m of methods) {
    if (!isObj(m) || typeof m.method !== 'string') continue;
    out.set(m.method, {
      method: m.method,
      title: typeof m.title === 'string' ? m.title : m.method,
      description: typeof m.description === 'string' ? m.description : undefined,
      read: m.kind === 'read',
      network: m.network === true,
      schema: toSchema(m.args),
    });
  }
  return out;
}

export function groupEntries(catalogue: Map<string, ToolEntry>): { id: string; entries: ToolEntry[] }[] {
  return toolGroups.map((g) => ({ id: g.id, entries: g.methods.map((m) => catalogue.get(m)).filter((e): e is ToolEntry => !!e) }));
}

/** Literal, case-insensitive search over method, title and description. */
export function searchEntries(groups: { entries: ToolEntry[] }[], query: string): ToolEntry[] {
  const q = query.trim().toLowerCase();
  if (!q) return [];
  return groups
    .flatMap((g) => g.entries)
    .filter((e) => e.method.toLowerCase().includes(q) || e.title.toLowerCase().includes(q) || (e.description ?? '').toLowerCase().includes(q));
}

export function buildToolArgs(schema: Schema, values: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const a of schema.args) {
    const v = values[a.name];
    if (v === undefined || v === null || v === '') continue;
    if (a.type === 'boolean') {
      if (v === true) out[a.name] = true;
    } else if (a.type === 'number' || a.type === 'integer') {
      out[a.name] = Number(v);
    } else out[a.name] = v;
  }
  return out;
}

export const isRunnable = (schema: Schema, args: Record<string, unknown>): boolean => schema.required.every((r) => r in args);

/**
 * A write is signed with canonical JSON, which takes whole numbers within ±(2^53 − 1) only; a
 * number outside that would fail after the user said OK, so it is refused before the dry run.
 * Returns the names of the offending arguments.
 */
export function unsignableNumbers(args: Record<string, unknown>): string[] {
  return Object.entries(args)
    .filter(([, v]) => typeof v === 'number' && !Number.isSafeInteger(v))
    .map(([k]) => k);
}
