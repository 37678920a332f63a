// More tools: every command-line method without a tab of its own, as a generated form; reads run
// here, writes go through the dry run and the native confirmation; owner steps are only copied.
import { useEffect, useMemo, useState } from 'react';
import { ErrorNotice, Icon, Pill, SectionCard, SegmentedControl, Skeleton, Toolbar } from '../../ds';
import { cx } from '../../ds/tone';
import { useWrite } from '../../data/hooks';
import { WriteButton } from '../../data/panels/buttons';
import { useData } from '../../data/provider';
import { copyText } from '../../lib/clipboard';
import { errorText, hostApi, makeJobId } from '../../lib/host-api';
import { translate } from '../../lib/i18n';
import type { TabViewProps } from '../app/tab-views';
import {
  buildToolArgs,
  groupEntries,
  isRunnable,
  ownerSteps,
  searchEntries,
  toCatalogue,
  unsignableNumbers,
  type ArgSpec,
  type ToolEntry,
} from './model';

const DENSE_KEY = 'tw.tools.dense';
const readDense = (): boolean => {
  try {
    return localStorage.getItem(DENSE_KEY) === '1';
  } catch {
    return false;
  }
};

export function ToolField({ spec, required, value, onChange }: { spec: ArgSpec; required: boolean; value: unknown; onChange: (v: unknown) => void }) {
  const label = `${spec.name.replace(/_/g, ' ')}${required ? ' *' : ''}`;
  if (spec.type === 'boolean') {
    return (
      <label className="check tl-field" title={spec.description}>
        <input type="checkbox" checked={value === true} onChange={(e) => onChange(e.target.checked)} />
        {label}
      </label>
    );
  }
  if (spec.enum) {
    return (
      <label className="tl-field" title={spec.description}>
        <span>{label}</span>
        <select className="input" value={typeof value === 'string' ? value : ''} onChange={(e) => onChange(e.target.value)}>
          <option value="">{spec.default !== undefined ? translate('tools.default', { value: String(spec.default) }) : '–'}</option>
          {spec.enum.map((v) => (
            <option key={v} value={v}>
              {v}
            </option>
          ))}
        </select>
      </label>
    );
  }
  const numeric = spec.type === 'number' || spec.type === 'integer';
  return (
    <label className="tl-field" title={spec.description}>
      <span>{label}</span>
      <input
        className="input"
        type={numeric ? 'number' : 'text'}
        placeholder={spec.description ?? ''}
        pattern={spec.pattern}
        min={spec.minimum}
        max={spec.maximum}
        value={typeof value === 'string' ? value : ''}
        onChange={(e) => onChange(e.target.value)}
      />
    </label>
  );
}

export function ToolCard({ entry, projectId }: { entry: ToolEntry; projectId: string }) {
  const data = useData();
  const write = useWrite(projectId);
  const [values, setValues] = useState<Record<string, unknown>>({});
  const [busy, setBusy] = useState(false);
  const [answer, setAnswer] = useState<Record<string, unknown> | null>(null);
  const [error, setError] = useState<string | null>(null);
  const args = buildToolArgs(entry.schema, values);
  const runnable = isRunnable(entry.schema, args);
  const bad = entry.read ? [] : unsignableNumbers(args);
  const run = async () => {
    setError(null);
    setBusy(true);
    try {
      const a = await hostApi.call<Record<string, unknown>>(entry.method, projectId, { args }, makeJobId(entry.method));
      setAnswer(a && typeof a === 'object' ? a : {});
    } catch (e) {
      setAnswer(null);
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  const out = answer
    ? typeof answer.output === 'string' && answer.output
      ? answer.output
      : typeof answer.error === 'string' && answer.error
        ? answer.error
        : answer.data !== undefined && answer.data !== null
          ? JSON.stringify(answer.data, null, 2)
          : ''
    : '';
  return (
    <div className="tl-card" data-testid="tool-card" data-method={entry.method}>
      <div className="tl-card-h">
        <Icon name={entry.read ? 'eye' : 'edit'} />
        <strong>{entry.title}</strong>
      </div>
      {entry.description && <p className="muted small">{entry.description}</p>}
      <div className="tl-tags">
        {entry.read ? <Pill tone="info">{translate('tools.read')}</Pill> : <Pill tone="warn">{translate('tools.write')}</Pill>}
        {entry.network && (
          <Pill tone="neutral" icon="cloud">
            {translate('tools.network')}
          </Pill>
        )}
        <code>{entry.method}</code>
      </div>
      {entry.schema.args.length > 0 && (
        <div className="tl-form">
          {entry.schema.args.map((spec) => (
            <ToolField
              key={spec.name}
              spec={spec}
              required={entry.schema.required.includes(spec.name)}
              value={values[spec.name]}
              onChange={(v) => setValues((old) => ({ ...old, [spec.name]: v }))}
            />
          ))}
        </div>
      )}
      <div className="actions">
        {entry.read ? (
          <button type="button" className="btn btn-sm" disabled={busy || !runnable} aria-busy={busy || undefined} onClick={() => void run()}>
            <Icon name={busy ? 'refresh' : 'play'} className={busy ? 'spin' : undefined} />
            {translate('tools.run')}
          </button>
        ) : (
          <WriteButton
            w={{ method: entry.method, args, title: entry.title, done: translate('tools.done', { title: entry.title }) }}
            run={write}
            icon="play"
            disabled={!runnable || bad.length > 0}
            hint={bad.length ? translate('tools.wholeNumber', { names: bad.join(', ') }) : undefined}
          >
            {translate('tools.dryRun')}
          </WriteButton>
        )}
      </div>
      {bad.length > 0 && (
        <p className="bad-text small" data-testid="tool-number-refused">
          {translate('tools.wholeNumber', { names: bad.join(', ') })}
        </p>
      )}
      {error && <ErrorNotice error={error} />}
      {answer && (
        <div className="tl-answer">
          <div className="tl-answer-h">
            <code data-testid="tool-exit">
              {String(answer.command ?? '')} · {translate('tools.exit', { code: String(answer.exitCode ?? '?') })}
            </code>
            <span className="grow" />
            <button
              type="button"
              className="btn btn-sm btn-ghost"
              onClick={() =>
                void copyText(typeof answer.output === 'string' ? answer.output : '').then((ok) => {
                  if (ok) data.toast({ kind: 'ok', title: translate('tools.copied') });
                })
              }
            >
              {translate('tools.copy')}
            </button>
          </div>
          {out && <pre className="tl-out">{out}</pre>}
        </div>
      )}
    </div>
  );
}

export default function ToolsView({ projectId }: TabViewProps) {
  const data = useData();
  const [catalogue, setCatalogue] = useState<Map<string, ToolEntry> | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [open, setOpen] = useState('build');
  const [search, setSearch] = useState('');
  const [dense, setDense] = useState(readDense);
  useEffect(() => {
    let gone = false;
    hostApi.call('system.methods', null, null, null).then(
      (a) => !gone && setCatalogue(toCatalogue(a)),
      (e) => !gone && setLoadError(errorText(e)),
    );
    return () => {
      gone = true;
    };
  }, []);
  const groups = useMemo(() => (catalogue ? groupEntries(catalogue) : []), [catalogue]);
  const total = groups.reduce((n, g) => n + g.entries.length, 0);
  const hits = useMemo(() => searchEntries(groups, search), [groups, search]);
  if (!projectId) return null;
  const choose = (d: boolean) => {
    setDense(d);
    try {
      localStorage.setItem(DENSE_KEY, d ? '1' : '0');
    } catch {
      // Storage refused: the choice lasts while the view is shown.
    }
  };
  const copy = (text: string) =>
    void copyText(text).then((ok) => {
      if (ok) data.toast({ kind: 'ok', title: translate('tools.copied') });
    });
  const openGroup = groups.find((g) => g.id === open);
  return (
    <div className={cx('tlw', dense && 'dense')} data-dense={dense ? 'true' : 'false'}>
      <p className="tl-lead muted">
        <Icon name="info" /> {translate('tools.lead')}
      </p>
      {loadError ? (
        <ErrorNotice error={loadError} />
      ) : !catalogue ? (
        <Skeleton lines={4} />
      ) : (
        <>
          <Toolbar label={translate('tools.filter')}>
            <input
              type="search"
              className="input tl-search"
              placeholder={translate('tools.search', { count: total })}
              aria-label={translate('tools.searchAria')}
              value={search}
              onChange={(e) => setSearch(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === 'Escape') {
                  e.preventDefault();
                  setSearch('');
                }
              }}
            />
            <span className="grow" />
            <SegmentedControl
              label={translate('tools.density')}
              value={dense ? 'list' : 'cards'}
              options={[
                { value: 'cards', label: translate('pf.cards'), icon: 'grid' },
                { value: 'list', label: translate('tools.list'), icon: 'layers' },
              ]}
              onChange={(v) => choose(v === 'list')}
            />
          </Toolbar>
          {search.trim() ? (
            <SectionCard title={translate('tools.results', { count: hits.length })} icon="search">
              {hits.length ? (
                <div className="tl-grid">
                  {hits.map((e) => (
                    <ToolCard key={e.method} entry={e} projectId={projectId} />
                  ))}
                </div>
              ) : (
                <p className="muted">{translate('tools.noHits')}</p>
              )}
            </SectionCard>
          ) : (
            <>
              <div className="tl-groups" role="group" aria-label={translate('tab.tools')}>
                {groups.map((g) => (
                  <button
                    key={g.id}
                    type="button"
                    className={cx('tl-group', open === g.id && 'on')}
                    aria-expanded={open === g.id}
                    aria-controls="tl-open-group"
                    data-group={g.id}
                    onClick={() => setOpen(open === g.id ? '' : g.id)}
                  >
                    <Icon name="sliders" />
                    <strong>{translate(`tools.g.${g.id}`)}</strong>
                    <span className="muted small" data-testid="group-count">
                      {translate('tools.count', { count: g.entries.length })}
                    </span>
                    <span className="small">
                      {open === g.id ? translate('tools.hide') : translate('tools.show')}
                      <Icon name={open === g.id ? 'chevronDown' : 'chevronRight'} />
                    </span>
                  </button>
                ))}
              </div>
              {openGroup && (
                <SectionCard
                  id="tl-open-group"
                  title={translate(`tools.g.${openGroup.id}`)}
                  icon="sliders"
                  sub={translate('tools.count', { count: openGroup.entries.length })}
                >
                  <div className="tl-grid">
                    {openGroup.entries.map((e) => (
                      <ToolCard key={e.method} entry={e} projectId={projectId} />
                    ))}
                  </div>
                </SectionCard>
              )}
            </>
          )}
        </>
      )}
      <SectionCard title={translate('tools.owner')} icon="lock" sub={translate('tools.ownerSub')}>
        {ownerSteps.map((s) => (
          <div key={s.id} className="tl-owner" data-testid="owner-step">
            <span>{translate(`tools.o.${s.id}`)}</span>
            <code className="selectable">{s.command}</code>
            <button type="button" className="btn btn-sm btn-ghost" onClick={() => copy(s.command)}>
              {translate('tools.copy')}
            </button>
          </div>
        ))}
      </SectionCard>
    </div>
  );
}
