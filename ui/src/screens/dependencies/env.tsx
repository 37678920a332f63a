// What the Dependencies screen and the welcome guide's tools step need of the page's data
// layer: toasts, job cancelling, the data store's copy of the tools list and a forced read of
// it. The app's data provider supplies these through `DepsEnvContext`, and the screen's read
// goes through the data layer's read registry; without one the screen asks the host itself and
// shows no toasts.
import { createContext, useContext } from 'react';
import type { ReadRegistry } from '../../data/registry';
import { SYSTEM_TOOLS_KEY } from '../../data/rules';
import { hostApi } from '../../lib/host-api';
import type { ToolInfo, ToolsReport } from './model';

export type DepsToastKind = 'job' | 'ok' | 'bad' | 'info';

export interface DepsToast {
  id?: string;
  kind: DepsToastKind;
  title: string;
  detail?: string;
  progress?: null;
  job?: string;
}

/** Members given as `undefined` are removed from the toast. */
export type DepsToastPatch = Partial<Omit<DepsToast, 'id'>>;

export interface DepsEnv {
  toast: (toast: DepsToast) => void;
  updateToast: (id: string, patch: DepsToastPatch) => void;
  cancelJob: (job: string) => void;
  /** Reloads the data store (the welcome step's refresh after a download). */
  reload: () => Promise<unknown>;
  /** The user's home folder, for shortening paths. */
  home: string | null;
  /** The data store's copy of the "system.tools" answer. */
  sidecarTools: ToolsReport | null;
  /** Both calls of the screen's read together, forced (a running one is joined). */
  readTools: () => Promise<{ report: ToolsReport; info: ToolInfo[] }>;
}

function asReport(value: unknown): ToolsReport {
  const v = (typeof value === 'object' && value !== null ? value : {}) as Partial<ToolsReport>;
  return { tools: Array.isArray(v.tools) ? v.tools : [], androidSdk: v.androidSdk ?? undefined };
}

type ToolsRead = { report: ToolsReport; info: ToolInfo[] };

/** Both calls of the screen's read: the tool's "system.tools" and the host's `tools_info`. */
async function readBoth(): Promise<ToolsRead> {
  const [answer, info] = await Promise.all([hostApi.call<unknown>('system.tools'), hostApi.toolsInfo<ToolInfo[]>()]);
  if (typeof answer !== 'object' || answer === null || !Array.isArray((answer as { tools?: unknown }).tools)) {
    throw new Error('system.tools did not answer');
  }
  return { report: asReport(answer), info: Array.isArray(info) ? info : [] };
}

let running: Promise<ToolsRead> | null = null;

/** The host-only form: a read of its own, joined while one runs. */
export const hostDepsEnv: DepsEnv = {
  toast: () => {},
  updateToast: () => {},
  cancelJob: (job) => {
    hostApi.cancel(job).catch(() => {});
  },
  reload: () => Promise.resolve(),
  home: null,
  sidecarTools: null,
  readTools: () => {
    running ??= readBoth().finally(() => {
      running = null;
    });
    return running;
  },
};

export const DepsEnvContext = createContext<DepsEnv>(hostDepsEnv);

export const useDepsEnv = (): DepsEnv => useContext(DepsEnvContext);

/** What the app shell's data (`useData`) offers that the screen uses; read structurally. */
export interface ShellDataLike {
  toast: (toast: DepsToast) => unknown;
  updateToast: (id: string, patch: DepsToastPatch) => void;
  cancelJob: (job: string) => void;
  reload: () => Promise<unknown>;
  info: { home?: string | null } | null;
  sidecar: { tools?: unknown } | null;
  registry: Pick<ReadRegistry, 'read'>;
}

/** The screen's environment from the shell's data; its read is the registry's, forced and local. */
export function depsEnvFromShell(data: ShellDataLike): DepsEnv {
  const tools = data.sidecar?.tools;
  return {
    ...hostDepsEnv,
    toast: (toast) => {
      data.toast(toast);
    },
    updateToast: data.updateToast,
    cancelJob: data.cancelJob,
    reload: data.reload,
    home: data.info?.home ?? null,
    sidecarTools: tools === null || tools === undefined ? null : asReport(tools),
    readTools: () =>
      data.registry.read({ key: SYSTEM_TOOLS_KEY, lanes: ['local'], accounts: [], priority: 0, run: readBoth }, { force: true }),
  };
}
