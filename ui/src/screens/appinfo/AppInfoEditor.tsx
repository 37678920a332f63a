// The information editors under the App information tab: App Store app information, the age
// rating, App Review details with the private contact, Google Play store settings, the Data
// safety and App Privacy answers and the App Store promotion data; saved to the app folder, then
// pushed to the stores.
import { ApplyPanel, SaveBar } from '../../data/editor/SaveBar';
import { JsonField, ListField, SelectField, TextField, useEdits } from '../../data/editor/fields';
import { editStore } from '../../data/edit-store';
import { SectionCard } from '../../ds/layout';
import { translate } from '../../lib/i18n';
import type { EditorViewProps } from '../app/tab-views';
import { checkEmail, checkUrl } from '../listings/rules';
import {
  ageDefault,
  ageQuestions,
  gameSubcategories,
  humanEnum,
  humanKey,
  isObj,
  kidsBands,
  levels,
  objAt,
  playAppCategories,
  playGameCategories,
  primaryCategories,
  secondaryCategories,
  targetAgeGroups,
  text,
  textAt,
  type AgeKind,
} from './model';

const t = translate;
const AREA = 'appinfo';

type Options = ReadonlyArray<readonly [string, string]>;
const yesNo = (): Options => [
  ['true', t('ai.yes')],
  ['false', t('ai.no')],
];
const enumOptions = (values: readonly string[]): Options => values.map((v) => [v, humanEnum(v)] as const);

/** A saved value as a select shows it: booleans as "true"/"false", other types as unset. */
const selectValue = (v: unknown): string | undefined => (typeof v === 'boolean' ? String(v) : typeof v === 'string' && v !== '' ? v : undefined);

function ageOptions(kind: AgeKind): Options {
  if (kind === 'yesno') return yesNo();
  if (kind === 'kids') return enumOptions(kidsBands);
  return enumOptions(levels);
}

export default function AppInfoEditor({ projectId, editable, refresh }: EditorViewProps) {
  useEdits();
  const d = isObj(editable) ? editable : {};
  const config = objAt(d, 'config');
  const apple = objAt(config, 'apple');
  const info = objAt(apple, 'info');
  const cats = objAt(info, 'categories');
  const age = objAt(info, 'ageRating');
  const review = objAt(config, 'reviewAccess');
  const play = objAt(config, 'play');
  const accounts = objAt(config, 'accounts');
  const ds = objAt(config, 'dataSafety');
  const consoleCfg = objAt(config, 'console');
  const contact = objAt(d, 'contact');
  const files = objAt(d, 'files');
  const limits = objAt(d, 'limits');
  const notesMax = typeof limits.reviewNotesBytes === 'number' ? limits.reviewNotesBytes : 4000;
  const demo = text(d.demoAccount);
  const appName = text(d.appName);
  const onApple = isObj(config.apple);
  const onPlay = isObj(config.play);
  const unsaved = editStore.count(projectId, AREA) > 0;
  const blocked = unsaved ? t('ed.saveFirst') : null;
  const common = { project: projectId, area: AREA };
  const select = (path: string, saved: unknown, label: string, options: Options, hint?: string) => (
    <SelectField {...common} path={path} saved={selectValue(saved) === undefined ? undefined : saved} label={label} options={options} hint={hint} />
  );
  const textField = (path: string, saved: unknown, label: string, extra: Partial<Parameters<typeof TextField>[0]> = {}) => (
    <TextField {...common} op={{ kind: 'config', path, value: text(saved) }} saved={text(saved)} label={label} {...extra} />
  );
  /** The text a field shows: its pending value, else the saved one. */
  const shown = (key: string, saved: string) => {
    const pending = editStore.get(projectId, key);
    const value = pending && pending.op.kind !== 'config' ? pending.op.value : pending && pending.op.kind === 'config' && !pending.op.remove ? pending.op.value : pending ? '' : saved;
    return typeof value === 'string' ? value : '';
  };
  const problem = (text: string | null) => (text ? [{ level: 'error' as const, msg: text }] : []);
  const contactField = (field: string, label: string, email = false) => {
    const current = textAt(contact, field);
    return (
      <TextField
        {...common}
        op={{ kind: 'contact', field, value: '' }}
        saved=""
        label={label}
        placeholder={current || t('ed.notSet')}
        issues={email ? problem(checkEmail(shown(`contact:${field}`, ''))) : undefined}
        hint={email ? t('aed.contactHint') : undefined}
      />
    );
  };
  const playCategoryOptions: Options = [
    ...playGameCategories.map((c) => [c, `${t('ed.game')}: ${c}`] as const),
    ...playAppCategories.map((c) => [c, `${t('ed.app')}: ${c}`] as const),
  ];

  return (
    <div className="ai-editor">
      {onApple && (
        <SectionCard title={t('aed.appleInfo')} sub={t('aed.appleInfoSub')} icon="clipboard">
          <div className="ed-grid">
            {select('apple.info.categories.primary', cats.primary, t('aed.primary'), enumOptions(primaryCategories))}
            {cats.primary === 'GAMES' && select('apple.info.categories.primarySubOne', cats.primarySubOne, t('aed.sub1'), enumOptions(gameSubcategories))}
            {cats.primary === 'GAMES' && select('apple.info.categories.primarySubTwo', cats.primarySubTwo, t('aed.sub2'), enumOptions(gameSubcategories))}
            {select('apple.info.categories.secondary', cats.secondary, t('aed.secondary'), enumOptions(secondaryCategories))}
            {select('apple.info.contentRights', info.contentRights, t('ai.contentRights'), [
              ['DOES_NOT_USE_THIRD_PARTY_CONTENT', t('ai.noThirdParty')],
              ['USES_THIRD_PARTY_CONTENT', t('ai.thirdParty')],
            ])}
            {select(
              'apple.info.free',
              info.free,
              t('ai.price'),
              [
                ['true', t('ai.free')],
                ['false', t('ai.paid')],
              ],
              t('aed.freeHint'),
            )}
            {select(
              'apple.usesNonExemptEncryption',
              apple.usesNonExemptEncryption,
              t('ai.exportCompliance'),
              [
                ['false', t('ai.exemptOnly')],
                ['true', t('ai.nonExempt')],
              ],
              t('aed.encryptionHint'),
            )}
            {textField('apple.name', apple.name, t('aed.appleName'), { limit: 30, placeholder: appName, hint: t('aed.appleNameHint') })}
          </div>
        </SectionCard>
      )}
      {onApple && (
        <SectionCard title={t('aed.ageTitle')} sub={t('aed.ageSub')} icon="shield">
          <div className="ed-grid">
            {ageQuestions.map(([q, kind]) => {
              const set = selectValue(age[q]) !== undefined;
              return (
                <div key={q}>
                  {select(`apple.info.ageRating.${q}`, age[q], humanKey(q), ageOptions(kind), set ? undefined : t('aed.default', { value: ageDefault(kind, t('ai.no')) }))}
                </div>
              );
            })}
          </div>
        </SectionCard>
      )}
      <SectionCard title={t('aed.reviewTitle')} sub={t('aed.reviewSub')} icon="users">
        {select('reviewAccess.signInRequired', review.signInRequired, t('ai.signIn'), yesNo())}
        {onApple && textField('apple.info.reviewNotes', info.reviewNotes, t('ai.notes'), { multiline: true, rows: 5, hint: t('aed.notesHint', { max: notesMax }) })}
        {textField('reviewAccess.instructions', review.instructions, t('aed.steps'), { multiline: true, rows: 3 })}
        <div className="ed-grid">
          {contactField('firstName', t('aed.firstName'))}
          {contactField('lastName', t('aed.lastName'))}
          {contactField('phone', t('aed.phone'))}
          {contactField('email', t('aed.email'), true)}
        </div>
        <div className="field">
          <span className="field-label">{t('ai.demoAccount')}</span>
          <div>{demo ? `${demo} · ••••••••` : t('ed.notSet')}</div>
          <div className="field-hint">{t('aed.demoHint')}</div>
        </div>
      </SectionCard>
      {onPlay && (
        <SectionCard title={t('aed.playTitle')} sub={t('aed.playSub')} icon="sliders">
          <div className="ed-grid">
            {select('play.category', play.category, t('aed.playCategory'), playCategoryOptions, t('aed.noApi'))}
            {select('play.managedPublishing', play.managedPublishing, t('aed.managed'), yesNo(), t('aed.noApi'))}
            <ListField {...common} path="play.countries" saved={Array.isArray(play.countries) ? play.countries : undefined} label={t('aed.countries')} hint={t('aed.countriesHint')} upper />
            <ListField
              {...common}
              path="play.targetAges"
              saved={Array.isArray(play.targetAges) ? play.targetAges : undefined}
              label={t('aed.targetAges')}
              hint={t('aed.targetAgesHint', { groups: targetAgeGroups.join(', ') })}
            />
          </div>
          {textField('accounts.deletionUrl', accounts.deletionUrl, t('aed.deletionUrl'), {
            mono: true,
            issues: problem(checkUrl(shown('config:accounts.deletionUrl', text(accounts.deletionUrl)))),
          })}
        </SectionCard>
      )}
      <SectionCard title={t('aed.dsTitle')} sub={t('aed.dsSub')} icon="database">
        {onPlay && (
          <div className="ed-grid">
            {select('dataSafety.collectsData', ds.collectsData, t('ai.collects'), yesNo())}
            {select('dataSafety.encryptedInTransit', ds.encryptedInTransit, t('ai.encrypted'), yesNo())}
            {select('dataSafety.dataDeletion', ds.dataDeletion, t('ai.deletion'), [
              ['yes', t('ai.yes')],
              ['no', t('ai.no')],
              ['auto90', t('ai.auto90')],
            ])}
          </div>
        )}
        {onPlay && <JsonField {...common} path="dataSafety.data" saved={isObj(ds.data) ? ds.data : undefined} label={t('aed.dsData')} hint={t('aed.dsDataHint')} rows={8} />}
        {onApple && <JsonField {...common} path="appPrivacy" saved={config.appPrivacy} label={t('aed.appPrivacy')} hint={t('aed.appPrivacyHint')} rows={8} />}
        {onPlay && <JsonField {...common} path="console.contentRating" saved={consoleCfg.contentRating} label={t('aed.contentRating')} hint={t('aed.contentRatingHint')} rows={6} />}
        {onPlay && <JsonField {...common} path="console.targetAudience" saved={consoleCfg.targetAudience} label={t('aed.targetAudience')} hint={t('aed.noApi')} rows={4} />}
        {onPlay && <JsonField {...common} path="console.appContent" saved={consoleCfg.appContent} label={t('aed.appContent')} hint={t('aed.appContentHint')} rows={4} />}
      </SectionCard>
      {onApple && (
        <SectionCard title={t('aed.promoTitle')} sub={t('aed.promoSub')} icon="sparkle">
          <JsonField {...common} path="apple.promoted" saved={apple.promoted} label={t('aed.promoted')} hint={t('aed.promotedHint')} rows={6} />
          <JsonField {...common} path="apple.customProductPages" saved={apple.customProductPages} label={t('aed.cpp')} hint={t('aed.cppHint')} rows={8} />
          <JsonField {...common} path="apple.events" saved={apple.events} label={t('aed.events')} hint={t('aed.eventsHint')} rows={8} />
          <div className="actions">
            <ApplyPanel project={projectId} method="apple.cpp_create" label={t('aed.cppPreview')} done={t('ai.pushed')} />
            <ApplyPanel project={projectId} method="apple.events_create" label={t('aed.eventsPreview')} done={t('ai.pushed')} />
          </div>
        </SectionCard>
      )}
      <SaveBar project={projectId} area={AREA} data={editable} files={[text(files.config), text(files.contact)].filter(Boolean)} onSaved={refresh} />
      <SectionCard title={t('ed.applyTitle')} sub={t('aed.applySub')} icon="upload">
        <div className="apply-groups">
          {onApple && (
            <div className="apply-group">
              <h4>{t('art.appStore')}</h4>
              <ApplyPanel project={projectId} method="apple.appinfo" label={t('ai.pushAppInfo')} done={t('ai.pushed')} blocked={blocked} />
              <ApplyPanel project={projectId} method="apple.review_details" label={t('ai.pushReviewTitle')} done={t('ai.pushed')} blocked={blocked} />
              <ApplyPanel project={projectId} method="apple.encryption" label={t('ai.answerBuildsTitle')} done={t('ai.pushed')} blocked={blocked} />
            </div>
          )}
          {onPlay && (
            <div className="apply-group">
              <h4>{t('art.googlePlay')}</h4>
              <ApplyPanel project={projectId} method="play.data_safety" label={t('ai.uploadDs')} done={t('ai.dsUploaded')} blocked={blocked} />
              <ApplyPanel project={projectId} method="play.listing" label={t('aed.playListing')} done={t('aed.playListingDone')} blocked={blocked} />
              <p className="muted small">{t('aed.noApiNote')}</p>
            </div>
          )}
        </div>
      </SectionCard>
    </div>
  );
}


