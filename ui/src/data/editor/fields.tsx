// Editor fields of the app page: each shows the pending value of one edit and what is saved,
// records changes in the page's edit store, and marks itself while a change is unsaved.
import { useContext, useState, useSyncExternalStore, type MouseEvent, type ReactNode } from 'react';
import { textFieldMenu } from '../../app/menus/text-field';
import { MenuHostContext } from '../../ds/menu-button';
import { copyText } from '../../lib/clipboard';
import { Chip } from '../../ds/chips';
import { cx } from '../../ds/tone';
import { translate } from '../../lib/i18n';
import { codePoints, editKey, editStore, fieldId, sameValue, type EditOp, type EditStore } from '../edit-store';

export function useEdits(store: EditStore = editStore): number {
  return useSyncExternalStore(store.subscribe, store.snapshot);
}

export interface Issue {
  level: 'error' | 'warn' | 'info';
  msg: string;
}

export function IssueList({ issues }: { issues?: readonly Issue[] | null }) {
  if (!issues?.length) return null;
  return (
    <ul className="issues">
      {issues.map((i, n) => (
        <li key={n} className={cx('issue', `issue-${i.level}`)}>
          {i.msg}
        </li>
      ))}
    </ul>
  );
}

export function CharCount({ n, limit }: { n: number; limit: number }) {
  const tone = n > limit ? 'bad' : n > limit * 0.95 ? 'warn' : undefined;
  return (
    <span className={cx('char-count', tone && `tone-${tone}`)} aria-label={translate('ed.countAria', { n, limit })}>
      {n} / {limit}
    </span>
  );
}

function quoteSaved(value: unknown): string {
  if (value === null || value === undefined || value === '') return translate('ed.empty');
  const text = typeof value === 'string' ? value : JSON.stringify(value);
  const chars = Array.from(text);
  return `\u201c${chars.length > 90 ? `${chars.slice(0, 87).join('')}\u2026` : text}\u201d`;
}

interface FrameProps {
  id: string;
  editKey: string;
  label: ReactNode;
  dirty: boolean;
  hint?: ReactNode;
  issues?: readonly Issue[] | null;
  aside?: ReactNode;
  children: ReactNode;
}

function FieldFrame({ id, editKey: key, label, dirty, hint, issues, aside, children }: FrameProps) {
  return (
    <div className={cx('field', dirty && 'dirty')} data-edit={key}>
      <label htmlFor={id} className="field-label">
        {label}
        {dirty ? <span className="dirty-dot" title={translate('ed.unsavedField')} /> : null}
        {aside}
      </label>
      {children}
      {hint ? <div className="field-hint">{hint}</div> : null}
      <IssueList issues={issues} />
    </div>
  );
}

function WasLine({ saved, onReset }: { saved: unknown; onReset: () => void }) {
  return (
    <div className="field-was">
      <span>{translate('ed.was')}</span> <span className="selectable">{quoteSaved(saved)}</span>{' '}
      <button type="button" className="btn btn-sm btn-ghost" onClick={onReset}>
        {translate('ed.reset')}
      </button>
    </div>
  );
}

function withValue(op: EditOp, value: unknown): EditOp {
  if (op.kind === 'config') {
    if (value === undefined || value === '') return { kind: 'config', path: op.path, remove: true };
    return { kind: 'config', path: op.path, value };
  }
  return { ...op, value } as EditOp;
}

const emailRe = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export interface TextFieldProps {
  project: string;
  area: string;
  op: EditOp;
  saved: unknown;
  label: ReactNode;
  limit?: number;
  multiline?: boolean;
  rows?: number;
  placeholder?: string;
  hint?: ReactNode;
  issues?: readonly Issue[] | null;
  mono?: boolean;
  id?: string;
  disabled?: boolean;
  kind?: 'email' | 'url';
  store?: EditStore;
}

/** A field's own items (copy its value, reset it) above the standard text-field items. */
function useFieldMenu(value: string, pending: boolean, reset: () => void) {
  const open = useContext(MenuHostContext);
  return (event: MouseEvent<HTMLInputElement | HTMLTextAreaElement>) => {
    if (!open) return;
    event.preventDefault();
    (event.nativeEvent as Event & { __twMenu?: boolean }).__twMenu = true;
    const field = event.currentTarget;
    open(
      event.clientX,
      event.clientY,
      [
        { label: translate('cm.copyValue'), icon: 'copy', disabled: value === '', onSelect: () => void copyText(value) },
        { label: translate('ed.reset'), icon: 'rotate', disabled: pending ? false : translate('cm.notChanged'), onSelect: reset },
        'sep',
        ...textFieldMenu(field),
      ],
      { from: field },
    );
  };
}

export function TextField(props: TextFieldProps) {
  const store = props.store ?? editStore;
  useEdits(store);
  const key = editKey(props.op);
  const pending = store.get(props.project, key);
  const value = pending ? pending.op : null;
  const shown = value ? ((value as { value?: unknown }).value ?? '') : (props.saved ?? '');
  const text = typeof shown === 'string' ? shown : String(shown);
  const id = props.id ?? fieldId(key);
  const set = (next: string) => store.set(props.project, withValue(props.op, next), props.area, props.saved);
  const reset = () => store.set(props.project, withValue(props.op, props.saved ?? ''), props.area, props.saved);
  const onContextMenu = useFieldMenu(text, !!pending, reset);
  const issues = [...(props.issues ?? [])];
  if (text && props.kind === 'url' && !/^https?:\/\/\S+$/i.test(text)) issues.push({ level: 'error', msg: translate('ed.badUrl') });
  if (text && props.kind === 'email' && !emailRe.test(text)) issues.push({ level: 'error', msg: translate('ed.badEmail') });
  const common = {
    id,
    value: text,
    placeholder: props.placeholder,
    disabled: props.disabled,
    className: cx('input', props.mono && 'mono'),
    'data-edit': key,
    onChange: (e: { target: { value: string } }) => set(e.target.value),
    onContextMenu,
  };
  return (
    <FieldFrame
      id={id}
      editKey={key}
      label={props.label}
      dirty={!!pending}
      hint={props.hint}
      issues={issues}
      aside={props.limit ? <CharCount n={codePoints(text)} limit={props.limit} /> : null}
    >
      {props.multiline ? <textarea rows={props.rows ?? 3} {...common} /> : <input type={props.kind === 'email' ? 'email' : 'text'} {...common} />}
      {pending ? <WasLine saved={props.saved} onReset={reset} /> : null}
    </FieldFrame>
  );
}

interface PathFieldProps {
  project: string;
  area: string;
  path: string;
  saved: unknown;
  label: ReactNode;
  hint?: ReactNode;
  issues?: readonly Issue[] | null;
  store?: EditStore;
}

function usePath(props: PathFieldProps) {
  const store = props.store ?? editStore;
  useEdits(store);
  const key = `config:${props.path}`;
  const pending = store.get(props.project, key);
  const op = pending?.op as { value?: unknown; remove?: boolean } | undefined;
  const current = pending ? (op?.remove ? undefined : op?.value) : props.saved;
  const set = (value: unknown) =>
    store.set(props.project, value === undefined ? { kind: 'config', path: props.path, remove: true } : { kind: 'config', path: props.path, value }, props.area, props.saved);
  return { key, id: fieldId(key), pending, current, set };
}

export function SelectField(props: PathFieldProps & { options: ReadonlyArray<readonly [string, string]>; allowEmpty?: boolean }) {
  const f = usePath(props);
  const allowEmpty = props.allowEmpty ?? true;
  const shown = f.current === undefined || f.current === null ? '' : String(f.current);
  return (
    <FieldFrame id={f.id} editKey={f.key} label={props.label} dirty={!!f.pending} hint={props.hint} issues={props.issues}>
      <select
        id={f.id}
        className="input"
        data-edit={f.key}
        value={shown}
        onChange={(e) => {
          const v = e.target.value;
          f.set(v === '' ? undefined : v === 'true' ? true : v === 'false' ? false : v);
        }}
      >
        {allowEmpty ? <option value="">{translate('ed.notSet')}</option> : null}
        {props.options.map(([value, text]) => (
          <option key={value} value={value}>
            {text}
          </option>
        ))}
      </select>
    </FieldFrame>
  );
}

export function NumberField(props: PathFieldProps & { min?: number; step?: string }) {
  const f = usePath(props);
  const [typed, setTyped] = useState<string | null>(null);
  const shown = typed ?? (f.current === undefined || f.current === null ? '' : String(f.current));
  const bad = typed !== null && typed.trim() !== '' && !Number.isFinite(Number(typed));
  const issues = [...(props.issues ?? []), ...(bad ? [{ level: 'error' as const, msg: translate('ed.notNumber') }] : [])];
  return (
    <FieldFrame id={f.id} editKey={f.key} label={props.label} dirty={!!f.pending} hint={props.hint} issues={issues}>
      <input
        id={f.id}
        className="input"
        inputMode="decimal"
        data-edit={f.key}
        value={shown}
        min={props.min}
        step={props.step ?? 'any'}
        onChange={(e) => {
          const text = e.target.value;
          setTyped(text);
          if (text.trim() === '') f.set(undefined);
          else if (Number.isFinite(Number(text))) f.set(Number(text));
        }}
      />
      {f.pending ? (
        <WasLine
          saved={props.saved}
          onReset={() => {
            setTyped(null);
            f.set(props.saved === null ? undefined : props.saved);
          }}
        />
      ) : null}
    </FieldFrame>
  );
}

export function parseList(text: string, upper = false): string[] {
  return text
    .split(',')
    .map((s) => s.trim())
    .filter((s) => s !== '')
    .map((s) => (upper ? s.toUpperCase() : s));
}

export function ListField(props: PathFieldProps & { upper?: boolean }) {
  const f = usePath(props);
  const [typed, setTyped] = useState<string | null>(null);
  const list = Array.isArray(f.current) ? f.current.map(String) : [];
  return (
    <FieldFrame id={f.id} editKey={f.key} label={props.label} dirty={!!f.pending} hint={props.hint} issues={props.issues}>
      <input
        id={f.id}
        className="input"
        data-edit={f.key}
        value={typed ?? list.join(', ')}
        onChange={(e) => {
          setTyped(e.target.value);
          const items = parseList(e.target.value, props.upper);
          f.set(items.length ? items : undefined);
        }}
      />
    </FieldFrame>
  );
}

export function JsonField(props: PathFieldProps & { rows?: number }) {
  const f = usePath(props);
  const [typed, setTyped] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const shown = typed ?? (f.current === undefined ? '' : JSON.stringify(f.current, null, 2));
  return (
    <FieldFrame
      id={f.id}
      editKey={f.key}
      label={props.label}
      dirty={!!f.pending}
      hint={props.hint}
      issues={[...(props.issues ?? []), ...(error ? [{ level: 'error' as const, msg: translate('ed.notJson', { error }) }] : [])]}
      aside={<code className="field-path">{props.path}</code>}
    >
      <textarea
        id={f.id}
        rows={props.rows ?? 10}
        className="input mono"
        data-edit={f.key}
        value={shown}
        onChange={(e) => {
          const text = e.target.value;
          setTyped(text);
          if (text.trim() === '') {
            setError(null);
            f.set(undefined);
            return;
          }
          try {
            const value = JSON.parse(text);
            setError(null);
            f.set(value);
          } catch (err) {
            setError(err instanceof Error ? err.message : String(err));
          }
        }}
      />
    </FieldFrame>
  );
}

/** The git state of an area's files, from the editable data of the folder. */
export function GitState({ data, files }: { data: unknown; files: readonly string[] }) {
  const git = data && typeof data === 'object' ? (data as { git?: { repo?: unknown; dirty?: unknown } }).git : undefined;
  if (!git || git.repo !== true) return <Chip tone="neutral">{translate('ed.noGit')}</Chip>;
  const dirty = (Array.isArray(git.dirty) ? git.dirty : []).filter((f): f is string => typeof f === 'string' && files.some((x) => f === x || f.startsWith(`${x}/`)));
  if (dirty.length) return <Chip tone="warn">{translate('ed.gitDirty', { files: dirty.join(', ') })}</Chip>;
  return <Chip tone="ok">{translate('ed.gitClean')}</Chip>;
}

export interface EditPlanData {
  changes?: Array<{ what?: string; also?: string[]; from?: unknown; to?: unknown }>;
  issues?: Array<{ level?: string; where?: string; msg?: string }>;
  files?: Array<{ rel?: string; created?: boolean; masked?: boolean; diff?: string[] }>;
  errors?: number;
}

const show = (v: unknown, missing: string) => (v === undefined || v === null ? missing : typeof v === 'string' ? v : JSON.stringify(v));

export function EditPlan({ plan }: { plan: EditPlanData }) {
  const changes = Array.isArray(plan.changes) ? plan.changes : [];
  const files = Array.isArray(plan.files) ? plan.files : [];
  const issues = (Array.isArray(plan.issues) ? plan.issues : []).map((i) => ({
    level: (i.level === 'error' || i.level === 'warn' ? i.level : 'info') as Issue['level'],
    msg: `${i.where ?? ''}: ${i.msg ?? ''}`,
  }));
  return (
    <div className="edit-plan">
      <ul>
        {changes.map((c, i) => (
          <li key={i}>
            <strong>{c.what}</strong>
            {c.also?.length ? <span> ({translate('ed.also', { codes: c.also.join(', ') })})</span> : null}
            <div className="change">
              {show(c.from, translate('ed.empty'))} → {show(c.to, translate('ed.removed'))}
            </div>
          </li>
        ))}
      </ul>
      <IssueList issues={issues} />
      {files.map((f, i) => (
        <details key={`${f.rel}-${i}`} open={files.length === 1}>
          <summary>
            {f.rel}
            {f.created ? ` · ${translate('ed.newFile')}` : ''}
          </summary>
          {f.masked ? <p>{translate('ed.masked')}</p> : <pre className="diff">{(f.diff ?? []).join('\n')}</pre>}
        </details>
      ))}
    </div>
  );
}

export { sameValue };
