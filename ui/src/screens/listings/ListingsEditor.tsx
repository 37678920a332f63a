// The listing editor of an app folder: each language's texts for Google Play and the App Store
// side by side, checked as the user types, the store details shared by both, saving into the
// folder's files and applying them to the stores.
import { useMemo, useState } from 'react';
import { ApplyPanel, SaveBar } from '../../data/editor/SaveBar';
import { TextField, useEdits } from '../../data/editor/fields';
import { editKey, editStore } from '../../data/edit-store';
import { useWrite } from '../../data/hooks';
import { WriteButton } from '../../data/panels/buttons';
import { Chip } from '../../ds/chips';
import { SectionCard } from '../../ds/layout';
import { Notice } from '../../ds/notices';
import { Tabs } from '../../ds/tabs';
import { translate } from '../../lib/i18n';
import { currentReleases } from '../../app/hero/releases';
import { allReleases, nextVersion } from '../portfolio/model';
import type { EditorViewProps } from '../app/tab-views';
import { AREA, StatusChip, StoreColumn, currentValues, type FieldSpec } from './columns';
import { appleTexts, configValue, entriesOf, isStoreVersion, parseEditable, playTexts, type Editable, type Entry, type Language } from './model';
import { appleLocaleCheck, checkEmail, checkUrl, playLanguageCheck, type Store } from './rules';

const t = translate;
const playFields = ['title', 'short', 'full', 'whatsNew'];
const appleFields = ['name', 'subtitle', 'promotionalText', 'keywords', 'description', 'whatsNew'];

/** The version the App Store apply starts with: the next iOS version, else the next one. */
export function presetVersion(live: unknown): string {
  const releases = allReleases(live);
  const ios = currentReleases(releases as never, 'ios').next?.version;
  return (typeof ios === 'string' && ios) || nextVersion(releases) || '';
}

/** Listing edits pending for a language: its App Store locale and every Play code. */
function unsavedOf(project: string, lang: Language, apple: Entry | null, play: readonly Entry[]): number {
  const playCodes = new Set([...lang.play, ...play.flatMap((p) => [p.lang, ...p.codes])]);
  return editStore.list(project, AREA).filter((e) => {
    const op = e.op;
    if (op.kind !== 'listing') return false;
    if (op.store === 'apple') return !!apple && op.lang === apple.lang;
    return op.store === 'play' && playCodes.has(op.lang);
  }).length;
}

export default function ListingsEditor({ app, projectId, editable, refresh, live }: EditorViewProps) {
  useEdits();
  const e = useMemo(() => parseEditable(editable), [editable]);
  const run = useWrite(projectId);
  const [chosen, setChosen] = useState<string | null>(null);
  const [playCode, setPlayCode] = useState<string | null>(null);
  const [typed, setVersion] = useState<string | null>(null);
  // The preset follows the live read until the user types a version.
  const version = typed ?? presetVersion(live);
  const lang = e.languages.find((l) => l.id === chosen) ?? e.languages[0] ?? null;
  const unsaved = editStore.count(projectId, AREA);
  const hasPlay = !!app.android || e.play.some((p) => p.exists);
  const hasApple = !!app.ios || e.apple.some((a) => a.exists);
  const blocked = unsaved > 0 ? t('ed.saveFirst') : null;
  const files = [e.files.play, e.files.apple, e.files.config].filter(Boolean);

  return (
    <div className="lst-editor" data-testid="listings-editor">
      <SectionCard
        title={t('lst.editTitle')}
        sub={t('lst.editSub')}
        icon="edit"
        actions={
          <>
            {hasPlay && (
              <WriteButton w={{ method: 'play.listing_pull', title: t('lst.pullPlay'), done: t('lst.pulled'), after: refresh }} run={run} icon="download" hint={t(unsaved ? 'lst.pullHintDirty' : 'lst.pullHint')}>
                {t('lst.pullPlay')}
              </WriteButton>
            )}
            {hasApple && (
              <WriteButton w={{ method: 'apple.listing_pull', title: t('lst.pullApple'), done: t('lst.pulled'), after: refresh }} run={run} icon="download" hint={t(unsaved ? 'lst.pullHintDirty' : 'lst.pullHint')}>
                {t('lst.pullApple')}
              </WriteButton>
            )}
          </>
        }
      >
        <p className="muted lst-pull-hint">{t(unsaved ? 'lst.pullHintDirty' : 'lst.pullHint')}</p>
        {unsaved > 0 && <Notice tone="info">{t('lst.pullNotice')}</Notice>}
        {lang && (
          <>
            <Tabs
              label={t('lst.langTabs')}
              panelId="lst-lang-panel"
              value={lang.id}
              onChange={(id) => {
                setChosen(id);
                setPlayCode(null);
              }}
              items={e.languages.map((l) => {
                const { play, apple } = entriesOf(e, l);
                const count = unsavedOf(projectId, l, apple, play);
                return { id: l.id, label: l.id, dot: count > 0, dotTitle: t('lst.unsavedCount', { count }) };
              })}
            />
            <LanguagePanel e={e} lang={lang} projectId={projectId} playCode={playCode} setPlayCode={setPlayCode} />
          </>
        )}
      </SectionCard>

      <SectionCard title={t('lst.detailsTitle')} sub={t('lst.detailsSub')} icon="globe">
        <StoreDetails e={e} projectId={projectId} withVideo={hasPlay} />
      </SectionCard>

      <SaveBar project={projectId} area={AREA} data={editable} files={files} onSaved={refresh} />

      <SectionCard title={t('ed.applyTitle')} sub={t('lst.applySub')} icon="upload">
        <div className="lst-apply">
          {hasPlay && <ApplyPanel project={projectId} method="play.listing" label={t('lst.applyPlay')} done={t('lst.playDone')} blocked={blocked} />}
          {hasApple && (
            <div className="lst-apply-apple">
              <label className="lst-version">
                <span>{t('lst.version')}</span>
                <input className="input input-sm mono" placeholder="2.4.0" value={version} onChange={(ev) => setVersion(ev.target.value.trim())} aria-label={t('lst.version')} />
              </label>
              <ApplyPanel
                project={projectId}
                method="apple.listing"
                args={{ version }}
                label={t('lst.applyApple', { version: version || '\u2026' })}
                done={t('lst.appleDone')}
                disabled={!isStoreVersion(version)}
                blocked={blocked}
              />
            </div>
          )}
          {blocked && <p className="muted lst-blocked">{blocked}</p>}
          <p className="muted lst-note">{t('lst.applyNote')}</p>
        </div>
      </SectionCard>
    </div>
  );
}

function LanguagePanel({
  e,
  lang,
  projectId,
  playCode,
  setPlayCode,
}: {
  e: Editable;
  lang: Language;
  projectId: string;
  playCode: string | null;
  setPlayCode: (code: string) => void;
}) {
  const { play, apple } = entriesOf(e, lang);
  const playEntry = play.find((p) => p.lang === playCode) ?? play[0] ?? null;
  return (
    <div id="lst-lang-panel" role="tabpanel" className="lst-lang">
      {play.length > 1 && (
        <div className="lst-codes" role="group" aria-label={t('lst.playLanguage')}>
          <span className="muted">{t('lst.playLanguage')}</span>
          {play.map((p) => (
            <button key={p.lang} type="button" className="btn btn-sm" aria-pressed={p === playEntry} onClick={() => setPlayCode(p.lang)}>
              {p.lang}
            </button>
          ))}
        </div>
      )}
      {lang.rtl && <Notice tone="info">{t('lst.rtlNotice')}</Notice>}
      {!playEntry && !apple ? (
        <Notice tone="warn">{t('lst.onNeither', { lang: lang.id })}</Notice>
      ) : (
        <div className="lst-cols" dir={lang.rtl ? 'rtl' : undefined}>
          {playEntry && <FolderColumn store="play" entry={playEntry} e={e} projectId={projectId} />}
          {apple && <FolderColumn store="apple" entry={apple} e={e} projectId={projectId} />}
        </div>
      )}
    </div>
  );
}

function FolderColumn({ store, entry, e, projectId }: { store: Store; entry: Entry; e: Editable; projectId: string }) {
  const fields = store === 'play' ? playFields : appleFields;
  const now = currentValues(projectId, store, entry.lang, entry.values, fields);
  const blank = fields.every((f) => (now[f] ?? '').trim() === '');
  const newSection = !entry.exists && blank;
  const findings = newSection
    ? null
    : store === 'play'
      ? playLanguageCheck(entry.lang, playTexts(now), e.appName, e.allowed)
      : appleLocaleCheck(entry.lang, appleTexts(now), e.appleName, e.allowed);
  const limits = e.limits[store];
  const nameHint = t('lst.nameHint');
  const specs: FieldSpec[] =
    store === 'play'
      ? [
          { field: 'title', label: t('lst.f.title'), limit: limits.title, placeholder: e.appName, hint: nameHint },
          { field: 'short', label: t('lst.f.short'), limit: limits.short },
          { field: 'full', label: t('lst.f.full'), limit: limits.full, rows: 10 },
          { field: 'whatsNew', label: t('lst.f.whatsNew'), limit: limits.whatsNew, rows: 4 },
        ]
      : [
          { field: 'name', label: t('lst.f.name'), limit: limits.name, placeholder: e.appleName, hint: nameHint },
          { field: 'subtitle', label: t('lst.f.subtitle'), limit: limits.subtitle },
          { field: 'promotionalText', label: t('lst.f.promotionalText'), limit: limits.promotionalText, rows: 3 },
          { field: 'keywords', label: t('lst.f.keywords'), limit: limits.keywords, mono: true, hint: t('lst.keywordsHint') },
          { field: 'description', label: t('lst.f.description'), limit: limits.description, rows: 10 },
          { field: 'whatsNew', label: t('lst.f.whatsNew'), limit: limits.whatsNew, rows: 4, hint: t('lst.whatsNewHint') },
        ];
  const others = entry.codes.filter((c) => c !== entry.lang);
  const name = store === 'play' ? now.title.trim() || e.appName : now.name.trim() || e.appleName || e.appName;
  return (
    <StoreColumn
      folder={projectId}
      store={store}
      lang={entry.lang}
      saved={entry.values}
      specs={specs}
      findings={findings}
      chips={
        <>
          <StatusChip status={entry.status} />
          {others.length > 0 && <Chip tone="neutral">{t('lst.also', { codes: others.join(', ') })}</Chip>}
        </>
      }
      preview={{
        name,
        sub: store === 'play' ? now.short : now.subtitle,
        promo: store === 'apple' ? now.promotionalText : undefined,
        description: store === 'play' ? now.full : now.description,
      }}
      notices={newSection ? <Notice tone="info">{t('lst.noSection', { lang: entry.lang })}</Notice> : null}
    />
  );
}

const details: ReadonlyArray<{ path: string; label: string; kind?: 'url' | 'email'; hint?: string }> = [
  { path: 'app.supportUrl', label: 'lst.supportUrl', kind: 'url' },
  { path: 'app.marketingUrl', label: 'lst.marketingUrl', kind: 'url' },
  { path: 'app.privacyPolicyUrl', label: 'lst.privacyUrl', kind: 'url' },
  { path: 'app.termsUrl', label: 'lst.termsUrl', kind: 'url', hint: 'lst.termsHint' },
  { path: 'app.website', label: 'lst.website', kind: 'url', hint: 'lst.websiteHint' },
  { path: 'app.contactEmail', label: 'lst.contactEmail', kind: 'email' },
  { path: 'app.copyright', label: 'lst.copyright' },
];

function StoreDetails({ e, projectId, withVideo }: { e: Editable; projectId: string; withVideo: boolean }) {
  const shown = withVideo ? [...details, { path: 'play.video', label: 'lst.video2', kind: 'url' as const, hint: 'lst.videoHint' }] : details;
  return (
    <div className="lst-details">
      {shown.map((d) => {
        const savedRaw = configValue(e.config, d.path);
        const saved = typeof savedRaw === 'string' ? savedRaw : savedRaw === undefined || savedRaw === null ? '' : String(savedRaw);
        const op = { kind: 'config' as const, path: d.path, value: saved };
        const pending = editStore.get(projectId, editKey(op));
        const pendingOp = pending?.op as { value?: unknown; remove?: boolean } | undefined;
        const now = pending ? (pendingOp?.remove ? '' : String(pendingOp?.value ?? '')) : saved;
        const problem = d.kind === 'url' ? checkUrl(now) : d.kind === 'email' ? checkEmail(now) : null;
        return (
          <TextField
            key={d.path}
            project={projectId}
            area={AREA}
            op={op}
            saved={saved}
            label={t(d.label)}
            hint={d.hint ? t(d.hint) : undefined}
            mono={!!d.kind}
            issues={problem ? [{ level: 'error', msg: problem }] : null}
          />
        );
      })}
    </div>
  );
}
