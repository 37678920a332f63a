// The sidebar's model: each app's status line and group, the groups in order, the app order of
// Alt+Up/Down, the tab an opened app shows, and the sidebar's saved state.
import { translate } from '../../lib/i18n';
import { isGameApp, tabsOfApp, type AppTab, type Route } from '../../lib/routes';
import type { AppRecord, AttentionItem, ReleaseRecord, ShellData } from '../shell-data';

export type GroupId = 'attention' | 'progress' | 'live' | 'draft' | 'ignored';
export type StatusTone = 'bad' | 'warn' | 'info' | 'ok' | 'neutral';

export interface RowStatus {
  group: Exclude<GroupId, 'ignored'>;
  text: string;
  tone: StatusTone;
}

export interface StatusInput {
  att: readonly AttentionItem[];
  all: readonly ReleaseRecord[];
  read: boolean;
  missing: boolean;
  storeOnly: boolean;
}

function what(release: ReleaseRecord): string {
  return `${release.store === 'ios' ? 'iOS' : 'Play'} ${release.version ?? ''}`.trim();
}

const livePhases = ['live', 'released', 'rollout'];

/** Where an app stands, by the first rule that applies. */
export function sidebarStatus({ att, all, read, missing, storeOnly }: StatusInput): RowStatus {
  const find = (phases: string[]) => all.find((r) => phases.includes(r.phase));
  const bad = att.filter((a) => a.tone === 'bad').length;
  const warn = att.filter((a) => a.tone === 'warn').length;
  if (missing) return { group: 'attention', text: translate('side.missing'), tone: 'bad' };
  const rejected = find(['rejected']);
  if (rejected) return { group: 'attention', text: translate('side.rejected', { what: what(rejected) }), tone: 'bad' };
  const halted = find(['halted']);
  if (halted) return { group: 'attention', text: translate('side.halted', { what: what(halted) }), tone: 'bad' };
  if (bad > 0) return { group: 'attention', text: translate('side.blockers', { count: bad }), tone: 'bad' };
  const rollout = all.find((r) => r.phase === 'rollout' && typeof r.fraction === 'number' && r.fraction < 1);
  if (rollout) {
    const share = `${Math.round((rollout.fraction as number) * 100)} %`;
    return { group: 'progress', text: translate('side.rollout', { share, what: what(rollout) }), tone: 'info' };
  }
  const review = find(['review', 'sent']);
  if (review) return { group: 'progress', text: translate('side.review', { what: what(review) }), tone: 'info' };
  const approved = find(['approved']);
  if (approved) return { group: 'progress', text: translate('side.approved', { what: what(approved) }), tone: 'info' };
  const live = all.filter((r) => livePhases.includes(r.phase));
  const draft = find(['draft', 'testing']);
  if (live.length === 0 && draft) {
    return { group: 'progress', text: translate('side.draft', { what: what(draft) }), tone: 'neutral' };
  }
  if (live.length > 0) {
    const versions = [...new Set(live.map((r) => r.version ?? '').filter((v) => v !== ''))].join(' / ');
    if (warn > 0) return { group: 'live', text: translate('side.liveWarn', { version: versions, count: warn }), tone: 'warn' };
    return { group: 'live', text: translate('side.live', { version: versions }), tone: 'ok' };
  }
  if (read) {
    if (warn > 0) return { group: 'draft', text: translate('side.warnings', { count: warn }), tone: 'warn' };
    return { group: 'draft', text: translate('side.notOnStore'), tone: 'neutral' };
  }
  if (storeOnly) return { group: 'live', text: translate('side.storeOnly'), tone: 'neutral' };
  return { group: 'draft', text: translate('side.notRead'), tone: 'neutral' };
}

const byName = (a: AppRecord, b: AppRecord) => a.name.localeCompare(b.name);

export function visibleApps(apps: readonly AppRecord[]): AppRecord[] {
  return apps.filter((a) => !a.ignored).sort(byName);
}

export function ignoredApps(apps: readonly AppRecord[]): AppRecord[] {
  return apps.filter((a) => a.ignored).sort(byName);
}

/** The status input of one app, from the data layer. */
export function statusInputOf(data: ShellData, app: AppRecord): StatusInput {
  const saved = data.statusFor(app);
  const live = data.liveFor(app);
  const att = data.attentionItems(app.key, app.name, saved, live);
  const all = live?.release?.all ?? [];
  return {
    att: Array.isArray(att) ? att : [],
    all: Array.isArray(all) ? all : [],
    read: !!live || saved?.release?.source === 'live',
    missing: !!app.project?.missing,
    storeOnly: !app.project,
  };
}

export interface SideRow {
  app: AppRecord;
  status: RowStatus;
}

export interface SideGroup {
  id: GroupId;
  label: string;
  rows: SideRow[];
}

const groupOrder: Exclude<GroupId, 'ignored'>[] = ['attention', 'progress', 'live', 'draft'];
const groupLabels: Record<GroupId, string> = {
  attention: 'side.gAttention',
  progress: 'side.gProgress',
  live: 'side.gLive',
  draft: 'side.gDraft',
  ignored: 'nav.ignored',
};

/** The studio filter as it counts: "none" or an existing studio's id, else no filter. */
export function effectiveStudioFilter(stored: string | null, studioIds: readonly string[]): string | null {
  if (stored === 'none') return 'none';
  return stored !== null && studioIds.includes(stored) ? stored : null;
}

function passes(app: AppRecord, filter: string | null): boolean {
  if (filter === null) return true;
  if (filter === 'none') return !app.studio;
  return app.studio === filter;
}

/** The sidebar's groups in display order; empty groups left out (the ignored group excepted). */
export function sidebarGroups(
  data: ShellData,
  showIgnored: boolean,
  filter: string | null,
  statusOf: (app: AppRecord) => RowStatus = (app) => sidebarStatus(statusInputOf(data, app)),
): SideGroup[] {
  const rows = visibleApps(data.apps)
    .filter((app) => passes(app, filter))
    .map((app) => ({ app, status: statusOf(app) }));
  const groups: SideGroup[] = groupOrder
    .map((id) => ({ id: id as GroupId, label: translate(groupLabels[id]), rows: rows.filter((r) => r.status.group === id) }))
    .filter((g) => g.rows.length > 0);
  const ignored = ignoredApps(data.apps);
  if (showIgnored && ignored.length > 0) {
    groups.push({
      id: 'ignored',
      label: translate(groupLabels.ignored),
      rows: ignored
        .filter((app) => passes(app, filter))
        .map((app) => ({ app, status: { group: 'draft', text: translate('side.ignored'), tone: 'neutral' } })),
    });
  }
  return groups;
}

/** The apps Alt+Up/Down walk through: every group's rows in order, collapsed groups left out. */
export function appOrder(groups: readonly SideGroup[], collapsed: readonly string[]): AppRecord[] {
  return groups.filter((g) => !collapsed.includes(`g:${g.id}`)).flatMap((g) => g.rows.map((r) => r.app));
}

/** The app one step away from the route's app, wrapping; the first or last one from elsewhere. */
export function stepTarget(order: readonly AppRecord[], route: Route, direction: 1 | -1): AppRecord | null {
  if (order.length === 0) return null;
  const at = route.screen === 'app' ? order.findIndex((a) => a.key === route.appId) : -1;
  if (at < 0) return direction > 0 ? order[0] : order[order.length - 1];
  return order[(at + direction + order.length) % order.length];
}

export function appTabs(data: ShellData, app: AppRecord): AppTab[] {
  return tabsOfApp(!!app.project, isGameApp(data.statusFor(app)?.summary));
}

/** The route that opens an app: on the current tab when it has that tab, else on releases. */
export function appRoute(data: ShellData, app: AppRecord, route: Route): Route {
  const tab: AppTab = route.screen === 'app' && appTabs(data, app).includes(route.tab) ? route.tab : 'releases';
  return { screen: 'app', appId: app.key, tab };
}

export const COLLAPSED_KEY = 'tidewarden.side.v1';
export const STUDIO_KEY = 'tidewarden.side.studio.v1';

export function readCollapsed(): string[] {
  try {
    const value: unknown = JSON.parse(window.localStorage.getItem(COLLAPSED_KEY) ?? '[]');
    return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
  } catch {
    return [];
  }
}

export function saveCollapsed(list: readonly string[]): void {
  try {
    window.localStorage.setItem(COLLAPSED_KEY, JSON.stringify(list));
  } catch {
    // Kept in memory until the page reloads.
  }
}

export function readStudioFilter(): string | null {
  try {
    return window.localStorage.getItem(STUDIO_KEY);
  } catch {
    return null;
  }
}

export function saveStudioFilter(value: string | null): void {
  try {
    if (value === null) window.localStorage.removeItem(STUDIO_KEY);
    else window.localStorage.setItem(STUDIO_KEY, value);
  } catch {
    // Kept in memory until the page reloads.
  }
}
