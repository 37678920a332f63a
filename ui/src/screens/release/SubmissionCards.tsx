// "Send for review": the App Store card that submits (or resubmits) a version with a chosen
// build, and the Google Play card that sends a chosen version code to production. Each reads the
// store first and changes it only through the owner action's plan and confirmation.
import { useState, type ReactNode } from 'react';
import { useRead, type ReadView } from '../../data/hooks';
import { consoleAddress, type ConsoleIds } from '../../data/notices';
import { useData } from '../../data/provider';
import { ownerActionButton as OwnerActionButton, planButton as PlanButton } from '../../data/panels/console';
import { Chip } from '../../ds/chips';
import { Icon } from '../../ds/icons';
import { StoreMark } from '../../ds/marks';
import type { Store } from '../../ds/names';
import { ErrorNotice, Notice, Skeleton } from '../../ds/notices';
import { SegmentedControl } from '../../ds/controls';
import type { Tone } from '../../ds/tone';
import { cx } from '../../ds/tone';
import { formatDate, formatRelativeTime } from '../../lib/format';
import { errorText, hostApi } from '../../lib/host-api';
import { translate } from '../../lib/i18n';
import { shareSteps } from './model';
import { appleSteps, itemLabel, parseAppleStatus, parsePlayStatus, platformName, playSteps, readyCount, type StepState, type SubKind } from './submission';

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const t = translate;

const stepChip: Record<StepState, [Tone, string]> = {
  ready: ['ok', 'v2rel.ready'],
  blocked: ['bad', 'v2rel.blocked'],
  todo: ['neutral', 'v2rel.todo'],
  warn: ['warn', 'v2rel.attention'],
};
const kindTone: Record<SubKind, Tone> = { waiting: 'warn', inReview: 'warn', unresolved: 'bad', draft: 'info', emptyDraft: 'info', done: 'ok', other: 'neutral' };

export function SubmissionSection({ projectId, summary, consoleIds }: { projectId: string; summary: Obj; consoleIds: ConsoleIds }) {
  const play = isObj(summary.playRelease) ? summary.playRelease : {};
  const products = isObj(summary.catalog) && Array.isArray(summary.catalog.ios) ? summary.catalog.ios.length : 0;
  return (
    <section className="sub-section" aria-label={t('sub.section')}>
      <h2>{t('sub.section')}</h2>
      <p className="muted">{t('releases.ownerNote')}</p>
      <div className="sub-cards">
        {isObj(summary.apple) && <AppleCard projectId={projectId} products={products} consoleIds={consoleIds} />}
        {isObj(summary.play) && (
          <PlayCard
            projectId={projectId}
            consoleIds={consoleIds}
            managed={typeof play.managedPublishing === 'boolean' ? play.managedPublishing : null}
            countries={typeof play.countries === 'number' ? play.countries : null}
          />
        )}
      </div>
    </section>
  );
}

function Step({ n, state, title, children }: { n: number; state: StepState; title: string; children?: ReactNode }) {
  const [tone, key] = stepChip[state];
  return (
    <li className={cx('sub-step', `is-${state}`)}>
      <span className={cx('lane-dot', state === 'ready' && 'tone-ok')}>{state === 'ready' ? <Icon name="check" /> : state === 'blocked' ? <Icon name="alert" /> : n}</span>
      <div className="grow">
        <div>
          <b>{title}</b> <Chip tone={tone}>{t(key)}</Chip>
        </div>
        {children}
      </div>
    </li>
  );
}

function CardHead({ store, title, notRead, read, steps, consoleIds }: { store: Store; title: string; notRead: string; read: ReadView; steps: StepState[]; consoleIds: ConsoleIds }) {
  const { toast } = useData();
  const done = readyCount(steps);
  const sub = read.data !== null ? (read.fromCache && read.at ? t('common.cachedFrom', { when: formatRelativeTime(read.at) }) : t('common.readWhen', { when: formatRelativeTime(read.at ?? new Date()) })) : read.loading ? t('read.waiting') : notRead;
  return (
    <div className="card-head">
      <StoreMark store={store} className="ic13" />
      <div className="grow">
        <h3>{title}</h3>
        <div className="muted">{sub}</div>
      </div>
      <div className="sub-head-acts">
        <span className={cx('num', done === steps.length && 'tone-ok')} aria-label={t('v2rel.readyCount', { done, total: steps.length })}>
          {done}/{steps.length}
        </span>
        <button type="button" className="btn btn-sm" disabled={read.loading} onClick={() => read.refresh(true)}>
          <Icon name="refresh" className={cx(read.loading && 'spin')} />
          {t('sub.read')}
        </button>
        <button
          type="button"
          className="btn btn-sm btn-ghost"
          title={t('app.consoleHint')}
          onClick={() =>
            void hostApi
              .openExternal(consoleAddress(store === 'ios' ? 'apple.app' : 'play.dashboard', consoleIds))
              .catch((error) => toast({ kind: 'bad', title: t('link.openFailed'), detail: errorText(error) }))
          }
        >
          <Icon name="external" />
          {store === 'ios' ? 'App Store Connect' : 'Play Console'}
        </button>
      </div>
    </div>
  );
}

function AppleCard({ projectId, products, consoleIds }: { projectId: string; products: number; consoleIds: ConsoleIds }) {
  const read = useRead(projectId, 'apple.status', { network: true });
  const s = parseAppleStatus(read.data);
  const [build, setBuild] = useState<string>('');
  const [resolveIaps, setResolveIaps] = useState(false);
  const [withVersion, setWithVersion] = useState(false);
  const steps = appleSteps(s, build || null);
  const open = s.submissions.filter((x) => x.kind !== 'done');
  const args: Record<string, unknown> = { build };
  if (s.toSend) Object.assign(args, { version: s.toSend.version, platform: platformName(s.toSend.platform).toLowerCase() });
  if (resolveIaps) args.resolve_iaps = true;
  const rejectedIap = s.unresolved?.items.some((i) => i.state === 'REJECTED' && i.kind !== 'appStoreVersion');
  const after = () => read.refresh(true);
  return (
    <div className="card sub-card" data-testid="sub-apple">
      <CardHead store="ios" title={t('sub.appleTitle')} notRead={t('sub.appleSub')} read={read} steps={steps} consoleIds={consoleIds} />
      <div className="card-body">
        {read.error && <ErrorNotice error={read.error} keep={read.data !== null} />}
        {read.data === null ? (
          read.loading ? (
            <Skeleton lines={3} />
          ) : (
            <Notice tone="info">
              <b>{t('sub.notRead')}</b> {t('sub.notReadText')}
            </Notice>
          )
        ) : (
          <ol className="sub-steps" aria-label={t('v2rel.steps')}>
            <Step n={1} state={steps[0]} title={t('v2rel.stepRead')}>
              {open.length === 0 ? (
                <span className="muted">{t('sub.noOpen')}</span>
              ) : (
                <ul className="plain-list" aria-label={t('sub.submissions')}>
                  {open.slice(0, 6).map((x) => (
                    <li key={x.id}>
                      <Icon name={x.kind === 'unresolved' ? 'alertCircle' : x.kind === 'emptyDraft' ? 'info' : 'clock'} /> {t(`sub.kind.${x.kind}`)} <span className="mono selectable">{x.id}</span>{' '}
                      {x.date && <span className="muted">{formatDate(x.date)}</span>}
                      {x.kind === 'emptyDraft' && <span className="muted"> · {t('sub.harmless')}</span>}
                      {x.items.map((i) => (
                        <div key={i.id} className="muted">
                          {itemLabel(i, s.versions)}: {i.state}
                          {i.state === 'REJECTED' && ` · ${t(i.kind === 'appStoreVersion' ? 'sub.markVersion' : 'sub.markIap')}`}
                        </div>
                      ))}{' '}
                      <Chip tone={kindTone[x.kind]}>{x.state}</Chip>
                    </li>
                  ))}
                </ul>
              )}
            </Step>
            <Step n={2} state={steps[1]} title={t('v2rel.stepNoOpen')}>
              {s.busy && <Notice tone="info">{t('sub.busy', { state: s.busy.state })}</Notice>}
              {!s.busy && s.unresolved && <Notice tone="bad">{t('sub.unresolvedText')}</Notice>}
            </Step>
            {!s.busy && (
              <>
                <Step n={3} state={steps[2]} title={t('v2rel.stepBuild')}>
                  {s.builds.length > 0 ? (
                    <>
                      <label className="field-inline">
                        <span>{t('sub.build')}</span>
                        <select className="input" value={build} onChange={(e) => setBuild(e.target.value)}>
                          <option value="">{t('sub.pickBuild')}</option>
                          {s.builds.map((b) => (
                            <option key={b.id} value={b.number} disabled={!b.valid}>
                              {[b.number, b.version, b.state, b.uploaded && formatDate(b.uploaded), b.attachedTo && t('sub.attachedTo', { version: b.attachedTo })].filter(Boolean).join(' · ')}
                            </option>
                          ))}
                        </select>
                      </label>
                      <span className="muted">{t('sub.buildHint')}</span>
                    </>
                  ) : (
                    <span className="muted">{t('sub.noBuilds')}</span>
                  )}
                </Step>
                <Step n={4} state={steps[3]} title={t('v2rel.stepVersion')}>
                  {s.toSend ? (
                    <span>
                      {s.toSend.version} ({platformName(s.toSend.platform)}) · {s.toSend.state}
                    </span>
                  ) : (
                    <Chip tone="warn">{t('sub.noVersion')}</Chip>
                  )}
                </Step>
                <Step n={5} state={steps[4]} title={s.unresolved ? t('sub.resubmit') : t('v2rel.stepSend')}>
                  {s.unresolved && (
                    <label className="check">
                      <input type="checkbox" checked={resolveIaps} onChange={(e) => setResolveIaps(e.target.checked)} />
                      {t('sub.resolveIaps')} {rejectedIap && <span className="muted">{t('sub.resolveIapsNeeded')}</span>}
                    </label>
                  )}
                  <OwnerActionButton
                    method={s.unresolved ? 'owner.apple_resubmit' : 'owner.apple_submit'}
                    project={projectId}
                    args={args}
                    label={s.unresolved ? t('sub.resubmit') : t('sub.submit')}
                    lead={s.unresolved ? t('sub.resubmitLead') : t('sub.submitLead')}
                    done={s.unresolved ? t('sub.resubmitted') : t('sub.submitted')}
                    primary
                    disabled={!build || !s.toSend}
                    hint={!build ? t('sub.pickFirst') : undefined}
                    after={after}
                  />
                </Step>
              </>
            )}
          </ol>
        )}
        {read.data !== null && !s.busy && products > 0 && (
          <div className="sub-iap">
            <h4>{t('sub.iapTitle', { count: products })}</h4>
            <p className="muted">{t('sub.iapText')}</p>
            <label className="check">
              <input type="checkbox" checked={withVersion} onChange={(e) => setWithVersion(e.target.checked)} />
              {t('sub.withVersion')}
            </label>
            <OwnerActionButton
              method="owner.apple_iap_submit"
              project={projectId}
              args={withVersion ? { with_version: true } : {}}
              label={t('sub.iapSubmit')}
              lead={t('sub.iapLead')}
              done={t('sub.submitted')}
              after={after}
            />
          </div>
        )}
      </div>
    </div>
  );
}

function PlayCard({ projectId, consoleIds, managed, countries }: { projectId: string; consoleIds: ConsoleIds; managed: boolean | null; countries: number | null }) {
  const read = useRead(projectId, 'play.status', { network: true });
  const s = parsePlayStatus(read.data);
  const [code, setCode] = useState('');
  const [as, setAs] = useState<'completed' | 'inProgress' | 'draft'>('completed');
  const [pct, setPct] = useState(10);
  const chosen = s.codes.some((c) => c.code === code && !c.inProduction) ? code : '';
  const steps = playSteps(managed, s.codes, chosen || null);
  const managedNotice = (
    <>
      {managed === true ? <Notice tone="info">{t('sub.managedOn')}</Notice> : <Notice tone="warn">{t(managed === false ? 'sub.managedOff' : 'sub.managedUnset')}</Notice>}
      {s.production.length > 0 && (
        <p>
          {t('sub.prodNow')}:{' '}
          {s.production.map((r) => `${r.name || r.codes.join(', ')} · ${r.status}${r.fraction !== null ? ` · ${Math.round(r.fraction * 100)} %` : ''}`).join('; ')}
        </p>
      )}
    </>
  );
  const args: Record<string, unknown> = { version_code: chosen, status: as };
  if (as === 'inProgress') args.percent = pct;
  return (
    <div className="card sub-card" data-testid="sub-play">
      <CardHead store="android" title={t('sub.playTitle')} notRead={t('sub.playSub')} read={read} steps={steps} consoleIds={consoleIds} />
      <div className="card-body">
        {read.error && <ErrorNotice error={read.error} keep={read.data !== null} />}
        {read.data === null ? (
          <>
            {managedNotice}
            {read.loading ? (
              <Skeleton lines={3} />
            ) : (
              <Notice tone="info">
                <b>{t('sub.notRead')}</b> {t('sub.playNotReadText')}
              </Notice>
            )}
          </>
        ) : (
          <ol className="sub-steps" aria-label={t('v2rel.steps')}>
            <Step n={1} state={steps[0]} title={t('v2rel.stepRead')}>
              {managedNotice}
            </Step>
            <Step n={2} state={steps[1]} title={t('v2rel.stepCode')}>
              {s.codes.length > 0 ? (
                <>
                  <label className="field-inline">
                    <span>{t('sub.versionCode')}</span>
                    <select className="input" value={chosen} onChange={(e) => setCode(e.target.value)}>
                      <option value="">{t('sub.pickCode')}</option>
                      {s.codes.map((c) => (
                        <option key={c.code} value={c.code} disabled={c.inProduction}>
                          {[c.code, c.name, c.tracks.join(', '), c.inProduction && t('sub.inProduction')].filter(Boolean).join(' · ')}
                        </option>
                      ))}
                    </select>
                  </label>
                  <span className="muted">{t('sub.codeHint')}</span>
                </>
              ) : (
                <span className="muted">{t('sub.noCodes')}</span>
              )}
            </Step>
            <Step n={3} state={steps[2]} title={t('sub.as')}>
              <SegmentedControl
                label={t('sub.as')}
                value={as}
                onChange={setAs}
                options={[
                  { value: 'completed', label: t('sub.sCompleted') },
                  { value: 'inProgress', label: t('sub.sStaged') },
                  { value: 'draft', label: t('sub.sDraft') },
                ]}
              />
              {as === 'inProgress' && (
                <label className="field-inline">
                  <span>{t('roll.share')}</span>
                  <select className="input" value={pct} onChange={(e) => setPct(Number(e.target.value))}>
                    {shareSteps.map((p) => (
                      <option key={p} value={p}>
                        {p} %
                      </option>
                    ))}
                  </select>
                </label>
              )}
            </Step>
            <Step n={4} state={steps[3]} title={as === 'draft' ? t('sub.playDraft') : t('sub.playSend')}>
              <OwnerActionButton
                method="owner.play_production"
                project={projectId}
                args={args}
                label={as === 'draft' ? t('sub.playDraft') : t('sub.playSend')}
                lead={as === 'draft' ? t('sub.playDraftLead') : t('sub.playLead')}
                done={as === 'draft' ? t('sub.playDrafted') : t('sub.playSent')}
                primary={as !== 'draft'}
                disabled={!chosen}
                hint={!chosen ? t('sub.pickCodeFirst') : undefined}
                after={() => read.refresh(true)}
              />
            </Step>
          </ol>
        )}
        <div className="sub-console">
          <h4>{t('sub.consoleStepTitle')}</h4>
          <p className="muted">
            {t('sub.consoleStepText', { countries: countries !== null ? t('sub.countriesN', { count: countries }) : t('sub.countriesAll') })}
          </p>
          <div className="actions">
            <PlanButton project={projectId} form="play-production-countries" label={t('cp.playCountries')} />
            <PlanButton project={projectId} form="play-production-release" label={t('sub.sendChanges')} />
          </div>
        </div>
      </div>
    </div>
  );
}
