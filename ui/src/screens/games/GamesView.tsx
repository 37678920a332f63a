// The game services tab: Game Center and Play Games Services against the config, with a sync
// per store through the write flow.
import { useRead, useWrite } from '../../data/hooks';
import { writeButton as WriteButton, linkButton as LinkButton } from '../../data/panels/buttons';
import { planButton as PlanButton } from '../../data/panels/console';
import { Chip } from '../../ds/chips';
import { Icon } from '../../ds/icons';
import { SectionCard } from '../../ds/layout';
import { Notice, Skeleton } from '../../ds/notices';
import { MISSING } from '../../lib/format';
import { translate } from '../../lib/i18n';
import type { TabViewProps } from '../app/tab-views';
import { findingTone, itemCell, localeHint, pendingLine, switchChip } from './model';

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const text = (v: unknown): string => (typeof v === 'string' ? v : typeof v === 'number' && Number.isFinite(v) ? String(v) : '');
const t = translate;

function Switch({ value }: { value: unknown }) {
  const c = switchChip(value);
  return <Chip tone={c.tone}>{t(c.key)}</Chip>;
}

function Counts({ part }: { part: Obj }) {
  const config = isObj(part.config) ? part.config : {};
  return (
    <span>
      {t('gs.counts', { lb: text(part.leaderboards) || 0, lbWant: text(config.leaderboards) || 0, ach: text(part.achievements) || 0, achWant: text(config.achievements) || 0 })}
    </span>
  );
}

function Findings({ all, store }: { all: Obj[]; store: string }) {
  const mine = all.filter((f) => f.store === store);
  if (mine.length === 0) return null;
  return (
    <div className="chips">
      {mine.map((f, i) => (
        <Chip key={i} tone={findingTone(f.level)} title={text(f.fix) || undefined}>
          {text(f.msg)}
        </Chip>
      ))}
    </div>
  );
}

function Pending({ changes }: { changes: unknown }) {
  const p = pendingLine(changes);
  if (p.count === 0) return null;
  return (
    <p className="muted">
      {t('gs.pending', { count: p.count })}: {p.first}
    </p>
  );
}

export default function GamesView({ projectId }: TabViewProps) {
  const read = useRead(projectId, 'games.status', { network: true });
  const w = useWrite(projectId);
  const after = () => read.refresh(true);
  const d = isObj(read.data) ? read.data : null;
  const apple = d && isObj(d.apple) ? d.apple : null;
  const play = d && isObj(d.play) ? d.play : null;
  const findings = d ? list(d.findings).filter(isObj) : [];
  const items = d ? list(d.items).filter(isObj) : [];
  const off = d && isObj(d.playApiDisabled) ? d.playApiDisabled : null;
  const map = d && isObj(d.localeMap) ? d.localeMap : null;
  const configured = map && isObj(map.configured) ? Object.entries(map.configured) : [];
  const suggested = map ? list(map.suggested).filter(isObj) : [];
  const sync = (method: string, label: string, disabled = false) => (
    <WriteButton run={w} icon="upload" hint={t('gs.syncHint')} disabled={disabled} w={{ method, title: label, done: t('gs.synced'), after }}>
      {label}
    </WriteButton>
  );
  if (!projectId) return null;
  return (
    <div className="games-view" data-testid="games-view">
      {off && (
        <Notice
          tone="bad"
          action={
            <>
              <button type="button" className="btn btn-sm" disabled={read.loading} onClick={after}>
                {t('games.checkAgain')}
              </button>
              <PlanButton project={projectId} form="play-games-services" label={t('gs.setup')} />
            </>
          }
        >
          <b>{t('games.apiOffTitle')}</b> {t('games.apiOffText', { api: text(off.title) })}{' '}
          {typeof off.url === 'string' && <LinkButton url={off.url} />}
        </Notice>
      )}
      <SectionCard title={t('gs.title')} sub={t('gs.sub')} icon="sparkle">
        {!d ? (
          read.error ? <Notice tone="warn">{read.error}</Notice> : <Skeleton lines={4} />
        ) : !apple && !play && findings.length === 0 ? null : (
          <div className="pf-cols games-cols">
            <div>
              <h4>{t('gs.gameCenter')}</h4>
              {apple && (
                <>
                  {typeof apple.error === 'string' ? (
                    <p className="muted">{apple.error}</p>
                  ) : (
                    <dl className="kv">
                      <dt>{t('gs.enabled')}</dt>
                      <dd><Switch value={apple.enabled} /></dd>
                      <dt>{t('gs.capability')}</dt>
                      <dd><Switch value={apple.capability} /></dd>
                      <dt>{t('gs.version', { v: text(apple.version) || '-' })}</dt>
                      <dd><Switch value={apple.versionEnabled} /></dd>
                      <dt>{t('gs.items')}</dt>
                      <dd><Counts part={apple} /></dd>
                    </dl>
                  )}
                  <Findings all={findings} store="apple" />
                  <Pending changes={apple.changes} />
                  {sync('apple.game_center', t('gs.syncApple'))}
                </>
              )}
            </div>
            <div>
              <h4>{t('gs.playGames')}</h4>
              {play && (
                <>
                  <dl className="kv">
                    <dt>{t('gs.projectId')}</dt>
                    <dd>{text(play.appId) ? <span className="mono">{text(play.appId)}</span> : <Chip tone="warn">{t('gs.notSet')}</Chip>}</dd>
                    <dt>{t('gs.resource')}</dt>
                    <dd>{text(play.resource) ? <span className="mono">{text(play.resource)}</span> : <Chip tone="warn">{t('gs.notSet')}</Chip>}</dd>
                    {typeof play.error !== 'string' && (
                      <>
                        <dt>{t('gs.items')}</dt>
                        <dd><Counts part={play} /></dd>
                      </>
                    )}
                  </dl>
                  {typeof play.error === 'string' && <p className="muted">{play.error}</p>}
                  <Findings all={findings} store="play" />
                  <Pending changes={play.changes} />
                  <div className="actions">
                    {sync('play.games', t('gs.syncPlay'), !text(play.appId))}
                    <PlanButton project={projectId} form="play-games-services" label={t('gs.setup')} />
                  </div>
                </>
              )}
            </div>
            {list(d.links).filter(isObj).map((l, i) => (
              <div key={i}>
                {text(l.label)} {typeof l.url === 'string' && <LinkButton url={l.url} />}
              </div>
            ))}
          </div>
        )}
      </SectionCard>
      <SectionCard
        title={t('games.itemsTitle')}
        sub={t('games.itemsSub')}
        icon="star"
        actions={
          <button type="button" className="btn btn-sm" disabled={read.loading} onClick={after}>
            <Icon name="refresh" />
            {t('games.refresh')}
          </button>
        }
        pad={false}
      >
        {items.length === 0 ? (
          <p className="muted pad">{d ? t('games.noItems') : t('games.notReadYet')}</p>
        ) : (
          <div className="table-wrap">
            <table className="table">
              <thead>
                <tr>
                  <th>{t('games.item')}</th>
                  <th>{t('games.name')}</th>
                  <th>{t('games.points')}</th>
                  <th>{t('games.languages')}</th>
                  <th>{t('gs.gameCenter')}</th>
                  <th>{t('gs.playGames')}</th>
                </tr>
              </thead>
              <tbody>
                {items.map((item, i) => {
                  const gcLocales = isObj(item.apple)
                    ? list((item.apple as Obj).locales)
                        .filter(isObj)
                        .filter((l) => l.action !== 'keep')
                        .map((l) => `${text(l.locale)} ${t(`games.${text(l.action)}`)}`)
                    : [];
                  const cell = (store: 'apple' | 'play') => {
                    const part = store === 'apple' ? apple : play;
                    const c = itemCell(item, store, !!part && typeof part.error !== 'string');
                    return c.tone ? (
                      <Chip tone={c.tone} title={c.title}>
                        {t(c.key)}
                      </Chip>
                    ) : (
                      <span className="muted">{t(c.key)}</span>
                    );
                  };
                  return (
                    <tr key={`${text(item.id)}-${i}`}>
                      <td>
                        <Icon name={item.kind === 'leaderboard' ? 'chart' : 'star'} /> <span className="mono">{text(item.id)}</span>{' '}
                        <span className="muted">
                          {t(item.kind === 'leaderboard' ? 'games.leaderboard' : 'games.achievement')}
                          {item.hidden === true ? ` · ${t('games.hidden')}` : ''}
                        </span>
                      </td>
                      <td>{text(item.name)}</td>
                      <td className="num">{text(item.points) || MISSING}</td>
                      <td>
                        {list(item.locales).map(text).join(', ')}
                        {gcLocales.length > 0 && <div className="muted">{t('games.localeChanges', { list: gcLocales.join(', ') })}</div>}
                      </td>
                      <td>{cell('apple')}</td>
                      <td>{cell('play')}</td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
        )}
        <p className="muted pad">{t('games.images')}</p>
      </SectionCard>
      {(configured.length > 0 || suggested.length > 0) && (
        <SectionCard title={t('games.localeMap')} sub={t('games.localeMapSub')} icon="globe">
          <ul className="plain-list">
            {configured.map(([lang, locale]) => (
              <li key={lang}>
                {lang} → {text(locale)} <Chip tone="ok">{t('games.mapSet')}</Chip>
              </li>
            ))}
            {suggested.map((s, i) => (
              <li key={i}>
                {text(s.id)} {text(s.from)} → {text(s.to)} <Chip tone="warn">{t('games.mapSuggested')}</Chip>
              </li>
            ))}
          </ul>
          {suggested.length > 0 && <p className="muted">{t('games.mapHint', { entries: localeHint(suggested) })}</p>}
        </SectionCard>
      )}
    </div>
  );
}
