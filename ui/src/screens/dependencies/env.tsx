// What the Dependencies screen and the welcome guide's tools step need of the page's data
// layer: toasts, job cancelling, the data store's copy of the tools list and a forced read of
// it. The app's data provider supplies these through `DepsEnvContext`; without one the screen
// reads straight from the host (through `sidecar_status`) and shows no toasts.
import { createContext, useContext } from 'react';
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

let running: Promise<{ report: ToolsReport; info: ToolInfo[] }> | null = null;

/** The host-only form: the tools answer as `sidecar_status` carries it. */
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
    running ??= Promise.all([
      hostApi.sidecarStatus<{ tools?: unknown }>(),
      hostApi.toolsInfo<ToolInfo[]>(),
    ])
      .then(([status, info]) => {
        if (status?.tools === null || status?.tools === undefined) throw new Error('system.tools did not answer');
        return { report: asReport(status.tools), info: Array.isArray(info) ? info : [] };
      })
      .finally(() => {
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
}

/** The screen's environment from the shell's data; the read itself stays the host's. */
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
  };
}
