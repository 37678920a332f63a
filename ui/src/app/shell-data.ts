// What the shell reads of the data layer: the records and members it uses, written as the
// shell sees them (the data layer's value may hold more).
import type { ConsoleIds, ConsoleLinkKind } from '../data/notices';
import type { Overrides } from './overrides';
import type { ToastStore } from './toasts/store';

export type { Overrides };

export interface ProjectRecord {
  id: string;
  name: string;
  path: string;
  playAccount?: string | null;
  appleAccount?: string | null;
  missing?: boolean;
}

export interface AccountRecord {
  id: string;
  label: string;
  kind: 'play' | 'apple' | string;
  studio?: string | null;
  developerId?: string | null;
}

export interface StudioRecord {
  id: string;
  name: string;
  color?: string | null;
  logo?: string | null;
}

export interface StoreAppRef {
  key: string;
  account: string;
  app: { id?: string | null; bundleId?: string | null; icon?: string | null; packageName?: string | null };
}

export interface AppRecord {
  key: string;
  target: string;
  name: string;
  project: ProjectRecord | null;
  ios: StoreAppRef | null;
  android: StoreAppRef | null;
  studio?: string | null;
  ignored: boolean;
  ignoredStores?: ('ios' | 'android')[];
  ignoreKeys?: string[];
  sideKeys?: { ios?: string | null; android?: string | null };
  storeIcon?: string | null;
}

export interface ReleaseRecord {
  store: 'ios' | 'android' | string;
  version?: string | null;
  phase: string;
  fraction?: number | null;
  publicPage?: string | null;
}

/** A saved or live portfolio status of one app, as far as the shell reads it. */
export interface AppStatus {
  summary?: {
    profile?: unknown;
    games?: unknown;
    playRelease?: { category?: unknown } | null;
  } | null;
  release?: { source?: string | null; all?: ReleaseRecord[] | null } | null;
  app?: {
    name?: string | null;
    platforms?: { android?: { developerId?: string | null; appId?: string | null } | null } | null;
  } | null;
}

export interface AttentionItem {
  app?: string;
  projectId?: string;
  tone: 'bad' | 'warn';
  text?: string;
  tab?: string | null;
}

export interface ToolRecord {
  id: string;
  name: string;
  version?: string | null;
  usedFor?: string | null;
  found: boolean;
  source?: string | null;
  install?: { kind?: string | null; url?: string | null } | null;
}

export interface SidecarStatus {
  running?: boolean;
  version?: string | null;
  tools?: { tools?: ToolRecord[] | null } | null;
}

export interface ReaderFigures {
  queued: number;
  running: number;
  done: number;
  total: number;
  failed?: number;
  quota?: Record<string, { remaining: number; limit: number; at?: unknown }>;
  paused?: Record<string, number>;
  autoRead?: boolean;
}

export interface LiveRead {
  value: { apps: unknown[]; at?: string | null };
  at: string;
}

export interface ShellData extends ToastStore {
  apps: AppRecord[];
  appByKey: (key: string) => AppRecord | undefined;
  statusFor: (app: AppRecord) => AppStatus | undefined;
  liveFor: (app: AppRecord) => AppStatus | null | undefined;
  statusOf: (project: ProjectRecord) => AppStatus | undefined;
  iconFor: (app: AppRecord) => string | null | undefined;
  projects: ProjectRecord[];
  accounts: AccountRecord[];
  studios: StudioRecord[];
  overrides: Overrides;
  settings: Record<string, unknown> | null;
  icons: Record<string, string>;
  info: { debug?: boolean; version?: string; home?: string | null } | null;
  ready: boolean;
  reload: () => Promise<unknown>;
  readAll: (force: boolean) => Promise<boolean>;
  refreshPortfolio: (live: boolean) => Promise<boolean>;
  portfolioBusy: 'live' | 'offline' | null;
  live: LiveRead | null;
  importApps: (account?: string) => Promise<unknown>;
  invalidate: (target: string, method?: string) => Promise<unknown> | void;
  setFocus: (key: string | null) => void;
  reader: ReaderFigures;
  sidecar: SidecarStatus | null;
  sidecarError: string | null;
  attentionItems: (
    key: string,
    name: string,
    saved: AppStatus | undefined,
    live: AppStatus | null | undefined,
    health?: unknown,
  ) => AttentionItem[];
  consoleLink: (kind: ConsoleLinkKind, ids: ConsoleIds) => string;
  updateOverrides: (change: (overrides: Overrides) => Overrides) => Promise<unknown>;
}
