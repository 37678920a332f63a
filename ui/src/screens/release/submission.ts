// The review submission state of both stores, read leniently from the stores' answers: a member
// of the wrong type counts as absent, and a number where text is expected reads as its text.
type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const text = (v: unknown): string => (typeof v === 'string' ? v : typeof v === 'number' && Number.isFinite(v) ? String(v) : '');

export type SubKind = 'waiting' | 'inReview' | 'unresolved' | 'draft' | 'emptyDraft' | 'done' | 'other';
export type StepState = 'ready' | 'blocked' | 'todo' | 'warn';

export interface AppleVersion {
  id: string;
  version: string;
  state: string;
  buildId: string;
  platform: string;
}
export interface AppleItem {
  id: string;
  kind: string;
  state: string;
  versionId: string;
}
export interface AppleSubmission {
  id: string;
  state: string;
  kind: SubKind;
  date: string;
  items: AppleItem[];
}
export interface AppleBuild {
  id: string;
  number: string;
  version: string;
  state: string;
  uploaded: string;
  valid: boolean;
  attachedTo: string;
}
export interface AppleState {
  versions: AppleVersion[];
  submissions: AppleSubmission[];
  builds: AppleBuild[];
  unresolved: AppleSubmission | null;
  busy: AppleSubmission | null;
  editable: AppleVersion | null;
  toSend: AppleVersion | null;
}

export function submissionKind(state: string, emptyDraft: boolean): SubKind {
  switch (state) {
    case 'WAITING_FOR_REVIEW':
      return 'waiting';
    case 'IN_REVIEW':
      return 'inReview';
    case 'UNRESOLVED_ISSUES':
      return 'unresolved';
    case 'READY_FOR_REVIEW':
      return emptyDraft ? 'emptyDraft' : 'draft';
    case 'COMPLETE':
      return 'done';
    default:
      return 'other';
  }
}

const platformNames: Record<string, string> = { IOS: 'iOS', MAC_OS: 'macOS', TV_OS: 'tvOS', VISION_OS: 'visionOS' };
export const platformName = (p: string) => platformNames[p] ?? p;

const itemKinds: Record<string, string> = {
  inAppPurchaseVersion: 'in-app purchase',
  subscriptionVersion: 'subscription',
  subscriptionGroupVersion: 'subscription group',
  appStoreVersion: 'app version',
};

export function itemLabel(item: AppleItem, versions: readonly AppleVersion[]): string {
  const v = item.kind === 'appStoreVersion' ? versions.find((x) => x.id === item.versionId) : undefined;
  if (v) return `app version ${v.version} (${platformName(v.platform)})`;
  return `${itemKinds[item.kind] ?? item.kind} ${item.versionId}`.trim();
}

const editableStates = ['PREPARE_FOR_SUBMISSION', 'READY_FOR_REVIEW', 'REJECTED', 'METADATA_REJECTED', 'INVALID_BINARY', 'DEVELOPER_REJECTED'];

export function parseAppleStatus(data: unknown): AppleState {
  const d = isObj(data) ? data : {};
  const versions: AppleVersion[] = [];
  for (const v of list(d.versions)) {
    if (!isObj(v)) continue;
    const a = isObj(v.attributes) ? v.attributes : {};
    const build = isObj(v.relationships) && isObj(v.relationships.build) && isObj(v.relationships.build.data) ? v.relationships.build.data : {};
    const id = text(v.id);
    const version = text(a.versionString);
    if (!id || !version) continue;
    versions.push({ id, version, state: text(a.appVersionState) || text(a.appStoreState), buildId: text(build.id), platform: text(a.platform) || 'IOS' });
  }
  const empty = new Set(list(d.emptyDrafts).map(text).filter(Boolean));
  const itemsOf = new Map<string, AppleItem[]>();
  for (const u of list(d.unresolved)) {
    if (!isObj(u)) continue;
    itemsOf.set(
      text(u.id),
      list(u.items)
        .filter(isObj)
        .map((i) => ({ id: text(i.id), kind: text(i.kind), state: text(i.state), versionId: text(i.versionId) })),
    );
  }
  const submissions: AppleSubmission[] = [];
  for (const s of list(d.subs)) {
    if (!isObj(s)) continue;
    const id = text(s.id);
    if (!id) continue;
    const a = isObj(s.attributes) ? s.attributes : {};
    const state = text(a.state);
    submissions.push({ id, state, kind: submissionKind(state, empty.has(id)), date: text(a.submittedDate), items: itemsOf.get(id) ?? [] });
  }
  const buildVersions = isObj(d.buildVersions) ? d.buildVersions : {};
  const builds: AppleBuild[] = [];
  for (const b of [...list(d.builds), ...list(d.attachedBuilds)]) {
    if (!isObj(b)) continue;
    const a = isObj(b.attributes) ? b.attributes : {};
    const id = text(b.id);
    const number = text(a.version);
    if (!id || !number || builds.some((x) => x.id === id)) continue;
    const state = text(a.processingState);
    builds.push({
      id,
      number,
      version: text(buildVersions[id]),
      state,
      uploaded: text(a.uploadedDate),
      valid: state === 'VALID',
      attachedTo: versions.find((v) => v.buildId === id)?.version ?? '',
    });
  }
  const unresolved = submissions.find((s) => s.kind === 'unresolved') ?? null;
  const busy = submissions.find((s) => s.kind === 'waiting' || s.kind === 'inReview') ?? null;
  const named = unresolved?.items.find((i) => i.kind === 'appStoreVersion' && versions.some((v) => v.id === i.versionId));
  const editable = (named && versions.find((v) => v.id === named.versionId)) || versions.find((v) => editableStates.includes(v.state)) || null;
  let toSend = editable;
  if (unresolved) {
    const labels = unresolved.items.map((i) => itemLabel(i, versions));
    toSend = versions.find((v) => labels.includes(`app version ${v.version} (${platformName(v.platform)})`)) ?? editable;
  }
  return { versions, submissions, builds, unresolved, busy, editable, toSend };
}

/** The five steps of the App Store card; `build` is the chosen build number. */
export function appleSteps(s: AppleState, build: string | null): StepState[] {
  const chosen = s.builds.find((b) => b.number === build);
  const validChosen = !!chosen && chosen.valid;
  return [
    'ready',
    s.busy ? 'blocked' : s.unresolved ? 'warn' : 'ready',
    validChosen ? 'ready' : s.builds.length > 0 ? 'todo' : 'blocked',
    s.toSend ? 'ready' : 'blocked',
    validChosen && s.toSend && !s.busy ? 'ready' : 'todo',
  ];
}

export interface PlayCode {
  code: string;
  tracks: string[];
  name: string;
  inProduction: boolean;
}
export interface PlayRelease {
  status: string;
  codes: string[];
  name: string;
  fraction: number | null;
}
export interface PlayState {
  codes: PlayCode[];
  production: PlayRelease[];
  category: string | null;
}

export function parsePlayStatus(data: unknown): PlayState {
  const d = isObj(data) ? data : {};
  const codes = new Map<string, PlayCode>();
  const production: PlayRelease[] = [];
  for (const t of list(d.tracks)) {
    if (!isObj(t)) continue;
    const track = text(t.track);
    for (const r of list(t.releases)) {
      if (!isObj(r)) continue;
      const status = text(r.status);
      const name = text(r.name);
      const own = list(r.versionCodes).map(text).filter((c) => /^\d+$/.test(c));
      for (const c of own) {
        let entry = codes.get(c);
        if (!entry) {
          entry = { code: c, tracks: [], name, inProduction: false };
          codes.set(c, entry);
        }
        if (track && !entry.tracks.includes(track)) entry.tracks.push(track);
        if (track === 'production' && status !== 'draft') entry.inProduction = true;
      }
      if (track === 'production') {
        production.push({ status, codes: own, name, fraction: typeof r.userFraction === 'number' && Number.isFinite(r.userFraction) ? r.userFraction : null });
      }
    }
  }
  const category = isObj(d.category) && typeof d.category.config === 'string' ? d.category.config : null;
  const sorted = [...codes.values()].sort((a, b) => (BigInt(b.code) > BigInt(a.code) ? 1 : BigInt(b.code) < BigInt(a.code) ? -1 : 0));
  return { codes: sorted, production, category };
}

/** The four steps of the Google Play card. */
export function playSteps(managed: boolean | null, codes: readonly PlayCode[], chosen: string | null): StepState[] {
  return [managed === true ? 'ready' : 'warn', chosen ? 'ready' : codes.length > 0 ? 'todo' : 'blocked', 'ready', chosen ? 'ready' : 'todo'];
}

export const readyCount = (steps: readonly StepState[]) => steps.filter((s) => s === 'ready').length;
