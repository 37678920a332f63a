// The TestFlight information kept in the app folder: What to Test per App Store locale, the beta
// description, notes for Beta App Review and the groups; saved to the files, then applied.
import { ApplyPanel, SaveBar } from '../../data/editor/SaveBar';
import { JsonField, TextField, useEdits } from '../../data/editor/fields';
import { editStore } from '../../data/edit-store';
import { SectionCard } from '../../ds/layout';
import { translate } from '../../lib/i18n';
import type { EditorViewProps } from '../app/tab-views';

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const text = (v: unknown): string => (typeof v === 'string' ? v : '');
const t = translate;
const AREA = 'testflight';

export default function TestFlightEditor({ projectId, editable, refresh }: EditorViewProps) {
  useEdits();
  const d = isObj(editable) ? editable : {};
  const locales = list(d.apple).filter(isObj);
  if (locales.length === 0) return null;
  const config = isObj(d.config) ? d.config : {};
  const apple = isObj(config.apple) ? config.apple : {};
  const tf = isObj(apple.testflight) ? apple.testflight : {};
  const oneText = typeof tf.description === 'string' || tf.description === undefined;
  const descriptions = isObj(tf.description) ? tf.description : {};
  const files = isObj(d.files) ? [text(d.files.apple), text(d.files.config)].filter(Boolean) : [];
  const unsaved = editStore.count(projectId, AREA) > 0;
  return (
    <>
      <SectionCard title={t('ed.tfTitle')} sub={t('ed.tfSub')} icon="plane">
        {locales.map((l) => {
          const values = isObj(l.values) ? l.values : {};
          const lang = text(l.lang);
          const saved = text(values.whatToTest);
          return (
            <div key={lang} className="tf-locale">
              <b className="mono">{lang}</b>
              <TextField
                project={projectId}
                area={AREA}
                op={{ kind: 'listing', store: 'apple', lang, field: 'whatToTest', value: saved }}
                saved={saved}
                label={t('ed.whatToTest')}
                limit={4000}
                multiline
                rows={3}
                placeholder={text(values.whatsNew)}
                hint={saved ? undefined : t('ed.whatToTestHint')}
              />
              {!oneText && (
                <TextField
                  project={projectId}
                  area={AREA}
                  op={{ kind: 'config', path: `apple.testflight.description.${text(l.language)}`, value: text(descriptions[text(l.language)]) }}
                  saved={text(descriptions[text(l.language)])}
                  label={t('ed.betaDescription')}
                  limit={4000}
                  multiline
                  rows={3}
                />
              )}
            </div>
          );
        })}
        {oneText && (
          <TextField
            project={projectId}
            area={AREA}
            op={{ kind: 'config', path: 'apple.testflight.description', value: text(tf.description) }}
            saved={text(tf.description)}
            label={t('ed.betaDescriptionAll')}
            limit={4000}
            multiline
            rows={3}
          />
        )}
        <TextField
          project={projectId}
          area={AREA}
          op={{ kind: 'config', path: 'apple.testflight.reviewNotes', value: text(tf.reviewNotes) }}
          saved={text(tf.reviewNotes)}
          label={t('ed.betaNotes')}
          limit={4000}
          multiline
          rows={3}
        />
        <JsonField project={projectId} area={AREA} path="apple.testflight.groups" saved={tf.groups} label={t('ed.tfGroups')} hint={t('ed.tfGroupsHint')} rows={6} />
        <SaveBar project={projectId} area={AREA} data={editable} files={files} onSaved={refresh} />
      </SectionCard>
      <SectionCard title={t('ed.applyTitle')} sub={t('ed.applyTfSub')} icon="upload">
        <div className="actions">
          <ApplyPanel project={projectId} method="apple.testflight_info" label={t('ed.applyTfInfo')} done={t('ai.pushed')} blocked={unsaved ? t('ed.saveFirst') : null} />
          <ApplyPanel project={projectId} method="apple.testflight_groups" label={t('tf.groupsSync')} done={t('tf.groupsSynced')} blocked={unsaved ? t('ed.saveFirst') : null} />
        </div>
      </SectionCard>
    </>
  );
}
