// A small data provider that stands in until the full data layer arrives: it reads the
// program's information, the workspace record and the command-line tool's status, holds the
// toast list, and lists no folders, accounts or apps. Store reads do nothing and answer false.
// Every shell file takes `DataProvider`, `useData` and `useReadState` from this one module.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { setCrashContext } from '../lib/crash';
import { errorText, hostApi } from '../lib/host-api';
import { translate } from '../lib/i18n';
import { emptyOverrides, overridesFrom, type Overrides } from './overrides';
import type { ShellData, SidecarStatus, StudioRecord } from './shell-data';
import { useToastStore } from './toasts/store';

const DataContext = createContext<ShellData | null>(null);

const no = () => Promise.resolve(false);
const idleReader = { queued: 0, running: 0, done: 0, total: 0, failed: 0, quota: {}, paused: {} };

/** Runs `work` once the first frame has been painted, so that start-up reads never delay it. */
export function afterFirstFrame(work: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let cancelled = false;
  const frame = typeof requestAnimationFrame === 'function' ? requestAnimationFrame : (f: () => void) => setTimeout(f, 0);
  frame(() => {
    if (!cancelled) timer = setTimeout(work, 0);
  });
  return () => {
    cancelled = true;
    if (timer !== undefined) clearTimeout(timer);
  };
}

export function DataProvider({ children }: { children?: ReactNode }) {
  const store = useToastStore();
  const [info, setInfo] = useState<ShellData['info']>(null);
  const [studios, setStudios] = useState<StudioRecord[]>([]);
  const [overrides, setOverrides] = useState<Overrides>(emptyOverrides);
  const [settings, setSettings] = useState<Record<string, unknown> | null>(null);
  const [sidecar, setSidecar] = useState<SidecarStatus | null>(null);
  const [sidecarError, setSidecarError] = useState<string | null>(null);
  const [ready, setReady] = useState(false);
  const overridesRef = useRef(overrides);
  overridesRef.current = overrides;
  const toast = store.toast;

  const reload = useCallback(async () => {
    const record = await hostApi.workspace<Record<string, unknown>>();
    const value = typeof record === 'object' && record !== null ? record : {};
    setStudios(Array.isArray(value.studios) ? (value.studios as StudioRecord[]) : []);
    setOverrides(overridesFrom(value.overrides));
    setSettings(typeof value.settings === 'object' && value.settings !== null ? (value.settings as Record<string, unknown>) : null);
  }, []);

  useEffect(
    () =>
      afterFirstFrame(() => {
        hostApi.appInfo<ShellData['info'] & { home?: string; version?: string }>().then(
          (answer) => {
            setInfo(answer ?? null);
            if (answer) setCrashContext(answer.home ?? null, answer.version ?? '');
          },
          () => {},
        );
        reload()
          .catch(() => {})
          .finally(() => setReady(true));
        hostApi.sidecarStatus<SidecarStatus>().then(
          (answer) => setSidecar(answer ?? null),
          (error) => setSidecarError(errorText(error)),
        );
      }),
    [reload],
  );

  const updateOverrides = useCallback(
    async (change: (overrides: Overrides) => Overrides) => {
      const before = overridesRef.current;
      const next = change(before);
      setOverrides(next);
      try {
        setOverrides(overridesFrom(await hostApi.setOverrides(next)));
      } catch (error) {
        setOverrides(before);
        toast({ kind: 'bad', title: translate('toast.saveFailed'), detail: errorText(error) });
      }
    },
    [toast],
  );

  const value = useMemo<ShellData>(
    () => ({
      ...store,
      apps: [],
      appByKey: () => undefined,
      statusFor: () => undefined,
      liveFor: () => null,
      statusOf: () => undefined,
      iconFor: () => null,
      projects: [],
      accounts: [],
      studios,
      overrides,
      settings,
      icons: {},
      info,
      ready,
      reload,
      readAll: no,
      refreshPortfolio: no,
      portfolioBusy: null,
      live: null,
      importApps: no,
      invalidate: no,
      setFocus: () => {},
      reader: { ...idleReader, autoRead: settings?.autoRead !== false },
      sidecar,
      sidecarError,
      attentionItems: () => [],
      consoleLink: () => '',
      updateOverrides,
    }),
    [store, studios, overrides, settings, info, ready, reload, sidecar, sidecarError, updateOverrides],
  );
  return <DataContext.Provider value={value}>{children}</DataContext.Provider>;
}

export function useData(): ShellData {
  const value = useContext(DataContext);
  if (!value) throw new Error('useData outside DataProvider');
  return value;
}

/** Whether reads of the given tags are queued or running; nothing runs here. */
export function useReadState(_filter: { tags: string[] }): { busy: boolean } {
  return { busy: false };
}
