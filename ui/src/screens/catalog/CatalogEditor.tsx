// The catalog part of the app folder's config: one-time products and subscription groups with
// their prices and texts, saved to the config file, then applied to the stores.
import { useState } from 'react';
import { ApplyPanel, SaveBar } from '../../data/editor/SaveBar';
import { JsonField, ListField, NumberField, SelectField, TextField, useEdits } from '../../data/editor/fields';
import { editStore } from '../../data/edit-store';
import { Chip } from '../../ds/chips';
import { Icon } from '../../ds/icons';
import { SectionCard } from '../../ds/layout';
import { StoreMark } from '../../ds/marks';
import { EmptyState, Notice } from '../../ds/notices';
import { translate } from '../../lib/i18n';
import type { EditorViewProps } from '../app/tab-views';
import { groupPath, itemPath } from './model';

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const text = (v: unknown): string => (typeof v === 'string' ? v : typeof v === 'number' && Number.isFinite(v) ? String(v) : '');
const t = translate;
const AREA = 'catalog';
const PERIODS = ['P1W', 'P1M', 'P2M', 'P3M', 'P6M', 'P1Y'] as const;

interface Limits {
  name: number;
  description: number;
}

function limitsOf(v: unknown): Limits {
  const l = isObj(v) ? v : {};
  const n = (x: unknown, fallback: number) => (typeof x === 'number' && Number.isFinite(x) && x > 0 ? x : fallback);
  return { name: n(l.name, 30), description: n(l.description, 45) };
}

interface Ctx {
  project: string;
  languages: string[];
}

function ItemTexts({ ctx, path, item, limits, benefits }: { ctx: Ctx; path: string; item: Obj; limits: Limits; benefits?: boolean }) {
  const listings = isObj(item.listings) ? item.listings : {};
  return (
    <div className="cat-texts">
      {ctx.languages.map((lang) => {
        const l = isObj(listings[lang]) ? listings[lang] : {};
        const nameKey = 'name' in l && !('title' in l) ? 'name' : 'title';
        const base = `${path}.listings.${lang}`;
        return (
          <div key={lang} className="cat-lang">
            <b className="mono">{lang}</b>
            <TextField project={ctx.project} area={AREA} op={{ kind: 'config', path: `${base}.${nameKey}`, value: text(l[nameKey]) }} saved={text(l[nameKey])} label={t('ed.itemName')} limit={limits.name} />
            <TextField
              project={ctx.project}
              area={AREA}
              op={{ kind: 'config', path: `${base}.description`, value: text(l.description) }}
              saved={text(l.description)}
              label={t('ed.itemDescription')}
              limit={limits.description}
            />
            {benefits && <ListField project={ctx.project} area={AREA} path={`${base}.benefits`} saved={l.benefits} label={t('ed.benefits')} hint={t('ed.benefitsHint')} />}
          </div>
        );
      })}
    </div>
  );
}

function ItemHead({ open, toggle, id, chip, usd, unsaved }: { open: boolean; toggle: () => void; id: string; chip: string; usd: unknown; unsaved?: number }) {
  return (
    <button type="button" className="cat-item-h" aria-expanded={open} onClick={toggle}>
      <Icon name={open ? 'chevronDown' : 'chevronRight'} />
      <Icon name="tag" />
      <b className="mono">{id}</b>
      {chip && <Chip tone="outline">{chip}</Chip>}
      <span className="grow" />
      {unsaved ? <Chip tone="warn">{t('ed.unsaved', { count: unsaved })}</Chip> : null}
      {text(usd) && <span className="num">${text(usd)}</span>}
    </button>
  );
}

function BadId({ id }: { id: string }) {
  return <Notice tone="warn">{t('ed.badId', { id })}</Notice>;
}

function unsavedUnder(project: string, path: string): number {
  const prefix = `config:${path}`;
  return editStore.list(project, AREA).filter((e) => e.key === prefix || e.key.startsWith(`${prefix}.`)).length;
}

function textField(ctx: Ctx, path: string, value: unknown, label: string, extra: { limit?: number; multiline?: boolean; rows?: number; mono?: boolean } = {}) {
  return <TextField project={ctx.project} area={AREA} op={{ kind: 'config', path, value: text(value) }} saved={text(value)} label={label} {...extra} />;
}

export function ProductEditor({ ctx, item, limits }: { ctx: Ctx; item: Obj; limits: Limits }) {
  const [open, setOpen] = useState(false);
  const id = text(item.id);
  const path = itemPath('product', id);
  if (!path) return <BadId id={id} />;
  return (
    <div className="cat-item" data-item={id}>
      <ItemHead open={open} toggle={() => setOpen(!open)} id={id} chip={text(item.type)} usd={item.usd} unsaved={unsavedUnder(ctx.project, path)} />
      {open && (
        <div className="cat-item-b">
          <NumberField project={ctx.project} area={AREA} path={`${path}.usd`} saved={item.usd} label={t('ed.usd')} hint={t('ed.usdHint')} min={0} />
          {textField(ctx, `${path}.referenceName`, item.referenceName, t('ed.refName'), { limit: 64 })}
          {textField(ctx, `${path}.reviewNote`, item.reviewNote, t('ed.reviewNote'), { limit: 4000, multiline: true, rows: 2 })}
          {textField(ctx, `${path}.reviewScreenshot`, item.reviewScreenshot, t('ed.reviewShot'), { mono: true })}
          <SelectField
            project={ctx.project}
            area={AREA}
            path={`${path}.familySharable`}
            saved={item.familySharable}
            label={t('ed.family')}
            options={[
              ['true', t('common.yes')],
              ['false', t('common.no')],
            ]}
          />
          <ItemTexts ctx={ctx} path={path} item={item} limits={limits} />
          <JsonField project={ctx.project} area={AREA} path={`${path}.offerCodes`} saved={item.offerCodes} label={t('ed.offerCodes')} hint={t('ed.offerCodesHint')} rows={5} />
        </div>
      )}
    </div>
  );
}

export function SubscriptionEditor({ ctx, group, item, limits }: { ctx: Ctx; group: string; item: Obj; limits: Limits }) {
  const [open, setOpen] = useState(false);
  const id = text(item.id);
  const path = itemPath('subscription', id, group);
  if (!path) return <BadId id={id} />;
  const json = (member: string, label: string, rows: number, hint?: string) => (
    <JsonField project={ctx.project} area={AREA} path={`${path}.${member}`} saved={item[member]} label={label} hint={hint} rows={rows} />
  );
  return (
    <div className="cat-item" data-item={id}>
      <ItemHead open={open} toggle={() => setOpen(!open)} id={id} chip={text(item.period)} usd={item.usd} />
      {open && (
        <div className="cat-item-b">
          <NumberField project={ctx.project} area={AREA} path={`${path}.usd`} saved={item.usd} label={t('ed.usd')} hint={t('ed.usdHint')} min={0} />
          <NumberField project={ctx.project} area={AREA} path={`${path}.level`} saved={item.level} label={t('ed.level')} hint={t('ed.levelHint')} min={1} step="1" />
          <SelectField
            project={ctx.project}
            area={AREA}
            path={`${path}.period`}
            saved={item.period}
            label={t('ed.period')}
            hint={t('ed.periodHint')}
            allowEmpty={false}
            options={PERIODS.map((p) => [p, t(`ed.period${p}`)] as const)}
          />
          {textField(ctx, `${path}.referenceName`, item.referenceName, t('ed.refName'), { limit: 64 })}
          {textField(ctx, `${path}.reviewNote`, item.reviewNote, t('ed.reviewNote'), { limit: 4000, multiline: true, rows: 2 })}
          <ItemTexts ctx={ctx} path={path} item={item} limits={limits} benefits />
          {json('intro', t('ed.intro'), 4, t('ed.introHint'))}
          {json('offers', t('ed.offers'), 5)}
          {json('offerCodes', t('ed.offerCodes'), 5, t('ed.offerCodesHint'))}
          {json('winBack', t('ed.winBack'), 5, t('ed.winBackHint'))}
        </div>
      )}
    </div>
  );
}

export default function CatalogEditor({ projectId, editable, refresh }: EditorViewProps) {
  useEdits();
  const d = isObj(editable) ? editable : {};
  const config = isObj(d.config) ? d.config : {};
  const products = list(config.products).filter(isObj);
  const groups = list(config.subscriptions).filter(isObj);
  const languages = list(d.languages)
    .map((l) => (isObj(l) ? text(l.id) : text(l)))
    .filter(Boolean);
  const ctx: Ctx = { project: projectId, languages };
  const blocked = editStore.count(projectId, AREA) > 0 ? t('ed.saveFirst') : null;
  if (products.length === 0 && groups.length === 0) {
    return (
      <SectionCard title={t('ed.catalogTitle')} icon="edit">
        <EmptyState compact illo="catalog" title={t('ed.catalogEmpty')}>
          {t('ed.catalogEmptyText')}
        </EmptyState>
      </SectionCard>
    );
  }
  const limits = isObj(d.limits) ? d.limits : {};
  const iap = limitsOf(limits.iap);
  const appleSub = limitsOf(limits.appleSub);
  const files = isObj(d.files) && text(d.files.config) ? [text(d.files.config)] : [];
  const hasPlay = d.play === true || isObj(d.play) || (Array.isArray(d.play) && d.play.length > 0);
  const hasApple = d.apple === true || isObj(d.apple) || (Array.isArray(d.apple) && d.apple.length > 0);
  const apply = (method: string, label: string, done: string) => (
    <ApplyPanel key={method} project={projectId} method={method} label={label} done={done} blocked={blocked} disabled={!!blocked} hint={blocked ?? undefined} />
  );
  return (
    <div className="scr-catalog cat-editor" data-testid="catalog-editor">
      {products.length > 0 && (
        <SectionCard title={t('ed.productsTitle')} icon="edit" sub={t('ed.productsSub')}>
          {products.map((item, i) => (
            <ProductEditor key={`${text(item.id)}-${i}`} ctx={ctx} item={item} limits={iap} />
          ))}
        </SectionCard>
      )}
      {groups.map((group, i) => {
        const name = text(group.name);
        const gpath = groupPath(name);
        const glistings = isObj(group.listings) ? group.listings : {};
        return (
          <SectionCard key={`${name}-${i}`} title={t('ed.groupTitle', { name })} icon="layers" sub={t('ed.groupSub')}>
            {gpath === null ? (
              <BadId id={name} />
            ) : (
              <>
                {languages.map((lang) => {
                  const l = isObj(glistings[lang]) ? glistings[lang] : {};
                  return (
                    <div key={lang} className="cat-lang">
                      <b className="mono">{lang}</b>
                      {textField(ctx, `${gpath}.listings.${lang}.name`, l.name, t('ed.groupName'), { limit: 30 })}
                    </div>
                  );
                })}
                {list(group.subscriptions)
                  .filter(isObj)
                  .map((item, j) => (
                    <SubscriptionEditor key={`${text(item.id)}-${j}`} ctx={ctx} group={name} item={item} limits={appleSub} />
                  ))}
              </>
            )}
          </SectionCard>
        );
      })}
      <SaveBar project={projectId} area={AREA} data={editable} files={files} onSaved={refresh} />
      <SectionCard title={t('ed.applyTitle')} icon="upload" sub={t('ed.applyCatalogSub')}>
        <div className="cat-sync">
          {hasPlay && (
            <div className="cat-sync-col">
              <h3>
                <StoreMark store="android" /> Google Play
              </h3>
              {products.length > 0 && apply('play.products', t('ed.applyPlayProducts'), t('act.synced'))}
              {groups.length > 0 && apply('play.subscriptions', t('ed.applyPlaySubs'), t('act.synced'))}
            </div>
          )}
          {hasApple && (
            <div className="cat-sync-col">
              <h3>
                <StoreMark store="ios" /> App Store
              </h3>
              {products.length > 0 && apply('apple.iap', t('ed.applyAppleIap'), t('ai.pushed'))}
              {groups.length > 0 && apply('apple.subscriptions', t('ed.applyAppleSubs'), t('ai.pushed'))}
              {products.length > 0 && apply('apple.iap_review', t('ed.applyIapReview'), t('act.uploaded'))}
            </div>
          )}
        </div>
        <p className="cat-note muted small">
          <Icon name="shield" /> {t('ed.priceGate')}
        </p>
      </SectionCard>
    </div>
  );
}
