// The status card: everything it shows comes from the snapshot the main window pushed, and
// everything it does goes through `card_action`.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import {
  AppWindow,
  ArrowSquareOut,
  ArrowsClockwise,
  Bell,
  BellSlash,
  DotsThree,
  Power,
  Pulse,
  Star,
  WarningOctagon,
} from '@phosphor-icons/react';
import type { CardHealth, CardLink, CardRejection, CardRelease, CardReview, CardSnapshot } from '../data/card-snapshot';
import { cardText, readAgo, type CardKey, type CardLanguage } from './texts';

export interface CardBridge {
  get: () => Promise<unknown>;
  onSnapshot: (handler: (snapshot: unknown) => void) => () => void;
  onShown: (handler: () => void) => () => void;
  action: (name: string, arg?: string | null) => Promise<void>;
}

type Tone = 'bad' | 'warn' | 'ok' | 'info' | 'accent' | 'neutral';

/** First letters of the first two words, upper case; "?" when there are none. */
export function cardInitials(name: string): string {
  const words = name.split(/\s+/u).filter((w) => w !== '');
  if (words.length === 0) return '?';
  return words
    .slice(0, 2)
    .map((w) => [...w][0])
    .join('')
    .toUpperCase();
}

/** The route text of a row: members in the order screen, appId, tab. */
export function cardRoute(appKey: string, tab: 'releases' | 'health' | 'reviews'): string {
  return JSON.stringify({ screen: 'app', appId: appKey, tab });
}

function isSnapshot(value: unknown): value is CardSnapshot {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function list<T>(value: unknown): T[] {
  return Array.isArray(value) ? (value as T[]) : [];
}

export function CardPage({ lang, bridge, now: clock = Date.now }: { lang: CardLanguage; bridge: CardBridge; now?: () => number }) {
  const t = useCallback((key: CardKey, values?: Record<string, unknown>) => cardText(lang, key, values), [lang]);
  const [snapshot, setSnapshot] = useState<CardSnapshot | null>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  const [now, setNow] = useState(clock);
  const [showings, setShowings] = useState(0);
  const root = useRef<HTMLDivElement>(null);
  const lastHeight = useRef(0);

  useEffect(() => {
    let live = true;
    bridge.get().then(
      (value) => {
        if (live && isSnapshot(value)) setSnapshot(value);
      },
      () => {},
    );
    const stopSnapshot = bridge.onSnapshot((value) => {
      if (isSnapshot(value)) setSnapshot(value);
    });
    const stopShown = bridge.onShown(() => {
      setNow(clock());
      setMenuOpen(false);
      setShowings((n) => n + 1);
    });
    bridge.action('ready');
    const timer = setInterval(() => setNow(clock()), 30_000);
    return () => {
      live = false;
      stopSnapshot();
      stopShown();
      clearInterval(timer);
    };
  }, [bridge, clock]);

  // The host sizes the window to the content.
  useLayoutEffect(() => {
    const el = root.current;
    if (!el) return undefined;
    const report = () => {
      const height = Math.ceil(el.getBoundingClientRect().height);
      if (height > 0 && height !== lastHeight.current) {
        lastHeight.current = height;
        bridge.action('size', String(height));
      }
    };
    report();
    if (typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(report);
    observer.observe(el);
    return () => observer.disconnect();
  }, [bridge]);

  const hasSnapshot = snapshot !== null;
  useEffect(() => {
    const el = root.current;
    if (!el) return;
    const first = el.querySelector<HTMLButtonElement>('button:not(:disabled)');
    (first ?? el).focus({ preventScroll: true });
  }, [showings, hasSnapshot]);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      if (menuOpen) setMenuOpen(false);
      else bridge.action('hide');
      return;
    }
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    const el = root.current;
    if (!el) return;
    event.preventDefault();
    const buttons = [...el.querySelectorAll<HTMLButtonElement>('button:not(:disabled)')];
    if (buttons.length === 0) return;
    const index = buttons.indexOf(document.activeElement as HTMLButtonElement);
    const step = event.key === 'ArrowDown' ? 1 : -1;
    buttons[(index + step + buttons.length) % buttons.length].focus();
  };

  const send = (name: string, arg?: string) => {
    bridge.action(name, arg ?? null);
  };
  const links = new Map(list<CardLink>(snapshot?.links).map((l) => [l.key, l]));
  const store = (s: string) => (s === 'ios' ? t('appStore') : t('playStore'));
  const consoleButton = (key: string, which: 'ios' | 'android') => {
    const link = links.get(key);
    const url = which === 'ios' ? link?.asc : link?.play;
    if (!url) return null;
    const label = which === 'ios' ? t('asc') : t('play');
    return (
      <button
        type="button"
        className="btn btn-ghost btn-sm btn-icon tc-console"
        aria-label={label}
        title={label}
        onClick={(e) => {
          e.stopPropagation();
          send('external', url);
        }}
      >
        <ArrowSquareOut aria-hidden="true" />
      </button>
    );
  };

  const busy = snapshot?.busy === true;
  const muted = snapshot?.muted === true;
  const at = snapshot?.at ?? null;
  const rejections = list<CardRejection>(snapshot?.rejections);
  const releases = list<CardRelease>(snapshot?.releases);
  const health = list<CardHealth>(snapshot?.health);
  const low = list<CardReview>(snapshot?.reviews?.low);
  const recent = typeof snapshot?.reviews?.recent === 'number' ? snapshot.reviews.recent : 0;
  const empty = rejections.length + releases.length + health.length + low.length === 0;

  const row = (props: {
    id: string;
    app: string;
    name: string;
    hue: number;
    tone: Tone;
    tab: 'releases' | 'health' | 'reviews';
    line: ReactNode;
    sub?: string | null;
    bar?: number | null;
    console?: ReactNode;
    lead?: ReactNode;
  }) => (
    <div className="tc-row" data-tone={props.tone} key={props.id}>
      <button
        type="button"
        className="tc-open"
        aria-label={t('openApp', { name: props.name })}
        onClick={() => send('route', cardRoute(props.app, props.tab))}
      >
        {props.lead ?? (
          <span className="tc-ic" data-hue={Math.round(props.hue) % 360}>
            {cardInitials(props.name)}
          </span>
        )}
        <span className="tc-text">
          <span className="tc-name">{props.name}</span>
          <span className={`tc-line tone-${props.tone}`}>
            <span className="tc-clip">{props.line}</span>
          </span>
          {props.sub ? <span className="tc-subline">{props.sub}</span> : null}
          {props.bar !== undefined && props.bar !== null ? (
            <span className="tc-bar">
              <span data-pct={props.bar} />
            </span>
          ) : null}
        </span>
      </button>
      {props.console}
    </div>
  );

  const section = (key: string, title: string, tone: Tone | null, rows: ReactNode, aside?: string) => (
    <section className="tc-sec" data-section={key} key={key}>
      <h3 className={`tc-sec-h${tone ? ` tone-${tone}` : ''}`}>
        <span>{title}</span>
        {aside ? <span className="tc-aside">{aside}</span> : null}
      </h3>
      {rows}
    </section>
  );

  const releaseLine = (r: CardRelease) => {
    let phase: string;
    if (r.phase === 'rollout') {
      phase = typeof r.fraction === 'number' && r.fraction < 1 ? t('rolloutPct', { pct: Math.round(r.fraction * 100) }) : t('rollout');
    } else {
      phase = t(r.phase);
    }
    return `${phase} · ${store(r.store)}${r.version ? ` ${r.version}` : ''}`;
  };
  const releaseTone: Record<CardRelease['phase'], Tone> = { halted: 'bad', approved: 'ok', review: 'info', rollout: 'accent' };

  return (
    <div className="tc" ref={root} tabIndex={-1} onKeyDown={onKeyDown} data-empty={empty ? '1' : '0'}>
      <header className="tc-head">
        <div className="tc-headings">
          <div className="tc-title">{t('title')}</div>
          <div className="tc-sub">
            {muted ? (
              <span className="ds-pill tone-warn tc-muted">
                <BellSlash aria-hidden="true" />
                {t('muted')}
              </span>
            ) : null}
            <span>{t('lastRead', { ago: readAgo(lang, at, now) })}</span>
          </div>
        </div>
        <button
          type="button"
          className="btn btn-primary btn-sm tc-refresh"
          disabled={busy}
          aria-busy={busy}
          onClick={() => send('refresh')}
        >
          <ArrowsClockwise aria-hidden="true" className={busy ? 'spin' : undefined} />
          {busy ? t('refreshing') : t('refresh')}
        </button>
        <button
          type="button"
          className="btn btn-ghost btn-sm btn-icon tc-more"
          aria-label={t('more')}
          title={t('more')}
          aria-expanded={menuOpen}
          onClick={() => setMenuOpen((o) => !o)}
        >
          <DotsThree aria-hidden="true" weight="bold" />
        </button>
        {menuOpen ? (
          <div className="ds-menu in tc-menu" role="menu">
            <button type="button" className="ds-menu-item" role="menuitem" onClick={() => send('open')}>
              <span className="ds-menu-ic">
                <AppWindow aria-hidden="true" />
              </span>
              <span className="ds-menu-l">{t('openMain')}</span>
            </button>
            <button
              type="button"
              className="ds-menu-item"
              role="menuitem"
              onClick={() => {
                send('mute');
                setMenuOpen(false);
              }}
            >
              <span className="ds-menu-ic">{muted ? <Bell aria-hidden="true" /> : <BellSlash aria-hidden="true" />}</span>
              <span className="ds-menu-l">{muted ? t('unmute') : t('mute')}</span>
            </button>
            <div className="ds-menu-sep" role="separator" />
            <button type="button" className="ds-menu-item" role="menuitem" onClick={() => send('quit')}>
              <span className="ds-menu-ic">
                <Power aria-hidden="true" />
              </span>
              <span className="ds-menu-l">{t('quit')}</span>
            </button>
          </div>
        ) : null}
      </header>
      <div className="tc-body">
        {!snapshot ? <p className="tc-empty">{t('noData')}</p> : null}
        {snapshot && empty ? <p className="tc-empty">{at ? t('calm') : t('noData')}</p> : null}
        {rejections.length > 0
          ? section(
              'rejections',
              t('rejections'),
              'bad',
              rejections.map((r, i) =>
                row({
                  id: `rej-${i}`,
                  app: r.app,
                  name: r.name,
                  hue: r.hue,
                  tone: 'bad',
                  tab: 'releases',
                  line: (
                    <>
                      <WarningOctagon aria-hidden="true" />
                      {`${t('rejected')} · ${store(r.store)}${r.version ? ` ${r.version}` : ''}`}
                    </>
                  ),
                  sub: r.reason,
                  console: consoleButton(r.app, r.store === 'ios' ? 'ios' : 'android'),
                }),
              ),
            )
          : null}
        {releases.length > 0
          ? section(
              'moving',
              t('moving'),
              null,
              releases.map((r, i) =>
                row({
                  id: `rel-${i}`,
                  app: r.app,
                  name: r.name,
                  hue: r.hue,
                  tone: releaseTone[r.phase] ?? 'neutral',
                  tab: 'releases',
                  line: releaseLine(r),
                  bar:
                    r.phase === 'rollout' && typeof r.fraction === 'number' && r.fraction < 1
                      ? Math.max(2, Math.round(r.fraction * 100))
                      : null,
                  console: consoleButton(r.app, r.store === 'ios' ? 'ios' : 'android'),
                }),
              ),
            )
          : null}
        {health.length > 0
          ? section(
              'health',
              t('health'),
              'warn',
              health.map((h, i) =>
                row({
                  id: `health-${i}`,
                  app: h.app,
                  name: h.name,
                  hue: h.hue,
                  tone: 'warn',
                  tab: 'health',
                  line: (
                    <>
                      <Pulse aria-hidden="true" />
                      {h.kinds.includes('crash') && h.kinds.includes('anr')
                        ? t('crashAnr')
                        : h.kinds.includes('crash')
                          ? t('crash')
                          : t('anr')}
                    </>
                  ),
                  console: consoleButton(h.app, 'android'),
                }),
              ),
            )
          : null}
        {at
          ? section(
              'reviews',
              t('reviews'),
              null,
              low.map((r, i) =>
                row({
                  id: `rev-${i}`,
                  app: r.app,
                  name: r.name,
                  hue: 0,
                  tone: 'bad',
                  tab: 'reviews',
                  lead: (
                    <span className="tc-stars" role="img" aria-label={t('stars', { n: r.rating })}>
                      {[1, 2, 3, 4, 5].map((n) => (
                        <Star key={n} aria-hidden="true" weight={n <= r.rating ? 'fill' : 'regular'} />
                      ))}
                    </span>
                  ),
                  line: r.text,
                }),
              ),
              recent > 0 ? t('recent', { n: recent }) : t('recentNone'),
            )
          : null}
      </div>
      {snapshot?.build ? (
        <footer className="tc-foot">
          {t('build', {
            version: snapshot.build.version,
            channel:
              snapshot.build.channel === 'dev' ? t('chDev') : snapshot.build.channel === 'beta' ? t('chBeta') : t('chStable'),
          })}
        </footer>
      ) : null}
    </div>
  );
}
