// The Export menu of the top bar: screens register what they can save as a file; the menu lists
// the items of the screens on display and saves the chosen one through the host.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { Icon, isIconName } from '../../ds/icons';
import { cx } from '../../ds/tone';
import { errorText, hostApi } from '../../lib/host-api';
import { translate } from '../../lib/i18n';
import type { ToastInput } from '../../app/toasts/store';
import { useData } from '../provider';

export interface ExportItem {
  id: string;
  label: string;
  icon?: string;
  kind: 'csv' | 'md' | 'json' | 'txt';
  file: string;
  personal?: boolean;
  disabled?: false | string;
  build: () => string | Promise<string>;
}

type Entries = Array<{ screen: string; items: ExportItem[] }>;
type Setter = (screen: string, items: ExportItem[] | null) => void;

const ItemsContext = createContext<Entries | null>(null);
const SetContext = createContext<Setter | null>(null);

export function ExportRegistry({ children }: { children?: ReactNode }) {
  const [entries, setEntries] = useState<Entries>([]);
  const set = useCallback<Setter>((screen, list) => {
    setEntries((all) => {
      const at = all.findIndex((e) => e.screen === screen);
      if (!list) return at < 0 ? all : all.filter((e) => e.screen !== screen);
      if (at < 0) return [...all, { screen, items: list }];
      return all.map((e) => (e.screen === screen ? { screen, items: list } : e));
    });
  }, []);
  return (
    <SetContext.Provider value={set}>
      <ItemsContext.Provider value={entries}>{children}</ItemsContext.Provider>
    </SetContext.Provider>
  );
}

const identity = (items: readonly ExportItem[]) => items.map((i) => `${i.id}\u0000${i.label}\u0000${i.disabled || ''}\u0000${i.file}`).join('\u0001');

/**
 * Registers a screen's export items while it is shown. The list is renewed only when an item's
 * id, label, disabled reason or file changes; `build` always runs the screen's latest version.
 */
export function registerExports(screen: string, items: readonly ExportItem[]): void {
  const set = useContext(SetContext);
  const latest = useRef(items);
  latest.current = items;
  const key = identity(items);
  useEffect(() => {
    if (!set) return;
    set(
      screen,
      latest.current.map((item) => ({
        ...item,
        build: () => (latest.current.find((i) => i.id === item.id) ?? item).build(),
      })),
    );
    // The key stands for the items' identity; `set` is stable.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [screen, key]);
  useEffect(() => () => set?.(screen, null), [set, screen]);
}

/** The hook form of `registerExports`, for screens that prefer the hook name. */
export const useRegisterExports = registerExports;

export function useExportItems(): ExportItem[] {
  const entries = useContext(ItemsContext);
  return useMemo(() => (entries ? entries.flatMap((e) => e.items) : []), [entries]);
}

/**
 * Saves one export item through the host, with its toasts: a disabled item only tells its label
 * and reason. The Export menu and the command palette both run items through this.
 */
export async function runExport(item: ExportItem, toast: (toast: ToastInput) => unknown): Promise<void> {
  if (item.disabled) {
    toast({ kind: 'info', title: item.label, detail: item.disabled });
    return;
  }
  try {
    const text = await item.build();
    const path = await hostApi.exportSave<string | null>(item.file, item.kind, text, !!item.personal);
    if (typeof path === 'string' && path) toast({ kind: 'ok', title: translate('export.saved'), detail: path });
  } catch (error) {
    toast({ kind: 'bad', title: translate('export.failed'), detail: errorText(error) });
  }
}

export function useRunExport(): (item: ExportItem) => Promise<void> {
  const { toast } = useData();
  return useCallback((item: ExportItem) => runExport(item, toast), [toast]);
}

export function ExportMenu() {
  const items = useExportItems();
  return items.length ? <ExportMenuButton items={items} /> : null;
}

function ExportMenuButton({ items }: { items: ExportItem[] }) {
  const run = useRunExport();
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    menu.current?.querySelector<HTMLButtonElement>('[role="menuitem"]')?.focus();
    const onDown = (e: MouseEvent) => {
      if (!menu.current?.contains(e.target as Node) && !button.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [open]);

  const onKey = (e: React.KeyboardEvent) => {
    const entries = [...(menu.current?.querySelectorAll<HTMLButtonElement>('[role="menuitem"]') ?? [])];
    const at = entries.indexOf(document.activeElement as HTMLButtonElement);
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      const step = e.key === 'ArrowDown' ? 1 : -1;
      entries[(at + step + entries.length) % entries.length]?.focus();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      setOpen(false);
      button.current?.focus();
    }
  };

  return (
    <div className="export-menu">
      <button
        ref={button}
        type="button"
        className="btn btn-sm"
        title={translate('export.hint')}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <Icon name="share" />
        {translate('export.button')}
        <Icon name="chevronDown" />
      </button>
      {open ? (
        <div ref={menu} className="menu" role="menu" aria-label={translate('export.button')} onKeyDown={onKey}>
          {items.map((item) => (
            <button
              key={item.id}
              type="button"
              role="menuitem"
              className={cx('menu-item', item.disabled && 'is-disabled')}
              aria-disabled={item.disabled ? true : undefined}
              onClick={() => {
                setOpen(false);
                void run(item);
              }}
            >
              <Icon name={isIconName(item.icon) ? item.icon : 'download'} />
              <span className="grow">
                <span>{item.label}</span>
                <span className="menu-sub">
                  {item.disabled ? item.disabled : `.${item.kind}${item.personal ? ` · ${translate('export.personal')}` : ''}`}
                </span>
              </span>
              {item.personal ? <Icon name="lock" /> : null}
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}

const stages = ['build', 'testing', 'review', 'live', 'rollout'] as const;

/** The step (0 to 4), tone and rollout share of a release. */
export function releaseStep(release: { phase?: unknown; fraction?: unknown } | null | undefined): { at: number; tone: string; share: number | null } {
  const fraction = typeof release?.fraction === 'number' ? release.fraction : null;
  switch (release?.phase) {
    case undefined:
    case null:
      return { at: -1, tone: 'neutral', share: null };
    case 'draft':
      return { at: 0, tone: 'neutral', share: null };
    case 'testing':
      return { at: 1, tone: 'info', share: null };
    case 'review':
    case 'sent':
      return { at: 2, tone: 'warn', share: null };
    case 'approved':
      return { at: 2, tone: 'ok', share: null };
    case 'rejected':
      return { at: 2, tone: 'bad', share: null };
    case 'released':
      return { at: 3, tone: 'info', share: null };
    case 'live':
      return { at: 4, tone: 'ok', share: 1 };
    case 'rollout':
      return { at: 4, tone: 'accent', share: fraction };
    case 'halted':
      return { at: 4, tone: 'bad', share: fraction };
    default:
      return { at: 0, tone: 'neutral', share: null };
  }
}

export function ReleasePips({ store, release }: { store: string; release?: { phase?: unknown; fraction?: unknown } | null }) {
  const step = releaseStep(release);
  const storeName = store === 'ios' || store === 'apple' ? 'App Store' : 'Google Play';
  return (
    <span className="pips" role="img" aria-label={translate('pips.label', { store: storeName, step: step.at >= 0 ? stages[step.at] : '–' })}>
      {stages.map((s, i) => (
        <span
          key={s}
          className={cx('pip', i < step.at && 'lit', i === step.at && (step.tone === 'neutral' || step.tone === 'accent' ? 'lit' : `tone-${step.tone}`))}
        />
      ))}
      {step.share !== null && step.share < 1 ? <span className="pip-share">{Math.round(step.share * 100)}%</span> : null}
    </span>
  );
}
