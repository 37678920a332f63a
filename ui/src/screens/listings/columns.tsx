// One store's column of a language in the listing editors: its head, the store preview and its
// fields, each checked against the store's rules as the user types.
import type { ReactNode } from 'react';
import { TextField } from '../../data/editor/fields';
import { editKey, editStore, type EditOp } from '../../data/edit-store';
import { Chip } from '../../ds/chips';
import { StoreMark } from '../../ds/marks';
import { cx } from '../../ds/tone';
import { translate } from '../../lib/i18n';
import { findingsOf, textLength, type Finding, type Store } from './rules';

const t = translate;
export const AREA = 'listings';

export const markOf = (store: Store) => (store === 'apple' ? 'ios' : 'android');
export const storeTitle = (store: Store) => (store === 'apple' ? 'App Store' : 'Google Play');

export interface FieldSpec {
  field: string;
  label: string;
  limit?: number;
  rows?: number;
  mono?: boolean;
  placeholder?: string;
  hint?: string;
  disabled?: boolean;
}

const listingOp = (store: Store, lang: string, field: string, value: string): EditOp => ({ kind: 'listing', store, lang, field, value });

/** The texts of a column as shown: each field's staged value when it has one, else the saved one. */
export function currentValues(folder: string, store: Store, lang: string, saved: Record<string, string>, fields: readonly string[]): Record<string, string> {
  const out: Record<string, string> = {};
  for (const field of fields) {
    const pending = editStore.get(folder, editKey(listingOp(store, lang, field, '')));
    const value = pending ? (pending.op as { value?: unknown }).value : saved[field];
    out[field] = typeof value === 'string' ? value : '';
  }
  return out;
}

/** The staged texts of a column, by field. */
export function stagedValues(folder: string, store: Store, lang: string): Record<string, string> {
  const out: Record<string, string> = {};
  for (const e of editStore.list(folder, AREA)) {
    const op = e.op;
    if (op.kind === 'listing' && op.store === store && op.lang === lang) out[op.field] = typeof op.value === 'string' ? op.value : '';
  }
  return out;
}

export interface PreviewTexts {
  name: string;
  sub: string;
  promo?: string;
  description: string;
}

function StorePreview({ p }: { p: PreviewTexts }) {
  const letter = Array.from(p.name.trim())[0]?.toUpperCase() ?? '?';
  const more = textLength(p.description) > 180;
  const shown = more ? `${Array.from(p.description).slice(0, 180).join('')}\u2026` : p.description;
  return (
    <div className="lst-preview">
      <span className="eyebrow">{t('lst.preview')}</span>
      <div className="lst-preview-h">
        <span className="lst-preview-ic" aria-hidden="true">
          {letter}
        </span>
        <div className="lst-preview-t">
          <b>{p.name.trim() || '\u2013'}</b>
          {p.sub ? <span>{p.sub}</span> : <span className="muted">{t('lst.noSubtitle')}</span>}
        </div>
      </div>
      {p.promo ? <p className="lst-preview-promo">{p.promo}</p> : null}
      {p.description ? (
        <p className="lst-preview-d">
          {shown}
          {more && <span className="lst-more"> {t('lst.more')}</span>}
        </p>
      ) : (
        <p className="lst-preview-d muted">{t('lst.noDescription')}</p>
      )}
    </div>
  );
}

export interface StoreColumnProps {
  folder: string;
  store: Store;
  lang: string;
  saved: Record<string, string>;
  specs: readonly FieldSpec[];
  findings: readonly Finding[] | null;
  preview: PreviewTexts;
  chips?: ReactNode;
  notices?: ReactNode;
  footer?: ReactNode;
}

export function StoreColumn({ folder, store, lang, saved, specs, findings, preview, chips, notices, footer }: StoreColumnProps) {
  return (
    <section className={cx('lst-col', `lst-col-${store}`)} data-store={store} aria-label={`${storeTitle(store)} ${lang}`}>
      <div className="lst-col-h">
        <StoreMark store={markOf(store)} />
        <b>{storeTitle(store)}</b>
        <span className="mono muted">{lang}</span>
        <span className="grow" />
        {chips}
      </div>
      <StorePreview p={preview} />
      {notices}
      {specs.map((s) => (
        <TextField
          key={`${lang}:${s.field}`}
          project={folder}
          area={AREA}
          op={listingOp(store, lang, s.field, saved[s.field] ?? '')}
          saved={saved[s.field] ?? ''}
          label={s.label}
          limit={s.limit}
          multiline={!!s.rows}
          rows={s.rows}
          mono={s.mono}
          placeholder={s.placeholder}
          hint={s.hint}
          disabled={s.disabled}
          issues={findings ? findingsOf(findings, s.field) : null}
        />
      ))}
      {footer}
    </section>
  );
}

export function StatusChip({ status }: { status: string | null }) {
  if (!status) return null;
  return <Chip tone="warn">{t(status === 'draft' ? 'lst.draft' : 'lst.notTranslated')}</Chip>;
}
