// The Settings page: one column of section cards with a section list and a search beside it.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import type { ScreenProps } from '../../app/screens';
import { useData } from '../../data/provider';
import type { UiSettings } from '../../data/normalize';
import { Keys, SegmentedControl } from '../../ds/controls';
import { Icon } from '../../ds/icons';
import { PageHeader, SectionCard } from '../../ds/layout';
import { StudioMark } from '../../ds/marks';
import { Notice } from '../../ds/notices';
import { cx } from '../../ds/tone';
import { formatBytes, formatDate, formatNumber, formatRelativeTime, MISSING } from '../../lib/format';
import { errorText, hostApi } from '../../lib/host-api';
import { translate } from '../../lib/i18n';
import { usePrefs, type UiPrefs } from '../../lib/prefs';
import { useNav } from '../../lib/routes';
import { ImportAppsButton } from '../account-row/buttons';
import { PairingRow } from '../ignored/PairingRow';
import { UpdatesSection } from './UpdatesCard';
import {
  everyLabel,
  everyMinutesChoices,
  JUMP_QUIET_MS,
  keepDaysChoices,
  keepLabel,
  parallelChoices,
  searchWords,
  sectionMatches,
  SettingsSections,
  spyIndex,
} from './model';

/** The product's web site, opened from the privacy card. */
export const WEBSITE_URL = 'https://tidewarden.dev/';

interface CacheInfo {
  file_bytes?: number;
  rows?: number;
  oldest?: string | null;
}

const isMac = typeof navigator !== 'undefined' && /Mac|iPhone|iPad/.test(navigator.platform ?? '');
const MOD = isMac ? '\u2318' : 'Ctrl';

function ToggleRow({
  id,
  title,
  hint,
  checked,
  onChange,
}: {
  id: string;
  title: string;
  hint?: string;
  checked: boolean;
  onChange: (on: boolean) => void;
}) {
  return (
    <label className="toggle-row" htmlFor={id}>
      <span className="grow">
        <strong>{title}</strong>
        {hint && <span className="small muted block">{hint}</span>}
      </span>
      <input
        id={id}
        type="checkbox"
        role="switch"
        className="switch"
        checked={checked}
        aria-checked={checked}
        onChange={(e) => onChange(e.target.checked)}
      />
    </label>
  );
}

function Choice<V extends string | number>({
  label,
  value,
  options,
  onChange,
}: {
  label: string;
  value: V | null;
  options: readonly { value: V; label: string }[];
  onChange: (value: V) => void;
}) {
  return (
    <div className="field">
      <span className="label">{label}</span>
      <div className="seg" role="group" aria-label={label}>
        {options.map((o) => (
          <button key={String(o.value)} type="button" aria-pressed={o.value === value} onClick={() => onChange(o.value)}>
            {o.label}
          </button>
        ))}
      </div>
    </div>
  );
}

const hhmm = (ms: number) =>
  new Date(ms).toLocaleTimeString([], { hour: '2-digit', minute: '2-digit', hour12: false });

/** The nearest ancestor that scrolls, or null for the window. */
function scrollParent(el: HTMLElement | null): HTMLElement | null {
  for (let p = el?.parentElement ?? null; p; p = p.parentElement) {
    const o = getComputedStyle(p).overflowY;
    if (o === 'auto' || o === 'scroll') return p;
  }
  return null;
}

/** Scroll spy of the section list: which card the reader is at, and jumps to a card. */
function useSectionSpy(ids: readonly string[], initial: string | undefined, reduceMotion: boolean) {
  const [active, setActive] = useState(initial && ids.includes(initial) ? initial : 'studios');
  const quietUntil = useRef(0);
  const idsRef = useRef(ids);
  idsRef.current = ids;

  useEffect(() => {
    const first = document.getElementById(`set-${idsRef.current[0] ?? 'studios'}`);
    const container = scrollParent(first);
    const target: HTMLElement | Window = container ?? window;
    let frame = 0;
    const measure = () => {
      frame = 0;
      if (Date.now() < quietUntil.current) return;
      const cards = idsRef.current
        .map((id) => document.getElementById(`set-${id}`))
        .filter((el): el is HTMLElement => !!el && !el.hidden);
      if (cards.length === 0) return;
      const top = container ? container.getBoundingClientRect().top : 0;
      const i = spyIndex({
        tops: cards.map((c) => c.getBoundingClientRect().top - top),
        scrollTop: container ? container.scrollTop : window.scrollY,
        scrollHeight: container ? container.scrollHeight : document.documentElement.scrollHeight,
        clientHeight: container ? container.clientHeight : window.innerHeight,
      });
      if (i >= 0) setActive(cards[i].id.slice(4));
    };
    const onScroll = () => {
      if (!frame) frame = requestAnimationFrame(measure);
    };
    const onEnd = () => {
      quietUntil.current = 0;
    };
    target.addEventListener('scroll', onScroll, { passive: true });
    target.addEventListener('scrollend', onEnd);
    return () => {
      target.removeEventListener('scroll', onScroll);
      target.removeEventListener('scrollend', onEnd);
      if (frame) cancelAnimationFrame(frame);
    };
  }, []);

  const jump = useCallback(
    (id: string, smooth: boolean) => {
      const card = document.getElementById(`set-${id}`);
      setActive(id);
      if (!card) return;
      quietUntil.current = Date.now() + JUMP_QUIET_MS;
      const container = scrollParent(card);
      const behavior = (smooth && !reduceMotion ? 'smooth' : 'instant') as ScrollBehavior;
      if (container) {
        const top = card.getBoundingClientRect().top - container.getBoundingClientRect().top + container.scrollTop;
        container.scrollTo({ top, behavior });
      } else {
        card.scrollIntoView?.({ block: 'start', behavior });
      }
    },
    [reduceMotion],
  );
  return { active, jump };
}

export default function SettingsScreen({ section }: ScreenProps) {
  const data = useData();
  const { prefs, update: updatePrefs } = usePrefs();
  const nav = useNav();
  const [notice, setNotice] = useState('');
  const [cache, setCache] = useState<CacheInfo | null>(null);
  const [query, setQuery] = useState('');
  const [hits, setHits] = useState<string[] | null>(null);
  const settings = data.settings;
  const ids = useMemo(() => SettingsSections.map((s) => s.id), []);
  const reduceMotion =
    prefs.motion === 'reduce' ||
    (typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches);
  const { active, jump } = useSectionSpy(hits ?? ids, section, reduceMotion);

  const readCache = useCallback(() => {
    hostApi.cacheInfo<CacheInfo>().then(
      (info) => setCache(info ?? null),
      () => undefined,
    );
  }, []);
  useEffect(readCache, [readCache]);

  // The route's section is reached at once, without animation.
  useLayoutEffect(() => {
    if (section && ids.includes(section)) jump(section, false);
  }, [section, ids, jump]);

  // The search reads each card's own text, so what is shown is what is searched.
  useLayoutEffect(() => {
    const words = searchWords(query);
    if (words.length === 0) {
      setHits(null);
      return;
    }
    setHits(
      SettingsSections.filter((s) =>
        sectionMatches(words, translate(s.title), document.getElementById(`set-${s.id}`)?.textContent ?? ''),
      ).map((s) => s.id),
    );
  }, [query, settings, prefs, cache, data.studios, data.apps]);

  const attempt = async (work: () => Promise<unknown>) => {
    setNotice('');
    try {
      return await work();
    } catch (error) {
      setNotice(errorText(error));
      return undefined;
    }
  };

  const save = (change: (s: UiSettings) => UiSettings) => data.updateSettings(change(settings));
  const setRefresh = (patch: Partial<UiSettings['refresh']>) =>
    save((s) => ({ ...s, refresh: { ...s.refresh, ...patch } }));
  const setNotify = (patch: Partial<UiSettings['notify']>) => save((s) => ({ ...s, notify: { ...s.notify, ...patch } }));
  const setQuiet = (patch: Partial<UiSettings['notify']['quietHours']>) =>
    setNotify({ quietHours: { ...settings.notify.quietHours, ...patch } });
  const setPrefs = (patch: Partial<UiPrefs>) => updatePrefs({ ...prefs, ...patch });

  const shown = (id: string) => hits === null || hits.includes(id);
  const card = (id: string, body: ReactNode, extra?: { sub?: string; className?: string; actions?: ReactNode }) => {
    const s = SettingsSections.find((x) => x.id === id)!;
    return (
      <div id={`set-${id}`} className="set-card" hidden={!shown(id)} key={id}>
        <SectionCard title={translate(s.title)} icon={s.icon} sub={extra?.sub} actions={extra?.actions} className={extra?.className}>
          {body}
        </SectionCard>
      </div>
    );
  };

  const storeOnly = data.apps
    .filter((a) => !a.project && !a.ignored)
    .sort((a, b) => Number(!!b.ios && !!b.android) - Number(!!a.ios && !!a.android));
  const ignoredAccounts = data.overrides.ignored.filter((k) => k.startsWith('account:')).length;
  const ignoredApps = data.apps.filter((a) => a.ignored).length;
  const tools = data.sidecar?.tools?.tools ?? null;
  const version = data.info?.version ?? '';
  const info = data.info as (typeof data.info & { platform?: string }) | null;
  const muted = data.muteUntil > Date.now();

  return (
    <div className="scr-settings page">
      <PageHeader icon="settings" eyebrow={translate('v2cfg.workspace')} title={translate('nav.settings')} subtitle={translate('set.lead')} />
      {notice && <Notice tone="bad">{notice}</Notice>}
      <div className="set-layout">
        <nav className="set-nav" aria-label={translate('set.sections')}>
          <input
            className="search-input"
            type="search"
            aria-label={translate('set.search')}
            placeholder={translate('set.search')}
            value={query}
            onChange={(e) => setQuery(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Escape') {
                e.preventDefault();
                e.stopPropagation();
                setQuery('');
              } else if (e.key === 'Enter' && hits && hits.length > 0) {
                e.preventDefault();
                jump(hits[0], true);
              }
            }}
          />
          {hits !== null && hits.length === 0 && <p className="small muted">{translate('set.noHits')}</p>}
          {SettingsSections.filter((s) => shown(s.id)).map((s) => (
            <button
              key={s.id}
              type="button"
              className={cx('nav', active === s.id && 'active')}
              aria-current={active === s.id ? 'true' : undefined}
              onClick={() => jump(s.id, true)}
            >
              <Icon name={s.icon} />
              <span>{translate(s.title)}</span>
            </button>
          ))}
        </nav>
        <div className="stack">
          {card(
            'studios',
            data.studios.length === 0 ? (
              <p className="muted">{translate('set.noStudios')}</p>
            ) : (
              <div className="act-grid">
                {data.studios.map((st) => {
                  const accounts = data.accounts.filter((a) => a.studio === st.id);
                  // `count` picks the singular text for a studio of one app.
                  const studioApps = data.apps.filter((a) => a.studio === st.id && !a.ignored).length;
                  return (
                    <button
                      key={st.id}
                      type="button"
                      className="btn studio-pick"
                      onClick={() => nav.go({ screen: 'accounts', section: st.id })}
                    >
                      <StudioMark studio={st} size="sm" />
                      <span className="grow">
                        <strong className="block">{st.name}</strong>
                        <span className="small muted">
                          {translate('set.studioLine', {
                            play: accounts.filter((a) => a.kind === 'play').length,
                            apple: accounts.filter((a) => a.kind === 'apple').length,
                            apps: studioApps,
                            count: studioApps,
                          })}
                        </span>
                      </span>
                    </button>
                  );
                })}
              </div>
            ),
            {
              sub: translate('set.studiosSub'),
              actions: (
                <button type="button" className="btn btn-sm" onClick={() => nav.go({ screen: 'accounts' })}>
                  {translate('set.manage')}
                </button>
              ),
            },
          )}
          {card(
            'pairing',
            <>
              {storeOnly.length === 0 ? (
                <p className="muted">{translate('set.noStoreOnly')}</p>
              ) : (
                <div className="table-wrap">
                  <table className="table">
                    <thead>
                      <tr>
                        <th>{translate('col.app')}</th>
                        <th>{translate('set.pairedHow')}</th>
                        <th>
                          <span className="sr">{translate('col.actions')}</span>
                        </th>
                      </tr>
                    </thead>
                    <tbody>
                      {storeOnly.map((app) => (
                        <PairingRow key={app.key} app={app} />
                      ))}
                    </tbody>
                  </table>
                </div>
              )}
              <p className="small muted">
                {translate('set.ignoredLine', { count: ignoredApps, accounts: translate('set.ignoredAccounts', { count: ignoredAccounts }) })}{' '}
                <button type="button" className="link" onClick={() => nav.go({ screen: 'ignored' })}>
                  {translate('set.openIgnored')}
                </button>
              </p>
            </>,
            { sub: translate('set.pairingSub') },
          )}
          {card(
            'refresh',
            <div className="form">
              <ToggleRow
                id="set-auto-read"
                title={translate('set.autoRead')}
                hint={translate('set.autoReadHint')}
                checked={settings.refresh.autoRead}
                onChange={(on) => setRefresh({ autoRead: on })}
              />
              <Choice
                label={translate('set.everyMinutes')}
                value={settings.refresh.everyMinutes}
                options={everyMinutesChoices.map((m) => {
                  const l = everyLabel(m);
                  return { value: m, label: translate(l.key, { n: l.n ?? 0 }) };
                })}
                onChange={(m) => setRefresh({ everyMinutes: m })}
              />
              <p className="small muted">{translate('set.everyHint')}</p>
              <ToggleRow
                id="set-icons"
                title={translate('set.icons')}
                hint={translate('set.iconsHint')}
                checked={settings.refresh.icons}
                onChange={(on) => setRefresh({ icons: on })}
              />
              <div className="field">
                <label htmlFor="set-parallel">{translate('set.parallel')}</label>
                <select
                  id="set-parallel"
                  className="input input-sm"
                  value={settings.refresh.parallel}
                  onChange={(e) => setRefresh({ parallel: Number(e.target.value) })}
                >
                  {parallelChoices.map((n) => (
                    <option key={n} value={n}>
                      {n}
                    </option>
                  ))}
                </select>
                <span className="hint">{translate('set.parallelHint')}</span>
              </div>
              <div className="row">
                <ImportAppsButton />
                <button type="button" className="btn btn-sm" onClick={() => void data.readAll(true)}>
                  <Icon name="refresh" />
                  {translate('action.readStores')}
                </button>
                <span className="small muted">
                  {data.live?.at
                    ? translate('foot.lastRead', { when: formatRelativeTime(data.live.at) })
                    : translate('foot.neverRead')}
                </span>
              </div>
            </div>,
            { sub: translate('set.refreshSub') },
          )}
          {card(
            'cache',
            <div className="form">
              <dl className="kv">
                <dt>{translate('set.cacheSize')}</dt>
                <dd>
                  {cache ? formatBytes(cache.file_bytes ?? 0) : MISSING}
                  {cache && ` · ${translate('set.cacheRows', { count: cache.rows ?? 0 })}`}
                </dd>
                <dt>{translate('set.cacheOldest')}</dt>
                <dd>{cache?.oldest ? `${formatDate(cache.oldest)} (${formatRelativeTime(cache.oldest)})` : MISSING}</dd>
              </dl>
              <Choice
                label={translate('set.keep')}
                value={settings.cache.keepDays}
                options={keepDaysChoices.map((d) => {
                  const l = keepLabel(d);
                  return { value: d, label: translate(l.key, { n: l.n ?? 0 }) };
                })}
                onChange={(d) => {
                  void save((s) => ({ ...s, cache: { keepDays: d } })).then(readCache);
                }}
              />
              <div className="row">
                <button
                  type="button"
                  className="btn btn-sm"
                  onClick={() =>
                    void attempt(async () => {
                      await hostApi.clearCache();
                      data.toast({ kind: 'ok', title: translate('settings.cacheCleared') });
                      readCache();
                    })
                  }
                >
                  <Icon name="trash" />
                  {translate('settings.clearCache')}
                </button>
              </div>
              <p className="small muted">{translate('settings.dataText')}</p>
            </div>,
            { sub: translate('set.cacheSub') },
          )}
          {card(
            'appearance',
            <div className="form">
              <Choice
                label={translate('settings.language')}
                value={prefs.lang}
                options={[
                  { value: 'system', label: translate('settings.system') },
                  { value: 'en', label: 'English' },
                  { value: 'tr', label: 'Türkçe' },
                ]}
                onChange={(lang) => setPrefs({ lang })}
              />
              <div className="field">
                <span className="label">{translate('settings.theme')}</span>
                <SegmentedControl
                  label={translate('settings.theme')}
                  value={prefs.theme}
                  options={[
                    { value: 'system', label: translate('settings.system'), icon: 'settings' },
                    { value: 'light', label: translate('settings.light'), icon: 'sun' },
                    { value: 'dark', label: translate('settings.dark'), icon: 'moon' },
                  ]}
                  onChange={(theme) => setPrefs({ theme })}
                />
              </div>
              <Choice
                label={translate('settings.motion')}
                value={prefs.motion}
                options={[
                  { value: 'system', label: translate('settings.followSystem') },
                  { value: 'reduce', label: translate('settings.reduce') },
                ]}
                onChange={(motion) => setPrefs({ motion })}
              />
              <div className="field">
                <span className="label">{translate('settings.density')}</span>
                <SegmentedControl
                  label={translate('settings.density')}
                  value={prefs.density === 'compact' ? 'compact' : 'comfortable'}
                  options={[
                    { value: 'comfortable', label: translate('settings.comfortable'), icon: 'layers' },
                    { value: 'compact', label: translate('settings.compact'), icon: 'grid' },
                  ]}
                  onChange={(density) => setPrefs({ density })}
                />
              </div>
            </div>,
          )}
          {card(
            'notifications',
            <div className="form">
              <div>
                {(
                  [
                    ['rejected', 'set.nRejected'],
                    ['approved', 'set.nApproved'],
                    ['live', 'set.nLive'],
                    ['reviewState', 'set.nReview'],
                    ['lowReviews', 'set.nLow'],
                    ['crash', 'set.nCrash'],
                  ] as const
                ).map(([key, text]) => (
                  <ToggleRow
                    key={key}
                    id={`set-n-${key}`}
                    title={translate(text)}
                    hint={translate(`${text}Hint`)}
                    checked={settings.notify[key]}
                    onChange={(on) => setNotify({ [key]: on })}
                  />
                ))}
                <ToggleRow
                  id="set-quiet"
                  title={translate('set.quiet')}
                  hint={translate('set.quietHint')}
                  checked={settings.notify.quietHours.enabled}
                  onChange={(on) => setQuiet({ enabled: on })}
                />
              </div>
              {settings.notify.quietHours.enabled && (
                <div className="row">
                  <label className="field">
                    <span className="label">{translate('set.quietFrom')}</span>
                    <input
                      type="time"
                      className="input input-sm"
                      value={settings.notify.quietHours.from}
                      onChange={(e) => e.target.value && setQuiet({ from: e.target.value })}
                    />
                  </label>
                  <label className="field">
                    <span className="label">{translate('set.quietTo')}</span>
                    <input
                      type="time"
                      className="input input-sm"
                      value={settings.notify.quietHours.to}
                      onChange={(e) => e.target.value && setQuiet({ to: e.target.value })}
                    />
                  </label>
                </div>
              )}
              {muted && <p className="small">{translate('set.muted', { until: hhmm(data.muteUntil) })}</p>}
              <p className="small muted">{translate('set.clickNote')}</p>
              <div className="row">
                <button type="button" className="btn btn-sm" onClick={() => data.setMute(muted ? 0 : 60)}>
                  <Icon name="bell" />
                  {muted ? translate('set.unmute', { until: hhmm(data.muteUntil) }) : translate('set.muteHour')}
                </button>
                <button
                  type="button"
                  className="btn btn-sm"
                  onClick={() => void attempt(() => hostApi.notify(translate('set.testTitle'), translate('set.testBody')))}
                >
                  {translate('set.testNotify')}
                </button>
              </div>
            </div>,
            { sub: translate('set.notificationsSub') },
          )}
          {card(
            'dependencies',
            <div className="form">
              {tools === null ? (
                <p className="muted">{MISSING}</p>
              ) : (
                <ul className="plain-list stack">
                  {tools.map((tool) => (
                    <li key={tool.id} className="row">
                      <span className={cx('dot', tool.found ? 'ok' : 'neutral')} aria-hidden="true" />
                      <strong>{tool.name}</strong>
                      <span className="muted mono">{tool.version ?? MISSING}</span>
                      {tool.source === 'app' && <span className="chip">{translate('set.appCopy')}</span>}
                    </li>
                  ))}
                </ul>
              )}
              <p className="small muted">{translate('set.depsText')}</p>
            </div>,
            {
              actions: (
                <button type="button" className="btn btn-sm" onClick={() => nav.go({ screen: 'dependencies' })}>
                  {translate('set.manage')}
                </button>
              ),
            },
          )}
          {card(
            'cli',
            <dl className="kv">
              <dt>{translate('settings.app')}</dt>
              <dd>
                {`tidewarden desktop ${version}`}
                {info?.debug ? ` (${translate('settings.debug')})` : ''}
                {info?.platform ? ` · ${info.platform}` : ''}
              </dd>
              <dt>CLI</dt>
              <dd>
                {data.sidecar?.version
                  ? `tidewarden ${data.sidecar.version}`
                  : data.sidecarError ?? translate('foot.cliStarting')}
              </dd>
              <dt>{translate('set.protocol')}</dt>
              <dd>
                {String(data.sidecar?.protocol ?? MISSING)} ·{' '}
                {translate('settings.methods', {
                  count: Array.isArray(data.sidecar?.methods) ? (data.sidecar.methods as unknown[]).length : 0,
                })}
              </dd>
              <dt>{translate('set.state')}</dt>
              <dd>
                <span className={cx('dot', data.sidecar?.running ? 'ok' : data.sidecarError ? 'bad' : 'neutral')} aria-hidden="true" />{' '}
                {data.sidecar?.running
                  ? translate('set.running')
                  : data.sidecarError
                    ? translate('foot.cliDown')
                    : translate('foot.cliStarting')}
              </dd>
              <dt>{translate('set.writes')}</dt>
              <dd>{translate('set.writesText')}</dd>
            </dl>,
          )}
          {card(
            'privacy',
            <div className="form">
              <ul className="plain-list stack">
                {['set.p1', 'set.p2', 'set.p3', 'set.p4'].map((k) => (
                  <li key={k} className="row top">
                    <Icon name="check" className="ok-ink" />
                    <span>{translate(k)}</span>
                  </li>
                ))}
              </ul>
              <div className="row">
                <button type="button" className="btn btn-sm" onClick={() => void attempt(() => hostApi.revealData())}>
                  <Icon name="folder" />
                  {translate('set.reveal')}
                </button>
                <button type="button" className="btn btn-sm" onClick={() => void attempt(() => hostApi.openExternal(WEBSITE_URL))}>
                  <Icon name="external" />
                  {new URL(WEBSITE_URL).host}
                </button>
              </div>
            </div>,
          )}
          {card(
            'shortcuts',
            <div className="shortcuts">
              <span>{translate('settings.scPalette')}</span>
              <span><Keys keys={[MOD, 'K']} /></span>
              <span>{translate('nav.portfolio')}</span>
              <span><Keys keys={[MOD, '1']} /></span>
              <span>{translate('settings.scWorkspace')}</span>
              <span><Keys keys={[MOD, '2']} /> … <Keys keys={[MOD, '6']} /></span>
              <span>{translate('settings.scTabs')}</span>
              <span><Keys keys={[MOD, '\u21e7', '[']} /> <Keys keys={[MOD, '\u21e7', ']']} /></span>
              <span>{translate('settings.scApps')}</span>
              <span><Keys keys={['Alt', '\u2191']} /> <Keys keys={['Alt', '\u2193']} /></span>
              <span>{translate('settings.scMenu')}</span>
              <span><Keys keys={['\u21e7', 'F10']} /></span>
              <span>{translate('settings.scTabArrows')}</span>
              <span><Keys keys={['\u2190', '\u2192']} /></span>
              <span>{translate('settings.scClose')}</span>
              <span><Keys keys={['Esc']} /></span>
              <span>{translate('set.scQuit')}</span>
              <span><Keys keys={[MOD, 'Q']} /></span>
            </div>,
          )}
          {card(
            'updates',
            <UpdatesSection settings={settings} updateSettings={data.updateSettings} version={version} />,
          )}
          {card(
            'reset',
            <div className="form">
              <p>
                {translate('set.resetText', {
                  studios: translate('set.resetStudios', { count: data.studios.length }),
                  accounts: translate('set.resetAccounts', { count: data.accounts.length }),
                  folders: translate('set.resetFolders', { count: data.projects.length }),
                })}
              </p>
              <div className="row">
                <button type="button" className="btn btn-sm" onClick={() => nav.openWelcome()}>
                  {translate('action.welcome')}
                </button>
                <button
                  type="button"
                  className="btn btn-sm btn-danger"
                  onClick={() =>
                    void attempt(async () => {
                      const done = await hostApi.reset<boolean>();
                      if (done !== true) return;
                      try {
                        localStorage.clear();
                      } catch {
                        // Storage may be unavailable; the reset itself is done.
                      }
                      await data.reload();
                      data.toast({ kind: 'ok', title: translate('set.resetDone') });
                      nav.openWelcome();
                    })
                  }
                >
                  <Icon name="rotate" />
                  {translate('set.resetButton')}
                </button>
              </div>
            </div>,
            { className: 'danger-card' },
          )}
          <p className="small muted">{translate('set.footer', { count: data.apps.length, n: formatNumber(data.apps.length) })}</p>
        </div>
      </div>
    </div>
  );
}
