// The App information tab: the store declarations the app folder's config answers, the questions
// only the user can answer, the cards that push each part to its store and the console steps.
import { useState, type ReactNode } from 'react';
import { exportFileName, declarationsMarkdown } from '../../data/exports/writers';
import { registerExports, useRunExport } from '../../data/exports/ExportMenu';
import { useRead, useWrite } from '../../data/hooks';
import { LinkButton, WriteButton } from '../../data/panels/buttons';
import { FillButton, formsFor, PlanButton } from '../../data/panels/console';
import { Chip } from '../../ds/chips';
import { ReadStateLine } from '../../ds/controls';
import { ProgressBar } from '../../ds/figures';
import { Icon } from '../../ds/icons';
import { SectionCard } from '../../ds/layout';
import { StoreMark } from '../../ds/marks';
import { EmptyState, Notice, Skeleton } from '../../ds/notices';
import { cx, type Tone } from '../../ds/tone';
import { formatRelativeTime } from '../../lib/format';
import { hostApi } from '../../lib/host-api';
import { translate } from '../../lib/i18n';
import { appStoreConnectPrivacyPage } from '../../lib/links';
import type { TabViewProps } from '../app/tab-views';
import {
  accountCreationText,
  areaKeys,
  changeQuestion,
  forMarkdown,
  humanEnum,
  humanPlay,
  isObj,
  notesTone,
  objAt,
  parseDeclarations,
  purposeKey,
  showsDeletion,
  text,
  type Declarations,
  type Deletion,
  type Tri,
} from './model';

const t = translate;

const yesNo = (v: Tri) => (v === true ? t('ai.yes') : v === false ? t('ai.no') : t('ai.notAnswered'));

function Fact({ label, children, tone }: { label: string; children: ReactNode; tone?: Tone }) {
  return (
    <div className={cx('ai-fact', tone && `tone-${tone}`)}>
      <dt>{label}</dt>
      <dd>{children}</dd>
    </div>
  );
}

function TriFact({ label, value }: { label: string; value: Tri }) {
  return (
    <Fact label={label} tone={value === null ? 'warn' : undefined}>
      {value === null ? <Chip tone="warn">{t('ai.notAnswered')}</Chip> : yesNo(value)}
    </Fact>
  );
}

const categoryText = (d: Declarations) => {
  const c = d.appInfo?.categories;
  return c ? [c.primary, c.primarySubOne, c.primarySubTwo].filter(Boolean).map(humanEnum).join(' / ') : '';
};
const priceText = (d: Declarations) => (d.appInfo?.free === false ? t('ai.paid') : t('ai.free'));
const encryptionText = (v: Tri) => (v === null ? t('ai.notAnswered') : v ? t('ai.nonExempt') : t('ai.exemptOnly'));

export default function AppInfoView({ app, status, projectId }: TabViewProps) {
  const folder = projectId && !app.project?.missing ? projectId : null;
  const read = useRead(folder, 'project.declarations');
  const d = read.data !== null && read.data !== undefined ? parseDeclarations(read.data) : null;
  const st = objAt(status, 'app');
  const name = text(st.name) || app.project?.name || app.name;
  const iosStatus = isObj(objAt(st, 'platforms').ios) ? objAt(st, 'platforms').ios : null;
  const appleAppId = text(objAt(objAt(st, 'platforms'), 'ios').appId) || text(isObj(iosStatus) ? iosStatus.id : '');
  registerExports('appinfo', [
    {
      id: 'decl-md',
      label: t('export.declarations'),
      icon: 'text',
      kind: 'md',
      file: exportFileName(name, 'store declarations'),
      disabled: d ? false : t('export.readFirst'),
      build: () => declarationsMarkdown(name, d ? forMarkdown(d) : {}),
    },
    {
      id: 'ds-csv',
      label: t('export.dataSafety'),
      icon: 'database',
      kind: 'csv',
      file: exportFileName(name, 'data safety'),
      disabled: d?.dataSafety ? false : t('ai.noDataSafetyExport'),
      build: () => d?.dataSafety?.csv ?? '',
    },
  ]);
  if (!folder) {
    return (
      <EmptyState illo="apps" title={t('ai.noFolder')} compact>
        {t('ai.noFolderText')}
      </EmptyState>
    );
  }
  if (!d) return read.error ? <Notice tone="bad">{read.error}</Notice> : <Skeleton lines={6} />;
  return (
    <div className="ai-view" data-testid="appinfo-view">
      <Info d={d} name={name} projectId={folder} appleAppId={appleAppId} needsRecord={d.stores.apple && !!iosStatus && !appleAppId} refresh={() => read.refresh(true)} />
      <div className="muted foot">
        {t('ai.foot', { when: read.at ? formatRelativeTime(read.at) : '—' })}{' '}
        <ReadStateLine r={{ data: read.data, at: read.at, loading: read.loading, error: read.error, justNow: read.justNow, refresh: () => read.refresh(true) }} />
      </div>
    </div>
  );
}

function Info({ d, name, projectId, appleAppId, needsRecord, refresh }: { d: Declarations; name: string; projectId: string; appleAppId: string; needsRecord: boolean; refresh: () => void }) {
  const writer = useWrite(projectId);
  const open = d.ask.length;
  const forms = formsFor(d.stores);
  return (
    <>
      <SectionCard title={t('ai.storeInfo')} icon="clipboard">
        <div className="ai-head">
          <b>{name}</b>
          {d.stores.apple && <StoreMark store="ios" />}
          {d.stores.play && <StoreMark store="android" />}
        </div>
        <dl className="ai-facts" data-testid="ai-facts">
          <Fact label={t('ai.openQuestions')} tone={open ? 'warn' : undefined}>
            {open ? open : t('ai.none')}
          </Fact>
          {d.appInfo && (
            <>
              <Fact label={t('ai.category')} tone={categoryText(d) ? undefined : 'warn'}>
                {categoryText(d) || t('ai.notSet')}
              </Fact>
              <Fact label={t('ai.price')}>{priceText(d)}</Fact>
              <Fact label={t('ai.exportCompliance')} tone={d.encryption === null ? 'warn' : undefined}>
                {encryptionText(d.encryption)}
              </Fact>
            </>
          )}
          {d.dataSafety && <TriFact label={t('ai.collects')} value={d.dataSafety.collectsData} />}
        </dl>
      </SectionCard>
      {open ? (
        <SectionCard title={t('ai.questions', { count: open })} sub={t('ai.questionsSub')} icon="question">
          <ul className="ai-questions plain-list" data-testid="ai-questions">
            {d.ask.map((q, n) => (
              <li key={q.id || n} className="ai-question">
                <div className="grow">
                  <div>{q.text}</div>
                  {q.fix && (
                    <div className="muted">
                      <Icon name="wand" /> {q.fix}
                    </div>
                  )}
                </div>
                {q.url && <LinkButton url={q.url} />}
                <Chip tone="outline">{t(areaKeys[q.area] ?? 'ai.areaAppInfo')}</Chip>
              </li>
            ))}
          </ul>
        </SectionCard>
      ) : (
        <Notice tone="ok">{t('ai.noQuestions')}</Notice>
      )}
      {needsRecord && (
        <Notice tone="warn" action={<PlanButton project={projectId} form="apple-app-record" primary />}>
          <b>{t('ai.noRecord')}</b> {t('ai.noRecordText')}
        </Notice>
      )}
      <div className="ai-cards">
        {d.stores.play && d.dataSafety ? (
          <DataSafetyCard d={d} projectId={projectId} name={name} refresh={refresh} />
        ) : d.stores.play ? (
          <SectionCard title={t('ai.dataSafety')} sub={t('ai.dataSafetySub')} icon="shield">
            <EmptyState illo="shield" title={t('ai.noDataSafety')} compact>
              {t('ai.noDataSafetyText')}
            </EmptyState>
          </SectionCard>
        ) : (
          <SectionCard title={t('ai.dataSafety')} icon="shield">
            <EmptyState illo="apps" title={t('ai.notOnPlay')} compact>
              {t('ai.notOnPlayText')}
            </EmptyState>
          </SectionCard>
        )}
        {d.stores.apple && d.appPrivacy ? (
          <AppPrivacyCard d={d} projectId={projectId} appleAppId={appleAppId} />
        ) : d.stores.apple ? (
          <SectionCard title={t('ai.appPrivacy')} sub={t('ai.appPrivacySub')} icon="lock">
            <EmptyState illo="text" title={t('ai.nothingToSuggest')} compact>
              {t('ai.nothingToSuggestText')}
            </EmptyState>
          </SectionCard>
        ) : (
          <SectionCard title={t('ai.appPrivacy')} icon="lock">
            <EmptyState illo="apps" title={t('ai.notOnApple')} compact>
              {t('ai.notOnAppleText')}
            </EmptyState>
          </SectionCard>
        )}
      </div>
      {d.stores.apple && d.appInfo && (
        <div className="ai-cards three">
          <SectionCard
            title={t('ai.appInfoCard')}
            sub={t('ai.appInfoCardSub')}
            icon="clipboard"
            actions={
              <>
                <WriteButton w={{ method: 'apple.appinfo', title: t('ai.pushAppInfo'), done: t('ai.pushed') }} run={writer} icon="upload">
                  {t('ai.push')}
                </WriteButton>
                <PlanButton project={projectId} form="apple-age-rating" />
              </>
            }
          >
            <dl className="ai-facts">
              <Fact label={t('ai.category')}>{categoryText(d) || <Chip tone="warn">{t('ai.notSet')}</Chip>}</Fact>
              <Fact label={t('ai.ageRating')}>
                {d.appInfo.ageRating.length ? d.appInfo.ageRating.map((a) => `${a.question} = ${a.value}`).join(', ') : <Chip tone="warn">{t('ai.everyNone')}</Chip>}
              </Fact>
              <Fact label={t('ai.contentRights')}>
                {d.appInfo.contentRights === 'DOES_NOT_USE_THIRD_PARTY_CONTENT'
                  ? t('ai.noThirdParty')
                  : d.appInfo.contentRights === 'USES_THIRD_PARTY_CONTENT'
                    ? t('ai.thirdParty')
                    : t('ai.notSet')}
              </Fact>
              <Fact label={t('ai.price')}>{priceText(d)}</Fact>
            </dl>
          </SectionCard>
          <SectionCard
            title={t('ai.exportCompliance')}
            sub={t('ai.exportComplianceSub')}
            icon="shield"
            actions={
              <WriteButton
                w={{ method: 'apple.encryption', title: t('ai.answerBuildsTitle'), done: t('ai.pushed') }}
                run={writer}
                icon="upload"
                disabled={d.encryption === null}
                hint={d.encryption === null ? t('ai.answerFirst') : undefined}
              >
                {t('ai.answerBuilds')}
              </WriteButton>
            }
          >
            <Chip tone={d.encryption === null ? 'warn' : d.encryption ? 'info' : 'ok'}>{encryptionText(d.encryption)}</Chip>
            <p className="muted">{t(d.encryption === null ? 'ai.encUnset' : d.encryption ? 'ai.encYes' : 'ai.encNo')}</p>
          </SectionCard>
          <ReviewCard d={d} projectId={projectId} />
        </div>
      )}
      {forms.length > 0 && (
        <SectionCard title={t('ai.consoleTitle')} sub={t('ai.consoleSub')} icon="terminal">
          <ul className="ai-forms plain-list">
            {forms.map((f) => (
              <li key={f.form} className="ai-form">
                <StoreMark store={f.store === 'apple' ? 'ios' : 'android'} />
                <div className="grow">
                  <b>{t(f.nameKey)}</b>
                  <div className="muted">{t(f.textKey)}</div>
                </div>
                {f.fill && <FillButton project={projectId} form={f.form} />}
                {f.plan && <PlanButton project={projectId} form={f.form} />}
              </li>
            ))}
          </ul>
        </SectionCard>
      )}
    </>
  );
}

function ReviewCard({ d, projectId }: { d: Declarations; projectId: string }) {
  const writer = useWrite(projectId);
  const r = d.review;
  const tone = notesTone(r.notesBytes, r.notesMax);
  const share = r.notesMax > 0 ? Math.min(1, r.notesBytes / r.notesMax) : 0;
  return (
    <SectionCard
      className="ai-review"
      title={t('ai.reviewCard')}
      sub={t('ai.reviewCardSub')}
      icon="users"
      actions={
        <WriteButton w={{ method: 'apple.review_details', title: t('ai.pushReviewTitle'), done: t('ai.pushed') }} run={writer} icon="upload">
          {t('ai.push')}
        </WriteButton>
      }
    >
      <dl className="ai-facts">
        <Fact label={t('ai.signIn')}>{r.signInRequired === null ? <Chip tone="warn">{t('ai.notAnswered')}</Chip> : yesNo(r.signInRequired)}</Fact>
        <Fact label={t('ai.contact')} tone={r.contact ? undefined : 'bad'}>
          {r.contact || t('ai.missing')}
        </Fact>
        <Fact label={t('ai.demoAccount')} tone={!r.demoAccount && r.signInRequired === true ? 'bad' : undefined}>
          {r.demoAccount ? `${r.demoAccount} · ••••••••` : r.signInRequired === true ? t('ai.missing') : t('ai.noneNeeded')}
        </Fact>
      </dl>
      <div className="ai-notes" data-testid="ai-notes" data-tone={tone}>
        <div className="row">
          <span className="grow">{t('ai.notes')}</span>
          <span className={cx('num', `tone-${tone}`)}>{t('ai.notesBytes', { n: r.notesBytes, max: r.notesMax })}</span>
        </div>
        <ProgressBar value={share} tone={tone} thin label={t('ai.notes')} />
        <p className={cx(!r.notes && 'muted')}>{r.notes || t('ai.noNotes')}</p>
      </div>
      <p className="muted small">{t('ai.privateLine')}</p>
    </SectionCard>
  );
}

const deletionText = (a: Deletion) => (a === 'auto90' ? t('ai.auto90') : a === 'yes' ? t('ai.yes') : t('ai.no'));

function DataSafetyCard({ d, projectId, name, refresh }: { d: Declarations; projectId: string; name: string; refresh: () => void }) {
  const writer = useWrite(projectId);
  const ds = d.dataSafety!;
  const [showChanges, setShowChanges] = useState(false);
  const openHere = d.ask.filter((q) => q.area === 'dataSafety').length;
  const runExport = useRunExport();
  const saveCsv = () => void runExport({ id: 'ds-csv', label: t('export.dataSafety'), kind: 'csv', file: exportFileName(name, 'data safety'), build: () => ds.csv });
  const changes = ds.uploaded?.changes ?? [];
  return (
    <SectionCard
      title={t('ai.dataSafety')}
      sub={t('ai.dataSafetySub')}
      icon="shield"
      actions={
        <>
          <button type="button" className="btn btn-sm" onClick={saveCsv}>
            <Icon name="download" />
            {t('ai.csv')}
          </button>
          <WriteButton
            w={{ method: 'play.data_safety', title: t('ai.uploadDs'), done: t('ai.dsUploaded'), after: refresh }}
            run={writer}
            icon="upload"
            primary
            hint={t('ai.uploadDsHint')}
          >
            {t('ai.uploadDs')}
          </WriteButton>
        </>
      }
    >
      <dl className="ai-facts">
        <TriFact label={t('ai.collects')} value={ds.collectsData} />
        <TriFact label={t('ai.encrypted')} value={ds.encryptedInTransit} />
        {showsDeletion(ds.accountCreation) && (
          <Fact label={t('ai.deletion')} tone={ds.deletion.answer === null ? 'warn' : undefined}>
            {ds.deletion.answer === null ? (
              <Chip tone="warn">{t('ai.notAnswered')}</Chip>
            ) : (
              <>
                {deletionText(ds.deletion.answer)}
                {ds.deletion.source && <div className="muted small">{t('ai.from', { source: ds.deletion.source })}</div>}
                {ds.deletion.url && <div className="mono small">{ds.deletion.url}</div>}
              </>
            )}
          </Fact>
        )}
        {ds.accountCreation.length > 0 && <Fact label={t('ai.accountCreation')}>{accountCreationText(ds.accountCreation)}</Fact>}
      </dl>
      {!ds.uploaded ? (
        <Notice tone="info">{t('ai.neverUploaded')}</Notice>
      ) : changes.length ? (
        <Notice
          tone="warn"
          action={
            <button type="button" className="btn btn-sm" onClick={() => setShowChanges(!showChanges)}>
              {showChanges ? t('ai.hide') : t('ai.show')}
            </button>
          }
        >
          {t('ai.changedSince', { count: changes.length, when: ds.uploaded.at })}
          {showChanges && (
            <ul className="ai-changes">
              {changes.slice(0, 40).map((c, n) => (
                <li key={n}>
                  {changeQuestion(c.question)}
                  {c.response ? ` · ${c.response}` : ''}: {c.from ?? '∅'} → <b>{c.to ?? '∅'}</b>
                </li>
              ))}
            </ul>
          )}
        </Notice>
      ) : (
        <Notice tone="ok">{t('ai.sameAsUpload', { when: ds.uploaded.at })}</Notice>
      )}
      {openHere > 0 && <p className="tone-warn small">{t('ai.openAbove', { count: openHere })}</p>}
      {ds.types.length > 0 && (
        <table className="table ai-table">
          <thead>
            <tr>
              <th>{t('ai.dataType')}</th>
              <th>{t('ai.collectedFor')}</th>
              <th>{t('ai.sharedFor')}</th>
            </tr>
          </thead>
          <tbody>
            {ds.types.map((x) => (
              <tr key={x.id}>
                <td>
                  <b>{humanPlay(x.id)}</b>
                  <div className="muted small">
                    {x.category}
                    {x.optional ? ` · ${t('ai.optional')}` : ''}
                    {x.ephemeral ? ` · ${t('ai.ephemeral')}` : ''}
                  </div>
                </td>
                <td>
                  {x.collect.map((p) => (
                    <Chip key={p} tone="neutral" dot={false}>
                      {t(purposeKey(p))}
                    </Chip>
                  ))}
                </td>
                <td>
                  {x.shared && x.share.length ? (
                    x.share.map((p) => (
                      <Chip key={p} tone="warn" dot={false}>
                        {t(purposeKey(p))}
                      </Chip>
                    ))
                  ) : (
                    <span className="muted">{t('ai.notShared')}</span>
                  )}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <p className="muted small">{t('ai.dsFoot', { rows: ds.rows })}</p>
    </SectionCard>
  );
}

function AppPrivacyCard({ d, projectId, appleAppId }: { d: Declarations; projectId: string; appleAppId: string }) {
  const ap = d.appPrivacy!;
  const url = appStoreConnectPrivacyPage(appleAppId || null);
  return (
    <SectionCard
      title={t('ai.appPrivacy')}
      sub={t('ai.appPrivacySub')}
      icon="lock"
      actions={
        <>
          <button type="button" className="btn btn-sm" onClick={() => void hostApi.openExternal(url).catch(() => {})}>
            <Icon name="external" />
            {t('ai.openPrivacy')}
          </button>
          <PlanButton project={projectId} form="apple-app-privacy" />
        </>
      }
    >
      <Notice tone="info">{t('ai.privacyNoApi')}</Notice>
      {ap.items.length === 0 ? (
        ap.fromDataSafety ? (
          <EmptyState illo="shield" title={t('ai.noDataCollected')} compact>
            {t('ai.noDataCollectedText')}
          </EmptyState>
        ) : (
          <EmptyState illo="text" title={t('ai.nothingToSuggest')} compact>
            {t('ai.nothingToSuggestText')}
          </EmptyState>
        )
      ) : (
        <table className="table ai-table">
          <thead>
            <tr>
              <th>{t('ai.dataType')}</th>
              <th>{t('ai.purposes')}</th>
              <th>{t('ai.linked')}</th>
              <th>{t('ai.tracking')}</th>
            </tr>
          </thead>
          <tbody>
            {ap.items.map((i, n) => (
              <tr key={`${i.apple}-${n}`}>
                <td>
                  <b>{i.apple}</b>
                  <div className="muted small">
                    {i.category}
                    {i.from.length ? ` · ${i.from.map(humanPlay).join(', ')}` : ''}
                  </div>
                </td>
                <td>
                  {i.purposes.map((p) => (
                    <Chip key={p} tone={p.includes('Third-Party') ? 'warn' : 'neutral'} dot={false}>
                      {p}
                    </Chip>
                  ))}
                </td>
                <td>
                  <Chip tone="warn">{t('ai.yourAnswer')}</Chip>
                </td>
                <td>{i.thirdParty ? <Chip tone="warn">{t('ai.checkShared')}</Chip> : <Chip tone="warn">{t('ai.yourAnswer')}</Chip>}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </SectionCard>
  );
}
