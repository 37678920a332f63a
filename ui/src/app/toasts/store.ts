// The toast list: short results and the live state of long jobs. The pure list operations are
// here beside the hook that owns the list, its dismissal timers and the progress events.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import {
  hostApi,
  makeJobId,
  onSidecarProgress,
  onToolDownload,
  unsubscribe,
  type SidecarProgress,
  type ToolDownload,
} from '../../lib/host-api';
import { translate } from '../../lib/i18n';

export type ToastKind = 'job' | 'ok' | 'bad' | 'info';

export interface ToastProgress {
  done: number;
  total: number;
}

export interface Toast {
  id: string;
  kind: ToastKind;
  title: string;
  detail?: string;
  progress?: ToastProgress | null;
  lines?: string[];
  job?: string;
}

export type ToastInput = Omit<Toast, 'id'> & { id?: string };
/** Members given with the value `undefined` are removed from the toast. */
export type ToastPatch = Partial<Omit<Toast, 'id'>>;

export const MAX_TOASTS = 4;
export const MAX_LOG_LINES = 40;
/** How long a finished toast stays; a job toast stays until it is updated or closed. */
export const TOAST_LIFETIME: Readonly<Record<ToastKind, number | null>> = {
  job: null,
  ok: 4_500,
  info: 4_500,
  bad: 9_000,
};

/** The list with `toast` as its newest entry (replacing one of the same id), at most 4 long. */
export function addToastTo(list: readonly Toast[], toast: Toast): Toast[] {
  return [...list.filter((t) => t.id !== toast.id), toast].slice(-MAX_TOASTS);
}

/** The toast with the patch merged over it; a member given as undefined is removed. */
export function mergeToast(toast: Toast, patch: ToastPatch): Toast {
  const next: Record<string, unknown> = { ...toast };
  for (const [name, value] of Object.entries(patch)) {
    if (name === 'id') continue;
    if (value === undefined) delete next[name];
    else next[name] = value;
  }
  return next as unknown as Toast;
}

export function patchToastIn(list: readonly Toast[], id: string, patch: ToastPatch): Toast[] {
  if (!list.some((t) => t.id === id)) return list as Toast[];
  return list.map((t) => (t.id === id ? mergeToast(t, patch) : t));
}

const MB = 1_048_576;
const megabytes = /(\d+(?:\.\d+)?)\s*\/\s*(\d+(?:\.\d+)?)\s*MB\b/;
const percent = /\((\d{1,3})%\)/;
const counted = /\b(?:part|item|image|shot|frame)s?\s+(\d+)\s*\/\s*(\d+)|\[(\d+)\s*\/\s*(\d+)\]/i;

/** The progress a log line shows, first pattern that fits: megabytes, a percentage, a count. */
export function progressInLine(line: string): ToastProgress | null {
  const mb = megabytes.exec(line);
  if (mb) {
    const done = Number(mb[1]);
    const total = Number(mb[2]);
    if (total > 0 && done <= total) return { done: Math.round(done * MB), total: Math.round(total * MB) };
  }
  const pc = percent.exec(line);
  if (pc) {
    const value = Number(pc[1]);
    if (value <= 100) return { done: value, total: 100 };
  }
  const n = counted.exec(line);
  if (n) {
    const done = Number(n[1] ?? n[3]);
    const total = Number(n[2] ?? n[4]);
    if (total > 0 && done <= total) return { done, total };
  }
  return null;
}

const logPrefix = /^\S+ \[[^\]]*\] /;

/** The last non-empty line of a log text, without a leading time and bracketed level. */
export function cleanLogLine(text: string): string {
  const lines = text.split(/\r?\n/).filter((l) => l.trim() !== '');
  const last = lines.length > 0 ? lines[lines.length - 1] : '';
  return last.replace(logPrefix, '');
}

/** The list after one `sidecar-progress` event: only toasts of that event's job change. */
export function applySidecarProgress(list: readonly Toast[], event: SidecarProgress): Toast[] {
  if (typeof event !== 'object' || event === null) return list as Toast[];
  const job = event.job;
  if (typeof job !== 'string' || job === '') return list as Toast[];
  const total = event.total;
  const n = event.n;
  const line = event.line;
  let change: ((t: Toast) => Toast) | null = null;
  if (typeof total === 'number' && Number.isFinite(total) && total !== 0) {
    const progress = { done: typeof n === 'number' && Number.isFinite(n) ? n : 0, total };
    change = (t) => ({ ...t, progress });
  } else if (typeof line === 'string') {
    const clean = cleanLogLine(line);
    const shown = progressInLine(line);
    change = (t) => {
      const next: Toast = { ...t, lines: [...(t.lines ?? []), clean || line].slice(-MAX_LOG_LINES) };
      if (clean) next.detail = clean;
      if (shown) next.progress = shown;
      return next;
    };
  }
  if (!change || !list.some((t) => t.job === job)) return list as Toast[];
  const apply = change;
  return list.map((t) => (t.job === job ? apply(t) : t));
}

const finalStages = ['done', 'error', 'cancelled'];

/** The list after one `tool-download` event. */
export function applyToolDownload(list: readonly Toast[], event: ToolDownload): Toast[] {
  if (typeof event !== 'object' || event === null) return list as Toast[];
  const { job, stage } = event;
  if (typeof job !== 'string' || typeof stage !== 'string' || finalStages.includes(stage)) return list as Toast[];
  if (!list.some((t) => t.job === job)) return list as Toast[];
  const total = typeof event.total === 'number' && Number.isFinite(event.total) ? event.total : 0;
  const received = typeof event.received === 'number' && Number.isFinite(event.received) ? event.received : 0;
  const detail = translate(`dl.${stage}`);
  const progress = total !== 0 ? { done: received, total } : null;
  return list.map((t) => (t.job === job ? { ...t, detail, progress } : t));
}

export interface ToastStore {
  toasts: Toast[];
  toast: (toast: ToastInput) => string;
  updateToast: (id: string, patch: ToastPatch) => void;
  dismiss: (id: string) => void;
  cancelJob: (job: string) => void;
}

/**
 * The toast list with its operations. While mounted it follows the progress events of the
 * jobs that have toasts. Meant to be held once, by the data provider.
 */
export function useToastStore(): ToastStore {
  const [toasts, setToasts] = useState<Toast[]>([]);
  const timers = useRef(new Map<string, ReturnType<typeof setTimeout>>());

  const dismiss = useCallback((id: string) => {
    const timer = timers.current.get(id);
    if (timer !== undefined) clearTimeout(timer);
    timers.current.delete(id);
    setToasts((list) => (list.some((t) => t.id === id) ? list.filter((t) => t.id !== id) : list));
  }, []);

  const arm = useCallback(
    (id: string, kind: ToastKind) => {
      const lifetime = TOAST_LIFETIME[kind];
      if (lifetime === null || lifetime === undefined) return;
      const old = timers.current.get(id);
      if (old !== undefined) clearTimeout(old);
      timers.current.set(
        id,
        setTimeout(() => dismiss(id), lifetime),
      );
    },
    [dismiss],
  );

  const toast = useCallback(
    (input: ToastInput) => {
      const id = input.id ?? makeJobId('toast');
      setToasts((list) => addToastTo(list, { ...input, id }));
      arm(id, input.kind);
      return id;
    },
    [arm],
  );

  const updateToast = useCallback(
    (id: string, patch: ToastPatch) => {
      setToasts((list) => patchToastIn(list, id, patch));
      if (patch.kind !== undefined) arm(id, patch.kind);
    },
    [arm],
  );

  const cancelJob = useCallback((job: string) => {
    try {
      hostApi.cancel(job).catch(() => {});
    } catch {
      // No host: nothing to stop.
    }
  }, []);

  useEffect(() => {
    const progress = onSidecarProgress((event) => setToasts((list) => applySidecarProgress(list, event)));
    const download = onToolDownload((event) => setToasts((list) => applyToolDownload(list, event)));
    // Without a host the subscriptions fail at once; that is not an error of the page.
    progress.catch(() => {});
    download.catch(() => {});
    const pending = timers.current;
    return () => {
      unsubscribe(progress);
      unsubscribe(download);
      for (const timer of pending.values()) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  return useMemo(
    () => ({ toasts, toast, updateToast, dismiss, cancelJob }),
    [toasts, toast, updateToast, dismiss, cancelJob],
  );
}
