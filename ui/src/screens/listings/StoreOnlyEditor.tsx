// The listing editor of an app without a folder: the live texts of both stores, changed straight
// on each store per language after its dry run and the confirm dialog.
import { useMemo, useState } from 'react';
import { ApplyPanel } from '../../data/editor/SaveBar';
import { useEdits } from '../../data/editor/fields';
import { editStore } from '../../data/edit-store';
import { useRead } from '../../data/hooks';
import { ReadStateLine } from '../../ds/controls';
import { SectionCard } from '../../ds/layout';
import { EmptyState, Notice, Skeleton } from '../../ds/notices';
import { Tabs } from '../../ds/tabs';
import { translate } from '../../lib/i18n';
import type { TabViewProps } from '../app/tab-views';
import { AREA, StoreColumn, currentValues, stagedValues, storeTitle, type FieldSpec } from './columns';
import { alwaysEditable, liveLanguages, parseLive } from './model';
import { appleLocaleCheck, appleLimits, playLanguageCheck, playLimits, type Finding, type Store } from './rules';

const t = translate;
const playFields = ['title', 'short', 'full'];
const appleFields = ['name', 'subtitle', 'promotionalText', 'keywords', 'description', 'whatsNew'];

export default function StoreOnlyEditor({ app }: TabViewProps) {
  useEdits();
  const folder = app.target;
  const read = useRead(folder, 'listing.live', { network: true });
  const l = useMemo(() => parseLive(read.data), [read.data]);
  const [chosen, setChosen] = useState<string | null>(null);

  if (read.data === null || read.data === undefined) {
    if (read.loading) return <Skeleton lines={6} />;
    return (
      <EmptyState
        illo="cloud"
        title={t('lst.notRead')}
        actions={
          <button type="button" className="btn btn-primary" onClick={() => read.refresh(true)}>
            {t('lst.readStores')}
          </button>
        }
      >
        {read.error ?? t('lst.liveNote')}
      </EmptyState>
    );
  }
  const langs = liveLanguages(l);
  const lang = langs.includes(chosen ?? '') ? (chosen as string) : (langs[0] ?? null);
  const play = lang ? l.play.find((p) => p.language === lang) : undefined;
  const apple = lang ? l.apple?.locales.find((a) => a.locale === lang) : undefined;
  const after = () => read.refresh(true);

  return (
    <div className="lst-live" data-testid="listings-live">
      {(['play', 'apple'] as const).map((store) =>
        l.errors[store] ? (
          <Notice key={store} tone="bad">
            {t('lst.storeError', { store: storeTitle(store), error: l.errors[store] as string })}
          </Notice>
        ) : null,
      )}
      <SectionCard
        title={t('lst.liveEditTitle')}
        sub={t('lst.liveEditSub')}
        icon="edit"
        actions={<ReadStateLine r={{ data: read.data, at: read.at, loading: read.loading, error: read.error, justNow: read.justNow, refresh: () => read.refresh(true) }} />}
      >
        <Notice tone="info">{t('lst.liveNote')}</Notice>
        {lang && (
          <>
            <Tabs
              label={t('lst.langTabs')}
              panelId="lst-live-panel"
              value={lang}
              onChange={setChosen}
              items={langs.map((id) => {
                const count = editStore.list(folder, AREA).filter((e) => e.op.kind === 'listing' && e.op.lang === id).length;
                return { id, label: id, dot: count > 0, dotTitle: t('lst.unsavedCount', { count }) };
              })}
            />
            <div id="lst-live-panel" role="tabpanel" className="lst-lang">
              {!play && !apple ? (
                <Notice tone="warn">{t('lst.onNeither', { lang })}</Notice>
              ) : (
                <div className="lst-cols">
                  {play && (
                    <LiveColumn
                      folder={folder}
                      store="play"
                      lang={lang}
                      saved={{ title: play.title, short: play.short, full: play.full }}
                      appName={app.name}
                      editable
                      after={after}
                    />
                  )}
                  {apple && <LiveColumn folder={folder} store="apple" lang={lang} saved={apple.values} appName={app.name} editable={l.apple?.editable !== false} after={after} />}
                </div>
              )}
            </div>
          </>
        )}
      </SectionCard>
    </div>
  );
}

function LiveColumn({
  folder,
  store,
  lang,
  saved,
  appName,
  editable,
  after,
}: {
  folder: string;
  store: Store;
  lang: string;
  saved: Record<string, string>;
  appName: string;
  editable: boolean;
  after: () => void;
}) {
  const fields = store === 'play' ? playFields : appleFields;
  const now = currentValues(folder, store, lang, saved, fields);
  const findings: Finding[] =
    store === 'play'
      ? playLanguageCheck(lang, { ...(now.title.trim() ? { title: now.title } : {}), short: now.short, full: now.full }, appName, [])
      : appleLocaleCheck(lang, { name: now.name, subtitle: now.subtitle, promotionalText: now.promotionalText, keywords: now.keywords, description: now.description, whatsNew: now.whatsNew }, appName, []);
  const off = (field: string) => store === 'apple' && !editable && !alwaysEditable.includes(field);
  const specs: FieldSpec[] =
    store === 'play'
      ? [
          { field: 'title', label: t('lst.f.title'), limit: playLimits.title, placeholder: appName },
          { field: 'short', label: t('lst.f.short'), limit: playLimits.short },
          { field: 'full', label: t('lst.f.full'), limit: playLimits.full, rows: 10 },
        ]
      : [
          { field: 'name', label: t('lst.f.name'), limit: appleLimits.name, placeholder: appName },
          { field: 'subtitle', label: t('lst.f.subtitle'), limit: appleLimits.subtitle },
          { field: 'promotionalText', label: t('lst.f.promotionalText'), limit: appleLimits.promotionalText, rows: 3 },
          { field: 'keywords', label: t('lst.f.keywords'), limit: appleLimits.keywords, mono: true, disabled: off('keywords') },
          { field: 'description', label: t('lst.f.description'), limit: appleLimits.description, rows: 10, disabled: off('description') },
          { field: 'whatsNew', label: t('lst.f.whatsNew'), limit: appleLimits.whatsNew, rows: 4, disabled: off('whatsNew') },
        ];
  const staged = stagedValues(folder, store, lang);
  const stagedFields = Object.keys(staged);
  const stuck = findings.some((f) => f.level === 'error' && stagedFields.includes(f.field));
  const record = () => {
    // What the store took is now the saved text: each applied edit is recorded as such.
    for (const [field, value] of Object.entries(staged)) editStore.set(folder, { kind: 'listing', store, lang, field, value }, AREA, value);
    after();
  };
  return (
    <StoreColumn
      folder={folder}
      store={store}
      lang={lang}
      saved={saved}
      specs={specs}
      findings={findings}
      preview={{
        name: store === 'play' ? now.title || appName : now.name || appName,
        sub: store === 'play' ? now.short : now.subtitle,
        promo: store === 'apple' ? now.promotionalText : undefined,
        description: store === 'play' ? now.full : now.description,
      }}
      notices={store === 'apple' && !editable ? <Notice tone="info">{t('lst.notEditable')}</Notice> : null}
      footer={
        <ApplyPanel
          project={folder}
          method="listing.set"
          args={{ store, lang, fields: JSON.stringify(staged) }}
          label={t(store === 'play' ? 'lst.livePlay' : 'lst.liveApple', { lang })}
          done={t(store === 'play' ? 'lst.playDone' : 'lst.liveAppleDone')}
          disabled={stagedFields.length === 0 || stuck}
          hint={stuck ? t('lst.fixErrors') : undefined}
          onApplied={record}
        />
      }
    />
  );
}
