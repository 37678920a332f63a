// How screens read and change store data: `useRead` shows the saved copy at once and reads
// again when it is too old, `useWrite` runs a change through its dry run, the preview and the
// host's confirmed write, `useReadState` and `useSavedRead` follow a key, `RefreshAllButton`
// reads everything again.
import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { requestDryRunPreview } from '../app/dialogs/DryRunPreview';
import { Icon } from '../ds/icons';
import { errorText, hostApi, makeJobId } from '../lib/host-api';
import { translate } from '../lib/i18n';
import { isObj } from './normalize';
import { useData, useOptionalData } from './provider';
import type { ReadState, Target } from './registry';
import { answerErrorText, isStale, isUsableRead, readKey, shortError, type SidecarAnswer } from './rules';
import { storeErrorHint } from './store-errors';

export function useReadState(target: Target): ReadState {
  const data = useOptionalData();
  if (!data) throw new Error('useReadState outside DataProvider');
  const registry = data.registry;
  const targetText = typeof target === 'string' ? target : JSON.stringify(target);
  const cache = useRef<{ version: number; text: string; state: ReadState } | null>(null);
  const subscribe = useCallback((listener: () => void) => registry.subscribeCoalesced(listener), [registry]);
  return useSyncExternalStore(
    subscribe,
    () => {
      const v = registry.version();
      if (cache.current && cache.current.version === v && cache.current.text === targetText) return cache.current.state;
      const next = registry.state(target);
      const prev = cache.current?.state;
      const same =
        prev &&
        prev.busy === next.busy &&
        prev.inFlight === next.inFlight &&
        prev.justNow === next.justNow &&
        prev.lastAt === next.lastAt &&
        prev.error === next.error &&
        prev.pausedUntil === next.pausedUntil &&
        cache.current?.text === targetText;
      const state = same ? prev : next;
      cache.current = { version: v, text: targetText, state };
      return state;
    },
  );
}

/**
 * Whether a read of the target is in flight, and nothing else: a screen that shows only this
 * renders again when it flips, not on every start and end of a batch of reads (the whole state
 * counts reads in flight and changes with each).
 */
export function useReadBusy(target: Target): boolean {
  const data = useOptionalData();
  if (!data) throw new Error('useReadBusy outside DataProvider');
  const registry = data.registry;
  const subscribe = useCallback((listener: () => void) => registry.subscribeCoalesced(listener), [registry]);
  return useSyncExternalStore(subscribe, () => registry.state(target).busy);
}

export interface ReadView {
  data: unknown;
  at: string | null;
  fromCache: boolean;
  loading: boolean;
  stale: boolean;
  error: string | null;
  command: string | null;
  justNow: boolean;
  pausedUntil: number | null;
  refresh: (force?: boolean) => void;
}

interface ViewState {
  data: unknown;
  at: string | null;
  fromCache: boolean;
  loading: boolean;
  stale: boolean;
  error: string | null;
  command: string | null;
}

const empty: ViewState = { data: null, at: null, fromCache: false, loading: false, stale: false, error: null, command: null };

const commandOf = (answer: unknown): string | null =>
  isObj(answer) && typeof answer.command === 'string' ? answer.command : null;

export function useRead(
  target: string | null | undefined,
  method: string,
  opts: { args?: Record<string, unknown>; skip?: boolean; network?: boolean } = {},
): ReadView {
  const data = useData();
  const argsText = JSON.stringify(opts.args ?? {});
  const skip = !!opts.skip || !target;
  const key = target ? readKey(target, method, JSON.parse(argsText)) : '';
  const [view, setView] = useState<ViewState>(empty);
  const rs = useReadState(key);
  const live = useRef({ key, data });
  live.current = { key, data };
  const autoRead = data.settings.refresh.autoRead;
  const ready = data.ready;
  const network = !!opts.network;

  const take = useCallback(
    (answer: unknown, forKey: string) => {
      if (live.current.key !== forKey) return;
      if (isUsableRead(method, answer)) {
        const a = answer as SidecarAnswer;
        setView((v) =>
          v.data === a.data && !v.loading && !v.stale
            ? v
            : { data: a.data, at: new Date().toISOString(), fromCache: false, loading: false, stale: false, error: null, command: commandOf(a) },
        );
      } else {
        setView((v) => ({ ...v, loading: false, error: shortError(answerErrorText(answer)), command: commandOf(answer) ?? v.command }));
      }
    },
    [method],
  );

  const refresh = useCallback(
    (force = false) => {
      if (skip || !target) return;
      const forKey = key;
      setView((v) => ({ ...v, loading: false }));
      live.current.data
        .schedule(target, method, JSON.parse(argsText), 0, force)
        .then((answer) => take(answer, forKey))
        .catch(() => {});
    },
    [skip, target, method, argsText, key, take],
  );

  useEffect(() => {
    if (skip || !target) {
      setView(empty);
      return;
    }
    let gone = false;
    setView({ ...empty, loading: true });
    // Settings decide whether a network read may start: wait until they are loaded.
    if (!ready) return;
    const allowed = !network || autoRead;
    const args = JSON.parse(argsText);
    const decide = (saved: unknown) => {
      if (gone) return;
      let stale = true;
      let has = false;
      if (isObj(saved) && isObj(saved.value) && saved.value.data !== undefined && saved.value.data !== null) {
        has = true;
        const at = typeof saved.at === 'string' ? saved.at : null;
        stale = isStale(method, at);
        setView({ data: saved.value.data, at, fromCache: true, loading: true, stale, error: null, command: commandOf(saved.value) });
      }
      const busy = live.current.data.isReading(key);
      if (!busy && allowed && (!network || !has || stale)) refresh(false);
      else setView((v) => ({ ...v, loading: false }));
    };
    hostApi.cached(method, target, args).then(decide, () => decide(null));
    return () => {
      gone = true;
    };
    // refresh is bound to the same key; the effect runs when the key or skip changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [skip, target, method, argsText, network, autoRead, ready]);

  useEffect(() => {
    if (skip || !key) return;
    return data.onRead(key, (event) => {
      if (event.kind === 'invalidate') {
        setView((v) => ({ ...v, stale: true }));
        refresh(true);
      } else if (event.kind === 'error') {
        if (!/cancel/i.test(event.error)) setView((v) => ({ ...v, loading: false, error: shortError(event.error) }));
      } else if (event.kind === 'done') {
        take(event.result, key);
      }
    }, { rereads: true });
  }, [skip, key, data, refresh, take]);

  return {
    ...view,
    loading: !skip && (view.loading || rs.busy),
    justNow: rs.justNow,
    pausedUntil: rs.pausedUntil,
    refresh,
  };
}

export function useSavedRead(target: string | null | undefined, method: string, args: Record<string, unknown> = {}): unknown {
  const onRead = useData().onRead;
  const argsText = JSON.stringify(args);
  const key = target ? readKey(target, method, JSON.parse(argsText)) : '';
  const busy = useReadState(key).busy;
  // Kept with its key, so a value never shows for another key. A provider change alone must not
  // drop it: the saved copy may not be written yet when a read's own answer has come in.
  const [value, setValue] = useState<{ key: string; data: unknown; live: boolean } | null>(null);
  useEffect(() => {
    if (!target) return;
    return onRead(key, (event) => {
      if (event.kind === 'done' && isUsableRead(method, event.result)) {
        setValue({ key, data: (event.result as SidecarAnswer).data, live: true });
      }
    });
  }, [target, method, key, onRead]);
  // The saved copy, looked up again each time a read of the key ends.
  useEffect(() => {
    if (!target || busy) return;
    let gone = false;
    hostApi.cached(method, target, JSON.parse(argsText)).then(
      (saved) => {
        if (gone || !isObj(saved) || !isUsableRead(method, saved.value)) return;
        const data = (saved.value as SidecarAnswer).data;
        setValue((v) => (v && v.key === key && v.live ? v : { key, data, live: false }));
      },
      () => {},
    );
    return () => {
      gone = true;
    };
  }, [target, method, argsText, key, busy]);
  return value && value.key === key ? value.data : null;
}

export interface WriteRequest {
  method: string;
  args?: Record<string, unknown>;
  title: string;
  done?: string;
  preview?: boolean;
  /** Called after a change the store took or holds for the owner's decision. */
  after?: (outcome: WriteOutcome) => void;
}

export interface WriteOutcome {
  confirmed?: boolean;
  stage?: string;
  dryRun?: SidecarAnswer;
  result?: SidecarAnswer;
}

export interface WriteRunner {
  busy: string | null;
  run: (request: WriteRequest) => Promise<WriteOutcome | null>;
  isBusy: (method: string, args?: Record<string, unknown>) => boolean;
}

/** The last output line without its time and tag prefix. */
export function lastOutputLine(answer: unknown): string {
  const output = isObj(answer) && typeof answer.output === 'string' ? answer.output : '';
  const lines = output.split(/\r?\n/).filter((l) => l.trim() !== '');
  const last = lines.length ? lines[lines.length - 1].trim() : '';
  return last.replace(/^\d{2}:\d{2}:\d{2} \[[^\]]*\] /, '').replace(/^\S+ \[[^\]]*\] /, '');
}

function withHint(text: string): string {
  const key = storeErrorHint(text);
  return key ? `${text} · ${translate(key)}` : text;
}

/** Exit code 3 means the store waits for the owner, whatever `ok` says. */
export function isWaiting(result: unknown): boolean {
  return isObj(result) && result.exitCode === 3;
}

/** A write the store took: done, ok, and not waiting for the owner. */
export function isApplied(outcome: WriteOutcome | null | undefined): boolean {
  return !!outcome && outcome.stage === 'done' && isObj(outcome.result) && outcome.result.ok === true && !isWaiting(outcome.result);
}

export function useWrite(project: string | null | undefined): WriteRunner {
  const data = useData();
  const [busy, setBusy] = useState<string | null>(null);
  const dataRef = useRef(data);
  dataRef.current = data;

  const run = useCallback(
    async (request: WriteRequest): Promise<WriteOutcome | null> => {
      if (!project) return null;
      const { toast, updateToast, invalidate } = dataRef.current;
      const args = request.args ?? {};
      setBusy(`${request.method}:${JSON.stringify(args)}`);
      const job = makeJobId(request.method);
      const end = { progress: undefined, job: undefined };
      toast({ id: job, kind: 'job', title: request.title, detail: translate('write.dryRunning'), progress: null, job });
      try {
        if (request.preview !== false) {
          const dry = await hostApi.call<SidecarAnswer>(request.method, project, { args }, job);
          if (!isObj(dry) || dry.ok !== true) {
            updateToast(job, { kind: 'bad', title: translate('write.dryFailed'), detail: withHint(answerErrorText(dry)), ...end });
            return null;
          }
          const go = await requestDryRunPreview(request.title, dry as { command?: unknown; output?: unknown });
          if (!go) {
            updateToast(job, { kind: 'info', title: translate('write.notApplied'), detail: translate('write.notAppliedDetail'), ...end });
            return null;
          }
        }
        const outcome = await hostApi.writeWithConfirm<WriteOutcome>(request.method, project, args, job);
        const o: WriteOutcome = isObj(outcome) ? outcome : {};
        if (o.stage === 'dry-run') {
          updateToast(job, { kind: 'bad', title: translate('write.dryFailed'), detail: withHint(answerErrorText(o.dryRun)), ...end });
        } else if (o.stage === 'dialog') {
          updateToast(job, { kind: 'info', title: translate('write.notApplied'), detail: translate('write.notAppliedDetail'), ...end });
        } else if (isWaiting(o.result)) {
          updateToast(job, { kind: 'info', title: translate('write.declined'), detail: lastOutputLine(o.result) || undefined, ...end });
          request.after?.(o);
        } else if (isObj(o.result) && o.result.ok === true) {
          updateToast(job, { kind: 'ok', title: request.done ?? request.title, detail: lastOutputLine(o.result) || undefined, ...end });
          invalidate(project, request.method);
          request.after?.(o);
        } else {
          updateToast(job, { kind: 'bad', title: translate('write.failed'), detail: withHint(answerErrorText(o.result)), ...end });
        }
        return o;
      } catch (error) {
        const text = errorText(error);
        if (/cancel/i.test(text)) updateToast(job, { kind: 'info', title: translate('toast.cancelled'), detail: undefined, ...end });
        else updateToast(job, { kind: 'bad', title: translate('write.failed'), detail: withHint(text), ...end });
        return null;
      } finally {
        setBusy(null);
      }
    },
    [project],
  );

  const isBusy = useCallback(
    (method: string, args: Record<string, unknown> = {}) => busy === `${method}:${JSON.stringify(args)}`,
    [busy],
  );
  return { busy, run, isBusy };
}

export function RefreshAllButton({ className = 'btn btn-sm' }: { className?: string }) {
  const data = useData();
  const busy = useReadBusy({ tags: ['all'] });
  const title = busy ? translate('read.busyShared') : translate('action.refreshAllHint');
  return (
    <button
      type="button"
      className={className}
      disabled={busy}
      aria-busy={busy}
      title={title}
      onClick={() => {
        data.readAll(true).catch(() => {});
      }}
    >
      <Icon name="refresh" className={busy ? 'spin' : undefined} />
      {translate('action.refreshAll')}
    </button>
  );
}

/** The shell's name for the write flow. */
export const useStoreWrite = useWrite;
