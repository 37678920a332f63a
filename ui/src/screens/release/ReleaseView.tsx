// The releases tab: where each version stands on both stores, the rollout control, every version
// found on the stores, and the review submission cards of a folder app.
import { useState, type ReactNode } from 'react';
import { tintStyle, useAppTint } from '../../app/hero/tint';
import { useContextMenu } from '../../app/menus/hooks';
import { useRead, useReadState, useWrite } from '../../data/hooks';
import { consoleIdsFor, type ConsoleIds } from '../../data/notices';
import { useData } from '../../data/provider';
import { LIVE_PORTFOLIO_KEY, shortError } from '../../data/rules';
import { RoundBar } from '../../ds/figures';
import { Chip, PhaseChip } from '../../ds/chips';
import { Icon } from '../../ds/icons';
import type { MenuItem } from '../../ds/menu-button';
import { SectionCard } from '../../ds/layout';
import { StoreMark } from '../../ds/marks';
import { EmptyState, Notice, Skeleton } from '../../ds/notices';
import { phaseText } from '../../ds/phase';
import { cx } from '../../ds/tone';
import { copyText } from '../../lib/clipboard';
import { formatDate, formatRelativeTime, MISSING } from '../../lib/format';
import { hostApi } from '../../lib/host-api';
import { translate } from '../../lib/i18n';
import type { TabViewProps } from '../app/tab-views';
import { allReleases, storeErrorOf, type Release } from '../portfolio/model';
import { betaVersions, gapOf, laneOf, raiseButton, rolloutControl, stages, trainsOf, versionGroups, type ControlButton, type VersionGroup } from './model';
import { SubmissionSection } from './SubmissionCards';

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const t = translate;
const storeName = (s: string) => (s === 'ios' ? 'App Store' : 'Google Play');

export default function ReleaseView({ app, status, live, projectId }: TabViewProps) {
  const data = useData();
  const hue = useAppTint(data.iconFor(app), app.name);
  const liveBusy = useReadState(LIVE_PORTFOLIO_KEY).busy || data.portfolioBusy === 'live';
  const source = live ?? (isObj(status) && isObj(status.release) && status.release.source === 'live' ? status : null);
  const entries = allReleases(source);
  const iosSet = !!app.ios || (isObj(status) && isObj(status.app) && isObj(status.app.platforms) && isObj(status.app.platforms.ios));
  const tf = useRead(app.target, 'apple.testflight_status', { skip: !iosSet, network: true });
  const beta = betaVersions(tf.data);
  const summary = isObj(status) && isObj(status.summary) ? status.summary : {};
  const folder = !!app.project;
  const consoleIds = consoleIdsFor(app, status, data.accounts);
  const submission = folder && (isObj(summary.apple) || isObj(summary.play)) && projectId ? <SubmissionSection projectId={projectId} summary={summary} consoleIds={consoleIds} /> : null;

  if (!source) {
    const noAccounts = folder && !app.project?.playAccount && !app.project?.appleAccount;
    return (
      <div className="release-view" {...tintStyle(hue)}>
        {liveBusy ? (
          <Skeleton lines={5} />
        ) : (
          <EmptyState
            illo="rocket"
            title={t('releases.notReadTitle')}
            actions={
              <button type="button" className="btn btn-primary" disabled={liveBusy} onClick={() => void data.refreshPortfolio(true)}>
                <Icon name="refresh" />
                {t('action.readStores')}
              </button>
            }
          >
            {t('releases.notReadText')}
            {noAccounts && (
              <>
                <br />
                {t('releases.noAccounts')}
              </>
            )}
          </EmptyState>
        )}
        {submission}
      </div>
    );
  }

  const errors = { ios: storeErrorOf(source, 'ios'), android: storeErrorOf(source, 'android') };
  const src = source as Obj;
  const stale = isObj(src.release) && isObj(src.release.staleStores) ? src.release.staleStores : {};
  const { current, next } = trainsOf(entries);
  const groups = versionGroups(entries);
  const readAt = data.live?.at ?? data.portfolio?.at ?? null;

  return (
    <div className="release-view" {...tintStyle(hue)} data-testid="release-view">
      {(['ios', 'android'] as const).map((side) => {
        const error = errors[side];
        if (!error) return null;
        const errText = shortError(isObj(error) ? error.error : error);
        const staleAt = stale[side];
        return (
          <Notice key={side} tone="warn">
            {staleAt
              ? t('releases.storeStale', { store: storeName(side), when: formatRelativeTime(isObj(staleAt) ? (staleAt.at as string) : (staleAt as string)), error: errText })
              : t('releases.storeUnreadable', { store: storeName(side), error: errText })}
          </Notice>
        );
      })}
      {!current && !next ? (
        <EmptyState compact illo="rocket" title={t('releases.noVersions')}>
          {t('releases.noVersionsText')}
        </EmptyState>
      ) : (
        <div className="trains">
          {next && <Train group={next} kind="next" entries={entries} errors={errors} beta={beta} folder={folder} projectId={projectId} consoleIds={consoleIds} />}
          {current && <Train group={current} kind="current" entries={entries} errors={errors} beta={beta} folder={folder} projectId={projectId} consoleIds={consoleIds} />}
        </div>
      )}
      <History groups={groups} readAt={readAt} />
      {submission}
    </div>
  );
}

function storeMenu(entry: Release): MenuItem[] {
  const items: MenuItem[] = [];
  if (entry.version) items.push({ label: t('cm.copyVersion'), icon: 'copy', onSelect: () => void copyText(entry.version as string) });
  if (entry.build) {
    items.push({
      label: t(entry.store === 'ios' ? 'cm.copyBuild' : 'cm.copyVersionCode'),
      icon: 'copy',
      onSelect: () => void copyText(entry.build as string),
    });
  }
  return items;
}

function Train({
  group,
  kind,
  entries,
  errors,
  beta,
  folder,
  projectId,
  consoleIds,
}: {
  group: VersionGroup;
  kind: 'next' | 'current';
  entries: Release[];
  errors: { ios: unknown; android: unknown };
  beta: string[];
  folder: boolean;
  projectId: string | null;
  consoleIds: ConsoleIds;
}) {
  const ios = group.best.ios;
  const android = group.best.android;
  let title = kind === 'next' ? t('tl.next') : t('tl.live');
  let tone = kind === 'next' ? 'accent' : 'ok';
  let version = group.version;
  if (kind === 'current') {
    const nowOf = (side: 'ios' | 'android') =>
      versionGroups(entries.filter((e) => e.store === side)).find((g) => {
        const e = g.best[side];
        return e && ['live', 'rollout', 'halted', 'released'].includes(e.phase);
      })?.version ?? null;
    const nowIos = nowOf('ios');
    const nowPlay = nowOf('android');
    if (nowIos && nowPlay && nowIos !== nowPlay && versionGroups([{ store: 'ios', version: nowIos, phase: 'live' }, { store: 'android', version: nowPlay, phase: 'live' }] as Release[]).length > 1) {
      title = t('tl.current');
      tone = 'neutral';
      version = t('tl.bothVersions', { play: nowPlay, ios: nowIos });
    } else if (![ios, android].some((e) => e && ['live', 'rollout', 'halted'].includes(e.phase))) {
      title = t('tl.released');
      tone = 'info';
    }
  }
  return (
    <section className={cx('card train', `train-${kind}`)} aria-label={`${title} ${version}`}>
      <div className="card-head train-head">
        <span className="muted">{t('v2rel.version')}</span>
        <span className="num train-v">{version}</span>
        <span className={cx('ds-pill', `tone-${tone}`, kind === 'next' && 'solid')}>{title}</span>
        {ios?.date && <span className="muted">{t('tl.created', { date: formatDate(ios.date) })}</span>}
      </div>
      <div className="card-body lanes">
        <LaneView store="ios" version={group.version} entry={ios} entries={entries} storeError={!!errors.ios} beta={beta} folder={folder} projectId={projectId} consoleIds={consoleIds} />
        <LaneView store="android" version={group.version} entry={android} entries={entries} storeError={!!errors.android} beta={beta} folder={folder} projectId={projectId} consoleIds={consoleIds} />
      </div>
    </section>
  );
}

function LaneView({
  store,
  version,
  entry,
  entries,
  storeError,
  beta,
  folder,
  projectId,
  consoleIds,
}: {
  store: 'ios' | 'android';
  version: string;
  entry: Release | null;
  entries: Release[];
  storeError: boolean;
  beta: string[];
  folder: boolean;
  projectId: string | null;
  consoleIds: ConsoleIds;
}) {
  const data = useData();
  const menu = useContextMenu();
  const inBeta = !!entry && beta.some((v) => v === entry.version);
  const lane = laneOf(entry, inBeta);
  const gap = entry ? null : gapOf(store, version, entries, storeError);
  const chip = entry ? phaseText(entry) : null;
  const caption = (i: number): string | null => {
    if (!entry || i !== lane.stage) return null;
    if (i === 1) return store === 'ios' ? 'TestFlight' : entry.track || t('stage.testing');
    if (i === 2) return store === 'android' ? (chip?.text ?? '') : t(`phase.${entry.phase}`);
    if (i === 3 && entry.phase === 'released') return chip?.text ?? null;
    return null;
  };
  const pct = lane.share !== null ? Math.min(100, Math.round(lane.share * 100)) : null;
  const ringTone = lane.tone === 'bad' ? 'bad' : lane.share !== null && lane.share >= 1 ? 'ok' : 'accent';
  const phasedDay = store === 'ios' && entry?.phased?.day != null ? entry.phased.day : null;
  const publishReady = store === 'android' && entry?.managed && (entry.phase === 'review' || entry.phase === 'sent') && entry.liveVersion && entry.publicPage && entry.publicPage !== 'unknown';
  const lineProps = entry ? menu(() => storeMenu(entry), `lane:${store}:${version}`) : {};
  return (
    <div className={cx('lane', `tone-${lane.tone}`)} data-testid={`lane-${store}`} {...lineProps}>
      <div className="lane-head">
        <StoreMark store={store} className="ic13" />
        <b>{storeName(store)}</b>
        <span className="num">{entry ? `${entry.version ?? ''}${entry.build ? ` (${entry.build})` : ''}` : gap?.short}</span>
        {entry && chip && (
          <span title={entry.state ?? undefined}>
            <Chip tone={chip.tone}>{chip.text}</Chip>
          </span>
        )}
      </div>
      {gap ? (
        <p className="muted lane-gap">{gap.line}</p>
      ) : (
        <ol className="lane-stages" aria-label={t('v2rel.stages', { store: storeName(store) })}>
          {stages.map((s, i) => {
            const state = i < lane.stage ? 'done' : i === lane.stage ? 'at' : 'todo';
            const cap = caption(i);
            return (
              <li key={s} className={cx('lane-stage', state, i === lane.stage && `tone-${lane.tone}`)} title={i === lane.stage ? (entry?.state ?? undefined) : undefined}>
                <span className="lane-dot">{state === 'done' ? <Icon name="check" /> : state === 'todo' ? i + 1 : <Icon name="dot" />}</span>
                <span className="lane-l">{t(`stage.${s}`)}</span>
                {cap && <span className="lane-cap muted">{cap}</span>}
              </li>
            );
          })}
        </ol>
      )}
      {entry && lane.stage === 4 && pct !== null && (
        <div className="lane-share">
          <span className={cx('ring', `tone-${ringTone}`)} data-pct={pct}>
            <span className="num">{pct}%</span>
          </span>
          <div className="grow">
            <div>
              <b data-testid={`share-${store}`}>
                {lane.share !== null && lane.share >= 1 ? t('tl.everyone') : `${pct} %`}
                {lane.share !== null && lane.share < 1 && phasedDay !== null ? ` · ${t('tl.day', { day: phasedDay })}` : ''}
              </b>
            </div>
            <div className="muted">{t('v2rel.ofUsers')}</div>
            <RoundBar value={lane.share ?? 0} tone={ringTone} label={t('tl.rolloutAria')} />
          </div>
        </div>
      )}
      {publishReady && (
        <Notice
          tone="info"
          action={
            <button
              type="button"
              className="btn btn-sm"
              onClick={() => {
                void hostApi.openExternal(data.consoleLink('play.publishing', consoleIds)).catch(() => undefined);
              }}
            >
              <Icon name="external" />
              {t('roll.publishOpen')}
            </button>
          }
        >
          {t('roll.publishReady', { cmd: 'tidewarden console plan play-publish-changes' })}
        </Notice>
      )}
      {folder && projectId && entry && <RolloutControlView entry={entry} projectId={projectId} />}
    </div>
  );
}

export function RolloutControlView({ entry, projectId }: { entry: Release; projectId: string }) {
  const control = rolloutControl(entry);
  const write = useWrite(projectId);
  const [chosen, setChosen] = useState<number | null>(null);
  const [running, setRunning] = useState<string | null>(null);
  if (!control) return null;
  const step = control.choice ? (chosen !== null && control.choice.steps.includes(chosen) ? chosen : control.choice.initial) : null;
  const buttons: ControlButton[] = [...(step !== null ? [raiseButton(entry, step)] : []), ...control.buttons];
  const busy = running !== null || write.busy !== null;
  const run = async (b: ControlButton) => {
    setRunning(b.id);
    try {
      await write.run({ method: b.method, args: b.args, title: b.label, done: b.done });
    } finally {
      setRunning(null);
    }
  };
  const button = (b: ControlButton): ReactNode => (
    <button key={b.id} type="button" className={cx('btn btn-sm', b.primary && 'btn-primary')} title={b.hint} disabled={busy} onClick={() => void run(b)}>
      {running === b.id && <Icon name="refresh" className="spin" />}
      {b.label}
    </button>
  );
  return (
    <div className="roll-foot" data-testid="rollout-control">
      {control.now && <span className="roll-now">{control.now}</span>}
      {control.choice && (
        <label className="field-inline">
          <span>{t('roll.share')}</span>
          <select className="input" value={step ?? ''} disabled={busy} onChange={(e) => setChosen(Number(e.target.value))}>
            {control.choice.steps.map((s) => (
              <option key={s} value={s}>
                {s} %
              </option>
            ))}
          </select>
        </label>
      )}
      <div className="actions">{buttons.map(button)}</div>
    </div>
  );
}

function History({ groups, readAt }: { groups: VersionGroup[]; readAt: string | null }) {
  const menu = useContextMenu();
  const cell = (e: Release | null) => (e ? <PhaseChip r={e} /> : MISSING);
  return (
    <SectionCard
      title={t('releases.history')}
      icon="layers"
      sub={readAt ? t('releases.historySub', { when: formatRelativeTime(readAt) }) : undefined}
      actions={<span className="muted">{t('v2rel.versions', { count: groups.length })}</span>}
      pad={false}
    >
      {groups.length === 0 ? (
        <p className="muted pad">{t('releases.noVersions')}</p>
      ) : (
        <div className="table-wrap">
          <table className="table" data-testid="release-history">
            <thead>
              <tr>
                <th>{t('col.version')}</th>
                <th>App Store</th>
                <th>{t('col.build')}</th>
                <th>Google Play</th>
                <th>{t('col.versionCode')}</th>
                <th>{t('col.track')}</th>
              </tr>
            </thead>
            <tbody>
              {groups.map((g) => {
                const props = menu(
                  () =>
                    [
                      g.best.ios ? { label: 'App Store', submenu: storeMenu(g.best.ios) } : null,
                      g.best.android ? { label: 'Google Play', submenu: storeMenu(g.best.android) } : null,
                    ].filter(Boolean) as MenuItem[],
                  `hist:${g.version}`,
                );
                return (
                  <tr key={g.version} {...props}>
                    <td className="num">{g.spellings.join(' / ')}</td>
                    <td>{cell(g.best.ios)}</td>
                    <td className="num">{g.best.ios?.build ?? MISSING}</td>
                    <td>{cell(g.best.android)}</td>
                    <td className="num">{g.best.android?.build ?? MISSING}</td>
                    <td>{g.best.android?.track ?? MISSING}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}
    </SectionCard>
  );
}
