// The main window's one data store: the workspace lists from the host, the list of apps, the
// portfolio and each app's store reads through the read scheduler, the toasts, notifications
// of store events and the tray summary. Screens reach it with `useData`.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from 'react';
import { useToastStore } from '../app/toasts/store';
import { setCrashContext } from '../lib/crash';
import { errorText, hostApi, makeJobId } from '../lib/host-api';
import { translate } from '../lib/i18n';
import { setPathContext } from '../lib/paths';
import type { AppStatus, ShellData, SidecarStatus } from '../app/shell-data';
import { buildApps, summaryOf, type AppRecord, type FolderSummary } from './app-model';
import { browserClock, type Clock } from './clock';
import { ExportRegistry } from './exports/ExportMenu';
import {
  emptyOverrides,
  isObj,
  normalizeAccounts,
  normalizeOverrides,
  normalizeProjects,
  normalizeSettings,
  normalizeWorkspace,
  storeAppsOf,
  type AccountRecord,
  type Overrides,
  type ProjectRecord,
  type StoreAppRecord,
  type StudioRecord,
  type UiSettings,
  defaultUiSettings,
} from './normalize';
import { attentionItems, backgroundDelay, consoleAddress, mergeLivePortfolioEntry } from './notices';
import { useCardPublisher, type PublisherApp } from './card-snapshot';
import {
  ReadNotifier,
  makeNotifyIfAllowed,
  notifyReleaseChanges,
  useMute,
  useTrayActions,
  useTrayPublisher,
  type StatusRecord,
  type TrayApp,
} from './tray-publisher';
import { ReadRegistry, errorTextOf, type ReadEvent } from './registry';
import {
  IMPORT_KEY,
  LIVE_PORTFOLIO_KEY,
  OFFLINE_PORTFOLIO_KEY,
  READ_ALL_KEY,
  US,
  accountCheckKey,
  appReads,
  invalidationFor,
  isStale,
  isUsableRead,
  lanesFor,
  methodOfKey,
  readKey,
  storeAppsKey,
  storeSides,
  type Lane,
  type SidecarAnswer,
} from './rules';
import { ReadScheduler, type SchedulerStats } from './scheduler';
import { SharedPictures } from './shared-pictures';
import { storeErrorHint } from './store-errors';

/** A portfolio entry of one app: the members the shell reads, and whatever else the tool sent. */
export type StatusEntry = AppStatus & Record<string, unknown>;

/** What the status lookups need of an app. */
export interface AppRef {
  key?: string;
  target: string;
  project: { id: string; path: string } | null;
  storeIcon?: string | null;
}

export interface LiveSnapshot {
  value: { apps: unknown[]; at?: string | null };
  at: string;
}

export type AccountHealth = { check: unknown; at: string } | { error: string; at: string };

export interface ReaderState extends SchedulerStats {
  autoRead: boolean;
}

type ReadListener = (event: ReadEvent) => void;

/**
 * How a listener takes an `invalidate` event: `rereads` when it starts the read again itself (a
 * view that reads the key); a listener that only follows the key's answers leaves that to the
 * provider, which then forces the read.
 */
export interface ReadListenOptions {
  rereads?: boolean;
}

export interface DataValue extends ReturnType<typeof useToastStore> {
  ready: boolean;
  info: (ShellData['info'] & Record<string, unknown>) | null;
  projects: ProjectRecord[];
  accounts: AccountRecord[];
  studios: StudioRecord[];
  overrides: Overrides;
  settings: UiSettings;
  storeApps: Record<string, unknown>;
  accountHealth: Record<string, AccountHealth>;
  apps: AppRecord[];
  sidecar: (SidecarStatus & Record<string, unknown>) | null;
  sidecarError: string | null;
  portfolio: { apps: unknown[]; at?: string | null } | null;
  live: LiveSnapshot | null;
  portfolioBusy: 'live' | 'offline' | null;
  portfolioError: string | null;
  importBusy: boolean;
  /** Folder id → icon URL (shared by every folder with the same picture); a folder whose icon is not known yet has no entry. */
  icons: Record<string, string>;
  reader: ReaderState;
  muteUntil: number;
  reload: () => Promise<void>;
  refreshPortfolio: (live?: boolean, inReadAll?: boolean) => Promise<boolean>;
  readAll: (force?: boolean) => Promise<boolean>;
  schedule: (target: string, method: string, args?: Record<string, unknown>, priority?: number, force?: boolean) => Promise<SidecarAnswer>;
  invalidate: (target: string, method?: string) => void;
  importApps: (account?: string) => Promise<void>;
  checkAccount: (id: string) => Promise<void>;
  updateOverrides: (change: (o: Overrides) => Overrides) => Promise<void>;
  updateSettings: (settings: UiSettings) => Promise<void>;
  setFocus: (key: string | null) => void;
  onRead: (key: string, listener: ReadListener, options?: ReadListenOptions) => () => void;
  isReading: (key: string) => boolean;
  statusOf: (project: { id: string; path: string }) => StatusEntry | undefined;
  liveOf: (project: { id: string; path: string }) => StatusEntry | undefined;
  statusFor: (app: AppRef) => StatusEntry | undefined;
  liveFor: (app: AppRef) => StatusEntry | undefined;
  iconFor: (app: AppRef) => string | null;
  appByKey: (key: string) => AppRecord | undefined;
  setMute: (minutes: number) => void;
  registry: ReadRegistry;
  scheduler: ReadScheduler;
  attentionItems: typeof attentionItems;
  consoleLink: typeof consoleAddress;
  errorHintKey: typeof storeErrorHint;
  lastData: (key: string) => unknown;
}

const DataContext = createContext<DataValue | null>(null);
// The reader's figures change several times a second while reads run; kept out of the value above so
// that they render the reader's line only, not every screen that reads the data layer.
const ReaderContext = createContext<ReaderState | null>(null);

const READER_REFRESH_MS = 150;
const ICONS_LAND_MS = 100;

function isoNow(clock: Clock): string {
  return new Date(clock.now()).toISOString().replace(/\.\d{3}Z$/, 'Z');
}

// The entries of a portfolio list by their `project`, each with its place in the list; built
// once per list (the lists are replaced, never changed in place), as every screen looks up
// every app and a walk of the list per lookup costs apps x entries.
const entryIndexes = new WeakMap<readonly unknown[], Map<unknown, { entry: StatusEntry; at: number }>>();

function entryIndex(entries: readonly unknown[]): Map<unknown, { entry: StatusEntry; at: number }> {
  let index = entryIndexes.get(entries);
  if (!index) {
    index = new Map();
    entries.forEach((e, at) => {
      if (isObj(e) && !index!.has(e.project)) index!.set(e.project, { entry: e as StatusEntry, at });
    });
    entryIndexes.set(entries, index);
  }
  return index;
}

/** The first entry of the list whose `project` is one of the names (as a walk of the list finds it). */
function entryOf(entries: readonly unknown[] | undefined, name: string, other?: string): StatusEntry | undefined {
  if (!entries || entries.length === 0) return undefined;
  const index = entryIndex(entries);
  const a = index.get(name);
  const b = other === undefined ? undefined : index.get(other);
  if (a && b) return a.at <= b.at ? a.entry : b.entry;
  return (a ?? b)?.entry;
}

/** Whether the app is the one a portfolio entry's `project` names (folder path or id, else target). */
function isAppOfProject(app: AppRecord, project: string): boolean {
  return app.project ? app.project.path === project || app.project.id === project : app.target === project;
}

export function DataProvider({ children, clock = browserClock }: { children?: ReactNode; clock?: Clock }) {
  const toasts = useToastStore();
  const { toast, updateToast } = toasts;
  const [ready, setReady] = useState(false);
  const [info, setInfo] = useState<DataValue['info']>(null);
  const [projects, setProjects] = useState<ProjectRecord[]>([]);
  const [accounts, setAccounts] = useState<AccountRecord[]>([]);
  const [studios, setStudios] = useState<StudioRecord[]>([]);
  const [overrides, setOverrides] = useState<Overrides>(emptyOverrides);
  const [settings, setSettings] = useState<UiSettings>(defaultUiSettings);
  const [storeApps, setStoreApps] = useState<Record<string, unknown>>({});
  const [accountHealth, setAccountHealth] = useState<Record<string, AccountHealth>>({});
  const [sidecar, setSidecar] = useState<DataValue['sidecar']>(null);
  const [sidecarError, setSidecarError] = useState<string | null>(null);
  const [portfolio, setPortfolio] = useState<DataValue['portfolio']>(null);
  const [live, setLive] = useState<LiveSnapshot | null>(null);
  const [portfolioError, setPortfolioError] = useState<string | null>(null);
  const [icons, setIcons] = useState<Record<string, string>>({});
  // One mute for the page, the tray and the card.
  const { muteUntil, setMute } = useMute(clock);
  const [focus, setFocusState] = useState<string | null>(null);

  // The scheduler and registry are made once for the page's life.
  // Per key, each listener with whether it reads the key again on invalidation.
  const listeners = useRef(new Map<string, Map<ReadListener, boolean>>());
  const core = useRef<{ scheduler: ReadScheduler; registry: ReadRegistry } | null>(null);
  if (!core.current) {
    const scheduler = new ReadScheduler({
      clock,
      // Test builds keep the start of every read, for the end-to-end checks of the pace.
      onStart:
        __TEST_HOOKS__ && typeof window !== 'undefined'
          ? (task, at) => {
              const w = window as unknown as { __tidewardenReadStarts?: Array<{ key: string; accounts: readonly string[]; at: number }> };
              (w.__tidewardenReadStarts ??= []).push({ key: task.key, accounts: task.accounts, at });
            }
          : undefined,
    });
    const registry = new ReadRegistry(scheduler, {
      clock,
      onEvent: (key, event) => {
        for (const l of [...(listeners.current.get(key)?.keys() ?? [])]) {
          try {
            l(event);
          } catch {
            // A screen's listener failing is its own business.
          }
        }
      },
    });
    core.current = { scheduler, registry };
  }
  const { scheduler, registry } = core.current;

  // Latest values for the callbacks, which stay the same functions for the page's life.
  const state = useRef({ projects, accounts, overrides, settings, live, portfolio, muteUntil, focus, apps: [] as AppRecord[] });
  const lastSummaries = useRef(new Map<string, FolderSummary>());
  // What each review and health read said last, for the notices after the next one.
  const readNotifier = useRef(new ReadNotifier());
  // The last live portfolio read since the page loaded: release changes are told against it.
  const lastLiveRead = useRef<unknown>(null);

  // Only the busy flags the value carries follow the registry; each is a plain value, so a
  // registry change that leaves them alone renders nothing.
  const subscribeRegistry = useCallback((l: () => void) => registry.subscribeCoalesced(l), [registry]);
  const portfolioBusy = useSyncExternalStore(subscribeRegistry, (): DataValue['portfolioBusy'] =>
    scheduler.has(LIVE_PORTFOLIO_KEY) ? 'live' : scheduler.has(OFFLINE_PORTFOLIO_KEY) ? 'offline' : null,
  );
  const importBusy = useSyncExternalStore(subscribeRegistry, () => registry.state({ tags: ['import'] }).busy);

  // The apps, rebuilt when one of their inputs changes.
  const apps = useMemo(() => {
    // The newest entry of each project: the live snapshot's, else the last portfolio's.
    const byProject = new Map<unknown, unknown>();
    for (const e of [...(portfolio?.apps ?? []), ...(live?.value.apps ?? [])]) if (isObj(e)) byProject.set(e.project, e);
    const summaries: Record<string, FolderSummary | null> = {};
    for (const p of projects) {
      const entry = byProject.get(p.path) ?? byProject.get(p.id);
      const summary = summaryOf(entry);
      if (summary) lastSummaries.current.set(p.path, summary);
      summaries[p.id] = summary ?? lastSummaries.current.get(p.path) ?? null;
    }
    const byAccount: Record<string, StoreAppRecord[]> = {};
    for (const [id, entry] of Object.entries(storeApps)) byAccount[id] = storeAppsOf(entry);
    try {
      return buildApps({ projects, accounts, overrides, summaries, storeApps: byAccount });
    } catch {
      return [];
    }
  }, [projects, accounts, overrides, portfolio, live, storeApps]);

  state.current = { projects, accounts, overrides, settings, live, portfolio, muteUntil, focus, apps };

  const statusOf = useCallback(
    (p: { id: string; path: string }) => entryOf(state.current.portfolio?.apps, p.path, p.id),
    [],
  );
  const liveOf = useCallback(
    (p: { id: string; path: string }) => {
      const own = statusOf(p);
      if (own && isObj(own.release) && own.release.source === 'live') return own;
      return entryOf(state.current.live?.value.apps, p.path, p.id);
    },
    [statusOf],
  );
  const statusFor = useCallback(
    (app: AppRef) =>
      app.project
        ? statusOf(app.project)
        : (entryOf(state.current.portfolio?.apps, app.target) ?? entryOf(state.current.live?.value.apps, app.target)),
    [statusOf],
  );
  const liveFor = useCallback(
    (app: AppRef) => (app.project ? liveOf(app.project) : entryOf(state.current.live?.value.apps, app.target)),
    [liveOf],
  );
  const appByKey = useCallback((key: string) => state.current.apps.find((a) => a.key === key), []);

  // Desktop notifications go through one gate: the kind's setting, quiet hours and the mute.
  const notifyIfAllowed = useMemo(
    () => makeNotifyIfAllowed(() => state.current.settings.notify, () => state.current.muteUntil, undefined, clock.now),
    [clock],
  );

  const credentialFor = useCallback((app: AppRecord | undefined, lane: Lane): string | null => {
    if (lane === 'apple') return `apple:${app?.project?.appleAccount ?? app?.ios?.account ?? 'default'}`;
    if (lane === 'play') return `play:${app?.project?.playAccount ?? app?.android?.account ?? 'default'}`;
    return null;
  }, []);

  const reload = useCallback(async () => {
    const [p, a, w, s] = await Promise.all([
      hostApi.projects(),
      hostApi.accounts(),
      hostApi.workspace(),
      hostApi.storeAppsCached(),
    ]);
    setProjects(normalizeProjects(p));
    setAccounts(normalizeAccounts(a));
    const ws = normalizeWorkspace(w);
    setStudios(ws.studios);
    setOverrides(ws.overrides);
    setSettings(ws.settings);
    const byAccount: Record<string, unknown> = {};
    for (const entry of Array.isArray(s) ? s : []) {
      if (!isObj(entry) || typeof entry.account !== 'string') continue;
      // The host answers {account, entry: {value, at} | null}: an account never read has no entry.
      if (!('entry' in entry)) byAccount[entry.account] = entry;
      else if (isObj(entry.entry)) byAccount[entry.account] = entry.entry;
    }
    if (isObj(s) && !Array.isArray(s)) {
      for (const [k, v] of Object.entries(s)) if (!(k in byAccount)) byAccount[k] = v;
    }
    setStoreApps(byAccount);
  }, []);

  const refreshPortfolio = useCallback(
    async (wantLive = false, inReadAll = false): Promise<boolean> => {
      const job = makeJobId(wantLive ? 'portfolio-live' : 'portfolio');
      const toastId = job;
      const showToast = wantLive && !inReadAll;
      const run = async () => {
        setPortfolioError(null);
        if (showToast) {
          toast({ id: toastId, kind: 'job', title: translate('toast.readingStores'), detail: translate('toast.readingStoresDetail'), progress: null, job });
        }
        const stores = wantLive
          ? state.current.apps.filter((a) => !a.project && !a.ignored).map((a) => a.target)
          : [];
        const answer = await hostApi.portfolio<{ apps?: unknown; at?: string }>(wantLive, job, stores);
        const apps = Array.isArray(answer?.apps) ? (answer.apps as unknown[]) : [];
        let value = { apps, at: typeof answer?.at === 'string' ? answer.at : null };
        const previous = state.current.live;
        if (wantLive && previous) {
          const before = new Map<string, unknown>();
          for (const e of previous.value.apps) if (isObj(e)) before.set(String(e.project), e);
          value = { ...value, apps: apps.map((e) => (isObj(e) && before.has(String(e.project)) ? mergeLivePortfolioEntry(before.get(String(e.project)), e, previous.at) : e)) };
        }
        setPortfolio(value);
        if (wantLive) {
          const before = lastLiveRead.current;
          lastLiveRead.current = value;
          const snapshot = { value, at: value.at ?? isoNow(clock) };
          setLive(snapshot);
          state.current.live = snapshot;
          try {
            notifyReleaseChanges(before, value, notifyIfAllowed,
              (project) => state.current.apps.find((a) => isAppOfProject(a, project))?.key ?? null);
          } catch {
            // Notifications are a courtesy; the read itself succeeded.
          }
          if (showToast) {
            const gaps = apps.filter((e) => isObj(e) && isObj(e.release) && isObj(e.release.storeErrors) && Object.values(e.release.storeErrors).some(Boolean)).length;
            if (gaps) updateToast(toastId, { kind: 'info', title: translate('toast.readDonePartial'), detail: translate('toast.readDonePartialDetail', { count: gaps }), progress: undefined, job: undefined });
            else updateToast(toastId, { kind: 'ok', title: translate('toast.readDone'), detail: translate('toast.readDoneDetail', { count: apps.length }), progress: undefined, job: undefined });
          }
        }
        return true;
      };
      const guarded = async () => {
        try {
          return await run();
        } catch (error) {
          const text = errorText(error);
          setPortfolioError(text);
          if (showToast) {
            if (/cancel/i.test(text)) updateToast(toastId, { kind: 'info', title: translate('toast.cancelled'), detail: undefined, progress: undefined, job: undefined });
            else updateToast(toastId, { kind: 'bad', title: translate('toast.readFailed'), detail: text, progress: undefined, job: undefined });
          }
          throw error;
        }
      };
      const credentials = state.current.accounts.map((a) => (a.kind === 'play' ? `play:${a.id}` : `apple:${a.id}`));
      try {
        await registry.read(
          wantLive
            ? { key: LIVE_PORTFOLIO_KEY, tags: ['all', 'portfolio'], lanes: ['apple', 'play'], accounts: credentials, priority: inReadAll ? 1 : 0, run: guarded, cancel: () => void hostApi.cancel(job).catch(() => {}) }
            : { key: OFFLINE_PORTFOLIO_KEY, tags: ['portfolio-check'], lanes: ['local'], accounts: [], priority: 0, run: guarded, cancel: () => void hostApi.cancel(job).catch(() => {}) },
          { force: true },
        );
        return true;
      } catch {
        return false;
      }
    },
    [registry, toast, updateToast, notifyIfAllowed, clock],
  );

  const schedule = useCallback(
    (target: string, method: string, args: Record<string, unknown> = {}, priority = 0, force = false): Promise<SidecarAnswer> => {
      const key = readKey(target, method, args);
      const app = state.current.apps.find((a) => a.target === target);
      const sides = app ? storeSides(app, app.project ? statusOf(app.project) : undefined) : { ios: false, android: false };
      const lanes = lanesFor(method, sides);
      const credentials = lanes.map((l) => credentialFor(app, l)).filter((c): c is string => !!c);
      const job = makeJobId(method);
      const watch = method === 'reviews.list' || method === 'health';
      const run = async () => {
        // The saved copy stands in for a read this page has not made yet.
        let cached: unknown;
        if (watch && !readNotifier.current.has(key)) {
          try {
            const saved = await hostApi.cached<{ value?: { data?: unknown } } | null>(method, target, args);
            cached = isObj(saved) && isObj(saved.value) ? saved.value.data : undefined;
          } catch {
            cached = undefined;
          }
        }
        const answer = await hostApi.call<SidecarAnswer>(method, target, { args }, job);
        if (watch && isUsableRead(method, answer)) {
          const read = state.current.apps.find((a) => a.target === target);
          try {
            readNotifier.current.afterRead(key, method, (answer as SidecarAnswer).data, cached, notifyIfAllowed,
              read?.name ?? '', read?.key ?? null);
          } catch {
            // Notifications are a courtesy; the read itself succeeded.
          }
        }
        return answer;
      };
      return registry.read<SidecarAnswer>(
        { key, lanes, accounts: credentials, priority, tags: ['all', `app:${target}`], run, cancel: () => void hostApi.cancel(job).catch(() => {}) },
        { force },
      );
    },
    [registry, statusOf, credentialFor, notifyIfAllowed],
  );

  const readAllBusy = useRef<Promise<boolean> | null>(null);

  const readAll = useCallback(
    async (force = false): Promise<boolean> => {
      if (!force && !state.current.settings.refresh.autoRead) return true;
      const current = state.current;
      const apps = current.apps
        .filter((a) => !a.ignored && !a.project?.missing)
        .map((a, i) => ({ a, i }))
        .sort((x, y) => (x.a.key === current.focus ? -1 : y.a.key === current.focus ? 1 : x.i - y.i))
        .map((x) => x.a);
      const reads = apps.flatMap((app) => {
        const sides = storeSides(app, app.project ? statusOf(app.project) : undefined);
        return appReads({ folder: !!app.project, ...sides }).map((r) => ({ app, ...r, key: readKey(app.target, r.method, r.args) }));
      });
      try {
        return await registry.group<boolean>({
          key: READ_ALL_KEY,
          tags: ['all'],
          covers: [LIVE_PORTFOLIO_KEY, ...reads.map((r) => r.key)],
          run: async (handle) => {
            handle.release(LIVE_PORTFOLIO_KEY);
            const liveStale = !state.current.live || isStale('portfolio.status', state.current.live.at, clock.now());
            const portfolioRead = force || liveStale ? refreshPortfolio(true, true) : Promise.resolve(true);
            const needed = await Promise.all(
              reads.map(async (r) => {
                if (force) return true;
                if (scheduler.has(r.key)) return true;
                try {
                  const saved = await hostApi.cached<{ at?: string } | null>(r.method, r.app.target, r.args);
                  return !isObj(saved) || isStale(r.method, saved.at, clock.now());
                } catch {
                  return true;
                }
              }),
            );
            const scheduled: Promise<unknown>[] = [];
            reads.forEach((r, i) => {
              handle.release(r.key);
              if (!needed[i]) return;
              const priority = r.app.key === state.current.focus ? 0 : 2;
              scheduled.push(schedule(r.app.target, r.method, r.args, priority, force).catch(() => undefined));
            });
            const [result] = await Promise.all([portfolioRead, Promise.all(scheduled)]);
            return result;
          },
        });
      } catch {
        return false;
      }
    },
    [registry, scheduler, statusOf, refreshPortfolio, schedule, clock],
  );

  const invalidate = useCallback(
    (target: string, method?: string) => {
      const inv = method ? invalidationFor(method) : { methods: null, portfolio: true };
      const matches = (key: string) => key.startsWith(`${target}${US}`) && (inv.methods === null || inv.methods.includes(methodOfKey(key)));
      registry.invalidate(matches);
      if (inv.portfolio) registry.invalidate((k) => k === LIVE_PORTFOLIO_KEY || k === OFFLINE_PORTFOLIO_KEY);
      // Keys some listener reads again itself; every other matching read is forced below, also
      // when its only listeners merely follow it (the portfolio's health figures).
      const rereading = new Set<string>();
      for (const [key, set] of [...listeners.current]) {
        if (!matches(key) || set.size === 0) continue;
        for (const [l, rereads] of [...set]) {
          if (rereads) rereading.add(key);
          try {
            l({ kind: 'invalidate' });
          } catch {
            // A screen's listener failing is its own business.
          }
        }
      }
      const app = state.current.apps.find((a) => a.target === target);
      if (app) {
        const sides = storeSides(app, app.project ? statusOf(app.project) : undefined);
        for (const r of appReads({ folder: !!app.project, ...sides })) {
          const key = readKey(target, r.method, r.args);
          if (matches(key) && !rereading.has(key)) schedule(target, r.method, r.args, 1, true).catch(() => {});
        }
      }
      // What changed on the stores also changes the portfolio: read it again, quietly.
      if (inv.portfolio) refreshPortfolio(!!state.current.live, true).catch(() => {});
    },
    [registry, statusOf, schedule, refreshPortfolio],
  );

  const importApps = useCallback(
    async (accountId?: string) => {
      const current = state.current;
      const chosen = accountId
        ? current.accounts.filter((a) => a.id === accountId)
        : current.accounts.filter((a) => !current.overrides.ignored.includes(`account:${a.id}`));
      if (!chosen.length) return;
      const job = makeJobId('import');
      const readOne = (account: AccountRecord) =>
        registry.read(
          {
            key: storeAppsKey(account.id),
            tags: ['import', `account:${account.id}`],
            lanes: [account.kind === 'play' ? 'play' : 'apple'],
            accounts: [account.kind === 'play' ? `play:${account.id}` : `apple:${account.id}`],
            priority: 0,
            run: async () => {
              const answer = await hostApi.refreshStoreApps(account.id, job);
              setStoreApps((m) => ({ ...m, [account.id]: answer }));
              return answer;
            },
            cancel: () => void hostApi.cancel(job).catch(() => {}),
          },
          { force: true },
        );
      if (chosen.length === 1 && registry.active(storeAppsKey(chosen[0].id))) {
        await readOne(chosen[0]).catch(() => {});
        return;
      }
      toast({ id: job, kind: 'job', title: translate('toast.importing'), detail: translate('toast.importingDetail'), progress: { done: 0, total: chosen.length }, job });
      let done = 0;
      let apps = 0;
      let cancelled = false;
      const failures: string[] = [];
      const all = () =>
        Promise.all(
          chosen.map(async (account) => {
            try {
              const answer = await readOne(account);
              apps += storeAppsOf(answer).length;
            } catch (error) {
              const text = errorTextOf(error);
              if (/cancel/i.test(text)) cancelled = true;
              else failures.push(`${account.label}: ${text}`);
            } finally {
              done += 1;
              updateToast(job, { progress: { done, total: chosen.length } });
            }
          }),
        );
      if (accountId) await all();
      else await registry.group({ key: IMPORT_KEY, tags: ['import'], covers: [], run: all }).catch(() => {});
      const end = { progress: undefined, job: undefined };
      if (cancelled) updateToast(job, { kind: 'info', title: translate('toast.cancelled'), detail: undefined, ...end });
      else if (failures.length) {
        updateToast(job, {
          kind: failures.length < chosen.length ? 'info' : 'bad',
          title: translate('toast.importPartial', { count: failures.length }),
          detail: failures[0],
          ...end,
        });
      } else {
        updateToast(job, { kind: 'ok', title: translate('toast.importDone', { count: apps }), detail: translate('toast.importDoneDetail', { count: chosen.length }), ...end });
      }
    },
    [registry, toast, updateToast],
  );

  const checkAccount = useCallback(
    async (id: string) => {
      const account = state.current.accounts.find((a) => a.id === id);
      const lane: Lane = account?.kind === 'play' ? 'play' : 'apple';
      const job = makeJobId('account-check');
      await registry
        .read(
          {
            key: accountCheckKey(id),
            tags: ['check', `account:${id}`],
            lanes: [lane],
            accounts: [`${lane}:${id}`],
            priority: 0,
            run: async () => {
              try {
                const answer = await hostApi.checkAccount(id, job);
                setAccountHealth((m) => ({ ...m, [id]: { check: answer, at: isoNow(clock) } }));
              } catch (error) {
                setAccountHealth((m) => ({ ...m, [id]: { error: errorText(error), at: isoNow(clock) } }));
              }
              return null;
            },
            cancel: () => void hostApi.cancel(job).catch(() => {}),
          },
          { force: true },
        )
        .catch(() => {});
    },
    [registry, clock],
  );

  const updateOverrides = useCallback(
    async (change: (o: Overrides) => Overrides) => {
      const before = state.current.overrides;
      const next = change(before);
      setOverrides(next);
      state.current.overrides = next;
      try {
        setOverrides(normalizeOverrides(await hostApi.setOverrides(next)));
      } catch (error) {
        setOverrides(before);
        toast({ kind: 'bad', title: translate('toast.saveFailed'), detail: errorText(error) });
      }
    },
    [toast],
  );

  const updateSettings = useCallback(
    async (next: UiSettings) => {
      const before = state.current.settings;
      setSettings(next);
      try {
        setSettings(normalizeSettings(await hostApi.setSettings(next)));
      } catch (error) {
        setSettings(before);
        toast({ kind: 'bad', title: translate('toast.saveFailed'), detail: errorText(error) });
      }
    },
    [toast],
  );

  const onRead = useCallback((key: string, listener: ReadListener, options?: ReadListenOptions) => {
    let set = listeners.current.get(key);
    if (!set) {
      set = new Map();
      listeners.current.set(key, set);
    }
    set.set(listener, !!options?.rereads);
    return () => {
      const s = listeners.current.get(key);
      s?.delete(listener);
      if (s && s.size === 0) listeners.current.delete(key);
    };
  }, []);

  // Start: once, also when the page's tree is mounted twice in a row.
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    hostApi.appInfo<Record<string, unknown>>().then(
      (answer) => {
        const value = isObj(answer) ? answer : null;
        setInfo(value as DataValue['info']);
        const home = typeof value?.home === 'string' ? value.home : null;
        const version = typeof value?.version === 'string' ? value.version : '';
        setPathContext(home, version);
        setCrashContext(home, version);
      },
      () => {},
    );
    // The saved live portfolio comes before ready, so that the first read of everything knows
    // how old it is.
    const savedLive = hostApi.cached<{ value?: unknown; at?: string } | null>('portfolio.status', '*', { live: true }).then(
      (saved) => {
        if (!isObj(saved) || !isObj(saved.value) || state.current.live) return;
        const value = saved.value as { apps?: unknown; at?: string };
        const snapshot = { value: { apps: Array.isArray(value.apps) ? value.apps : [], at: value.at ?? null }, at: typeof saved.at === 'string' ? saved.at : (value.at ?? '') };
        state.current.live = snapshot;
        setLive(snapshot);
      },
      () => {},
    );
    Promise.allSettled([reload(), savedLive]).finally(() => {
      setReady(true);
      // Starting the tool can take a while; the lists come first.
      hostApi.sidecarStatus<Record<string, unknown>>().then(
        (answer) => setSidecar(isObj(answer) ? (answer as DataValue['sidecar']) : null),
        (error) => setSidecarError(errorText(error)),
      );
    });

  }, [reload]);

  // The offline portfolio whenever the number of folders changes.
  const folderCount = projects.length;
  useEffect(() => {
    if (folderCount > 0) refreshPortfolio(false).catch(() => {});
  }, [folderCount, refreshPortfolio]);

  // The first read of everything, decided once.
  const firstRead = useRef(false);
  useEffect(() => {
    if (!ready || firstRead.current || apps.length === 0) return;
    firstRead.current = true;
    if (settings.refresh.autoRead) readAll(false).catch(() => {});
  }, [ready, apps.length, settings.refresh.autoRead, readAll]);

  // The setting of parallel reads reaches the scheduler at once.
  useEffect(() => {
    const n = Math.min(8, Math.max(1, settings.refresh.parallel));
    scheduler.setLimits({ apple: n, play: n });
  }, [settings.refresh.parallel, scheduler]);

  // Icons of the app folders: the saved copy at once, then a fresh read.
  const iconsAsked = useRef(new Set<string>());
  // The answers come one by one; they land together, a few times a second at most, since each
  // new icon map renders every screen that reads the data layer.
  const iconsPending = useRef<{ icons: Record<string, string>; timer: unknown } | null>(null);
  const landIcon = useCallback(
    (id: string, url: string) => {
      const pending = (iconsPending.current ??= { icons: {}, timer: null });
      pending.icons[id] = url;
      if (pending.timer !== null) return;
      pending.timer = clock.setTimer(() => {
        const { icons: arrived } = pending;
        iconsPending.current = null;
        setIcons((m) => (Object.keys(arrived).every((k) => m[k] === arrived[k]) ? m : { ...m, ...arrived }));
      }, ICONS_LAND_MS);
    },
    [clock],
  );
  useEffect(
    () => () => {
      if (iconsPending.current?.timer != null) clock.clearTimer(iconsPending.current.timer);
      iconsPending.current = null;
    },
    [clock],
  );
  // One decoded picture per distinct icon, shared by every app that shows it.
  const sharedIcons = useRef<SharedPictures | null>(null);
  useEffect(() => {
    const shared = (sharedIcons.current ??= new SharedPictures());
    for (const p of projects) {
      if (p.missing || iconsAsked.current.has(p.id)) continue;
      iconsAsked.current.add(p.id);
      // The saved answer and the fresh one are shared in turn; the later one lands last.
      let asked = 0;
      const take = (value: unknown) => {
        const url = isObj(value) && isObj(value.data) && typeof value.data.dataUrl === 'string' ? value.data.dataUrl : null;
        if (!url) return;
        const turn = ++asked;
        void shared.share(url).then((icon) => {
          if (turn === asked) landIcon(p.id, icon);
        });
      };
      hostApi
        .cached<{ value?: unknown } | null>('project.icon', p.id, {})
        .then((saved) => take(isObj(saved) ? saved.value : null), () => {})
        .finally(() => {
          hostApi.call('project.icon', p.id, { args: {} }, makeJobId('project.icon')).then(take, () => {});
        });
    }
  }, [projects, landIcon]);

  // Background reading: again when the page comes back after a while, and on a timer.
  const autoRead = settings.refresh.autoRead;
  const everyMinutes = settings.refresh.everyMinutes;
  const runBackground = useCallback(() => {
    if (readAllBusy.current) return readAllBusy.current;
    const run = readAll(false).finally(() => {
      readAllBusy.current = null;
    });
    readAllBusy.current = run;
    return run;
  }, [readAll]);
  useEffect(() => {
    if (!autoRead || typeof document === 'undefined') return;
    let hiddenAt = 0;
    const onVisibility = () => {
      if (document.visibilityState === 'hidden') hiddenAt = clock.now();
      else if (hiddenAt && clock.now() - hiddenAt > 60000) runBackground().catch(() => {});
    };
    document.addEventListener('visibilitychange', onVisibility);
    return () => document.removeEventListener('visibilitychange', onVisibility);
  }, [autoRead, runBackground, clock]);
  useEffect(() => {
    if (!autoRead || everyMinutes <= 0) return;
    let failures = 0;
    let timer: unknown = null;
    let stopped = false;
    const next = () => {
      timer = clock.setTimer(async () => {
        const ok = await runBackground().catch(() => false);
        failures = ok ? 0 : failures + 1;
        if (!stopped) next();
      }, backgroundDelay(everyMinutes, failures, clock.random()));
    };
    next();
    return () => {
      stopped = true;
      if (timer !== null) clock.clearTimer(timer);
    };
  }, [autoRead, everyMinutes, runBackground, clock]);

  // The tray and the card: what they ask for, the tray's summary and the card's snapshot.
  const readEverything = useCallback(() => readAll(true), [readAll]);
  useTrayActions(readEverything, muteUntil, setMute, clock.now);

  const trayApps = useMemo<TrayApp[]>(
    () =>
      apps
        .filter((a) => !a.ignored)
        .map((a) => ({ key: a.key, name: a.name, status: ((liveFor(a) ?? statusFor(a)) as StatusRecord | undefined) ?? null })),
    // The status lookups read the portfolio and the live snapshot.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [apps, portfolio, live, liveFor, statusFor],
  );
  useTrayPublisher(ready, trayApps, muteUntil, undefined, clock.now);

  const cardApps = useMemo<PublisherApp[]>(() => {
    const developerOf = (id: string | null | undefined) => accounts.find((x) => x.id === id)?.developerId ?? null;
    return apps
      .filter((a) => !a.ignored)
      .map((a) => ({
        key: a.key,
        name: a.name,
        status: ((liveFor(a) ?? statusFor(a)) as StatusRecord | undefined) ?? null,
        iosAppId: a.ios?.app.id ?? null,
        hasIos: !!a.ios,
        hasAndroid: !!a.android,
        playDeveloperId: developerOf(a.android?.account ?? a.project?.playAccount),
      }));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [apps, accounts, portfolio, live, liveFor, statusFor]);
  const everythingBusy = useSyncExternalStore(subscribeRegistry, () => registry.state({ tags: ['all'] }).busy);
  // The card reads the saved answers ({value, at} from the cache; the answer is the value).
  const cachedRead = useCallback(
    (method: string, target: string, params: Record<string, unknown>) =>
      hostApi.cached<{ value?: unknown } | null>(method, target, params).then((saved) => (isObj(saved) ? saved.value : null)),
    [],
  );
  const build = useMemo(
    () => (info ? { version: typeof info.version === 'string' ? info.version : '', channel: settings.channel } : null),
    [info, settings.channel],
  );
  useCardPublisher({
    ready,
    apps: cardApps,
    at: live?.at ?? portfolio?.at ?? null,
    busy: everythingBusy,
    muted: muteUntil > clock.now(),
    build,
    cached: cachedRead,
  });

  // The reader's figures, at most once per READER_REFRESH_MS during a batch of reads.
  const [reader, setReader] = useState<SchedulerStats>(() => scheduler.stats());
  useEffect(() => {
    let timer: unknown = null;
    let last = 0;
    const refresh = () => {
      last = clock.now();
      timer = null;
      setReader(scheduler.stats());
    };
    const unsub = scheduler.subscribe(() => {
      if (timer !== null) return;
      const wait = Math.max(0, READER_REFRESH_MS - (clock.now() - last));
      timer = clock.setTimer(refresh, wait);
    });
    return () => {
      unsub();
      if (timer !== null) clock.clearTimer(timer);
    };
  }, [scheduler, clock]);


  const readerFigures = useMemo(() => ({ ...reader, autoRead: settings.refresh.autoRead }), [reader, settings.refresh.autoRead]);
  const readerNow = useRef(readerFigures);
  readerNow.current = readerFigures;

  const iconFor = useCallback((app: AppRef) => (app.project ? (icons[app.project.id] ?? null) : null) ?? app.storeIcon ?? null, [icons]);

  const value = useMemo<DataValue>(
    () => ({
      ...toasts,
      ready,
      info,
      projects,
      accounts,
      studios,
      overrides,
      settings,
      storeApps,
      accountHealth,
      apps,
      sidecar,
      sidecarError,
      portfolio,
      live,
      portfolioBusy,
      portfolioError,
      importBusy,
      icons,
      // Always the latest figures; a change of them alone makes no new value (ReaderContext).
      get reader() {
        return readerNow.current;
      },
      muteUntil,
      reload,
      refreshPortfolio,
      readAll,
      schedule,
      invalidate,
      importApps,
      checkAccount,
      updateOverrides,
      updateSettings,
      setFocus: setFocusState,
      onRead,
      isReading: (key: string) => registry.active(key),
      statusOf,
      liveOf,
      statusFor,
      liveFor,
      iconFor,
      appByKey,
      setMute,
      registry,
      scheduler,
      attentionItems,
      consoleLink: consoleAddress,
      errorHintKey: storeErrorHint,
      lastData: (key: string) => readNotifier.current.last(key),
    }),
    // The callbacks are stable for the page's life.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [toasts, ready, info, projects, accounts, studios, overrides, settings, storeApps, accountHealth, apps, sidecar, sidecarError, portfolio, live, portfolioBusy, portfolioError, importBusy, icons, muteUntil],
  );

  if (__TEST_HOOKS__ && typeof window !== 'undefined') {
    (window as unknown as { __tidewardenData?: DataValue }).__tidewardenData = value;
  }

  return (
    <DataContext.Provider value={value}>
      <ReaderContext.Provider value={readerFigures}>
        <ExportRegistry>{children}</ExportRegistry>
      </ReaderContext.Provider>
    </DataContext.Provider>
  );
}

export function useData(): DataValue {
  const value = useContext(DataContext);
  if (!value) throw new Error('useData outside DataProvider');
  return value;
}

/** The reader's figures, rendering again when they change (the data value's `reader` does not). */
export function useReaderFigures(): ReaderState {
  const figures = useContext(ReaderContext);
  const data = useData();
  return figures ?? data.reader;
}

/** The data layer's value when inside the provider, else null (for hooks with their own message). */
export function useOptionalData(): DataValue | null {
  return useContext(DataContext);
}
