// The TestFlight tab: beta groups, testers and recent builds, with What to Test, internal
// groups, missing groups and new testers for apps with a folder.
import { useState } from 'react';
import { useRead, useWrite, type ReadView } from '../../data/hooks';
import { writeButton as WriteButton } from '../../data/panels/buttons';
import { Chip } from '../../ds/chips';
import { KpiTile } from '../../ds/figures';
import { SectionCard } from '../../ds/layout';
import { EmptyState, Notice, Skeleton } from '../../ds/notices';
import { ReadStateLine } from '../../ds/controls';
import { formatDate, MISSING } from '../../lib/format';
import { translate } from '../../lib/i18n';
import type { TabViewProps } from '../app/tab-views';
import { canSetWhatToTest, parseTestFlight, stateChip, usable, type TfBuild, type TfGroup } from './model';

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const t = translate;

function StateChip({ state }: { state: string }) {
  const chip = stateChip(state);
  return chip ? <Chip tone={chip.tone}>{chip.text}</Chip> : <span className="muted">{MISSING}</span>;
}

export default function TestFlightView({ app, status, projectId }: TabViewProps) {
  const platforms = isObj(status) && isObj(status.app) && isObj(status.app.platforms) ? status.app.platforms : null;
  const onIos = platforms ? isObj(platforms.ios) : !!app.ios;
  const read = useRead(app.target, 'apple.testflight_status', { skip: !onIos, network: true });
  const folder = !!projectId && !app.project?.missing;
  const [open, setOpen] = useState<{ build: string; mode: 'what' | 'groups' } | null>(null);
  if (!onIos) {
    return (
      <EmptyState illo="plane" title={t('tf.noIos')} compact>
        {t('tf.noIosText')}
      </EmptyState>
    );
  }
  if (read.data === null) {
    if (read.loading) return <Skeleton lines={4} />;
    return (
      <EmptyState
        illo="plane"
        title={t('tf.emptyTitle')}
        actions={
          <button type="button" className="btn btn-primary" onClick={() => read.refresh(true)}>
            {t('tf.read')}
          </button>
        }
      >
        {t('tf.emptyText')}
        {read.error && <Notice tone="bad">{read.error}</Notice>}
      </EmptyState>
    );
  }
  const s = parseTestFlight(read.data);
  const internal = s.groups.filter((g) => g.internal).length;
  const ready = s.builds.filter(usable).length;
  return (
    <div className="tf-view" data-testid="testflight-view">
      <div className="kpis">
        <KpiTile label={t('tf.testers')} value={s.groups.reduce((n, g) => n + g.testers, 0)} sub={t('v2rel.tfInGroups', { count: s.groups.length })} />
        <KpiTile label={t('v2rel.tfGroups')} value={s.groups.length} sub={t('v2rel.tfSplit', { internal, external: s.groups.length - internal })} />
        <KpiTile label={t('tf.builds')} value={s.builds.length} />
        <KpiTile label={t('v2rel.tfUsable')} value={ready} tone={ready > 0 ? 'ok' : undefined} />
      </div>
      <ReadStateLine r={{ data: read.data, at: read.at, loading: read.loading, error: read.error, justNow: read.justNow, refresh: () => read.refresh(true) }} />
      {s.missingGroups.length > 0 && (
        <Notice
          tone="warn"
          action={folder && projectId ? <GroupsSync projectId={projectId} after={() => read.refresh(true)} /> : undefined}
        >
          {t('tf.missingGroups', { groups: s.missingGroups.join(', ') })}
        </Notice>
      )}
      <SectionCard title={t('v2rel.tfGroups')} icon="users">
        {s.groups.length === 0 ? (
          <p className="muted">{t('tf.noGroups')}</p>
        ) : (
          <div className="grid-cards">
            {s.groups.map((g) => (
              <div key={g.id || g.name} className="card pad">
                <b>{g.name}</b> <Chip tone={g.internal ? 'info' : 'accent'}>{t(g.internal ? 'tf.internal' : 'tf.external')}</Chip>
                <div className="muted">
                  {g.testers} {t('tf.testers')} · {g.builds === 'all' ? t('tf.all') : g.builds} {t('tf.builds')} · {t(g.publicLink ? 'tf.publicOn' : 'tf.publicOff')}
                </div>
              </div>
            ))}
          </div>
        )}
      </SectionCard>
      <SectionCard title={t('tf.buildsTitle')} sub={t('tf.buildsSub')} icon="layers">
        {s.builds.length === 0 ? (
          <p className="muted">{t('tf.noBuilds')}</p>
        ) : (
          <ul className="tf-builds plain-list">
            {s.builds.map((b, i) => (
              <li key={`${b.build}-${i}`} className="tf-build">
                <div className="tf-build-row">
                  <b className="num">{b.version || MISSING}</b>
                  <span className="muted">
                    {t('col.build')} {b.build || MISSING}
                  </span>
                  {b.uploaded && <span className="muted">{formatDate(b.uploaded)}</span>}
                  <span title={t('tf.processing')}>
                    <StateChip state={b.processing} />
                  </span>
                  <span title={t('tf.internalTesting')}>
                    <StateChip state={b.internal} />
                  </span>
                  <span title={t('tf.externalTesting')}>
                    <StateChip state={b.external} />
                  </span>
                  {folder && usable(b) && (
                    <span className="actions">
                      {(['what', 'groups'] as const).map((mode) => (
                        <button
                          key={mode}
                          type="button"
                          className="btn btn-sm"
                          aria-pressed={open?.build === b.build && open.mode === mode}
                          onClick={() => setOpen(open?.build === b.build && open.mode === mode ? null : { build: b.build, mode })}
                        >
                          {t(mode === 'what' ? 'tf.what' : 'tf.groupsBtn')}
                        </button>
                      ))}
                    </span>
                  )}
                </div>
                {folder && projectId && open?.build === b.build && (
                  <BuildEditor
                    mode={open.mode}
                    build={b}
                    groups={s.groups.filter((g) => g.internal)}
                    projectId={projectId}
                    done={() => {
                      setOpen(null);
                      read.refresh(true);
                    }}
                  />
                )}
              </li>
            ))}
          </ul>
        )}
      </SectionCard>
      {folder && projectId && s.groups.length > 0 && <TestersCard projectId={projectId} groups={s.groups} read={read} />}
    </div>
  );
}

function GroupsSync({ projectId, after }: { projectId: string; after: () => void }) {
  const w = useWrite(projectId);
  return (
    <WriteButton
      icon="plus"
      run={w}
      hint={t('tf.groupsSyncHint')}
      w={{ method: 'apple.testflight_groups', title: t('tf.groupsSync'), done: t('tf.groupsSynced'), after }}
    >
      {t('tf.groupsSync')}
    </WriteButton>
  );
}

function BuildEditor({ mode, build, groups, projectId, done }: { mode: 'what' | 'groups'; build: TfBuild; groups: TfGroup[]; projectId: string; done: () => void }) {
  const w = useWrite(projectId);
  const [text, setText] = useState('');
  const [chosen, setChosen] = useState<string[]>(groups.map((g) => g.name));
  const base: Record<string, unknown> = { build: build.build, ...(build.version ? { version: build.version } : {}) };
  if (mode === 'what') {
    return (
      <div className="tf-editor">
        <label>
          {t('tf.whatToTest', { build: build.build })}
          <textarea className="input" rows={3} maxLength={4000} placeholder={t('tf.whatPlaceholder')} value={text} onChange={(e) => setText(e.target.value)} />
        </label>
        <div className="actions">
          <WriteButton
            icon="send"
            run={w}
            primary
            disabled={!canSetWhatToTest(text)}
            w={{ method: 'apple.testflight_what_to_test', args: { ...base, text: text.trim() }, title: t('tf.whatSave'), done: t('tf.whatSaved'), after: done }}
          >
            {t('tf.whatSave')}
          </WriteButton>
          <WriteButton
            icon="send"
            run={w}
            hint={t('tf.whatFromFileHint')}
            w={{ method: 'apple.testflight_what_to_test', args: base, title: t('tf.whatFromFile'), done: t('tf.whatSaved'), after: done }}
          >
            {t('tf.whatFromFile')}
          </WriteButton>
        </div>
      </div>
    );
  }
  return (
    <div className="tf-editor">
      <b>{t('tf.toInternal', { build: build.build })}</b>
      {groups.length === 0 ? (
        <p className="muted">{t('tf.noInternal')}</p>
      ) : (
        <div className="chips">
          {groups.map((g) => (
            <button
              key={g.name}
              type="button"
              className="chip-btn"
              aria-pressed={chosen.includes(g.name)}
              onClick={() => setChosen(chosen.includes(g.name) ? chosen.filter((n) => n !== g.name) : [...chosen, g.name])}
            >
              {g.name} <span className="num">{g.testers}</span>
            </button>
          ))}
        </div>
      )}
      <div className="actions">
        <WriteButton
            icon="send"
          run={w}
          primary
          disabled={chosen.length === 0}
          w={{ method: 'apple.testflight_distribute', args: { ...base, groups: chosen.join(',') }, title: t('tf.distribute'), done: t('tf.distributed'), after: done }}
        >
          {t('tf.distribute')}
        </WriteButton>
      </div>
      <p className="muted">{t('tf.externalNote')}</p>
    </div>
  );
}

function TestersCard({ projectId, groups, read }: { projectId: string; groups: TfGroup[]; read: ReadView }) {
  const w = useWrite(projectId);
  const [group, setGroup] = useState('');
  return (
    <SectionCard title={t('tf.testersTitle')} sub={t('tf.testersSub')} icon="users">
      <div className="actions">
        <label className="field-inline">
          <span>{t('tf.testersGroup')}</span>
          <select className="input" value={group} onChange={(e) => setGroup(e.target.value)}>
            <option value="">{t('tf.testersAll')}</option>
            {groups.map((g) => (
              <option key={g.name} value={g.name}>
                {g.name}
              </option>
            ))}
          </select>
        </label>
        <WriteButton
            icon="send"
          run={w}
          hint={t('tf.testersHint')}
          w={{ method: 'owner.testflight_testers', args: group ? { groups: group } : {}, title: t('tf.testersAdd'), done: t('tf.testersDone'), after: () => read.refresh(true) }}
        >
          {t('tf.testersAdd')}
        </WriteButton>
      </div>
      <p className="muted">{t('tf.testersNote')}</p>
    </SectionCard>
  );
}
