// The art editor: the order of the screenshot scenes and their frames, the captions per language
// and scene, saved to the app folder and then rendered and uploaded.
import { useState } from 'react';
import { ApplyPanel, SaveBar } from '../../data/editor/SaveBar';
import { TextField, useEdits } from '../../data/editor/fields';
import { editStore } from '../../data/edit-store';
import { useWrite } from '../../data/hooks';
import { useData } from '../../data/provider';
import { Icon } from '../../ds/icons';
import { SectionCard } from '../../ds/layout';
import { EmptyState, Notice } from '../../ds/notices';
import { cx } from '../../ds/tone';
import { translate } from '../../lib/i18n';
import type { EditorViewProps } from '../app/tab-views';
import { isObj, list, moveScene, parseScenes, sceneFramePath, text, type Scene } from './model';
import { replaceWithFile } from './replace';

const t = translate;
const AREA = 'art';

/** Caption fields of one scene: eyebrow, two title lines and the subline, with their limits. */
const captionFields: ReadonlyArray<{ field: string; line?: number; limit: number; label: () => string }> = [
  { field: 'eyebrow', limit: 40, label: () => t('art.eyebrow') },
  { field: 'title', line: 1, limit: 30, label: () => t('art.titleLine', { n: 1 }) },
  { field: 'title', line: 2, limit: 30, label: () => t('art.titleLine', { n: 2 }) },
  { field: 'subline', limit: 90, label: () => t('art.subline') },
];

function captionOf(copy: unknown, lang: string, scene: string, field: string, line?: number): string {
  const langs = isObj(copy) && isObj(copy.langs) ? copy.langs : {};
  const byScene = isObj(langs[lang]) ? (langs[lang] as Record<string, unknown>) : {};
  const values = isObj(byScene[scene]) ? (byScene[scene] as Record<string, unknown>) : {};
  const value = values[field];
  if (line !== undefined) return Array.isArray(value) ? text(value[line - 1]) : '';
  return text(value);
}

export default function ArtEditor({ projectId, editable, refresh }: EditorViewProps) {
  useEdits();
  const writer = useWrite(projectId);
  const { toast } = useData();
  const d = isObj(editable) ? editable : {};
  const config = isObj(d.config) ? d.config : {};
  const shots = isObj(config.shots) ? config.shots : {};
  const savedScenes = parseScenes(shots.scenes);
  const staged = editStore.get(projectId, 'config:shots.scenes');
  const stagedValue = staged && staged.op.kind === 'config' && !staged.op.remove ? staged.op.value : undefined;
  const scenes = staged ? parseScenes(stagedValue) : savedScenes;
  const frames = (text(shots.frames) || 'store/shots/frames').replace(/\/+$/, '') || 'store/shots/frames';
  const languages = list(d.languages)
    .filter(isObj)
    .map((l) => text(l.id))
    .filter(Boolean);
  const [frameLang, setFrameLang] = useState<string | null>(null);
  const lang = frameLang && languages.includes(frameLang) ? frameLang : (languages[0] ?? 'en');
  const files = isObj(d.files) ? d.files : {};
  const copy = d.shotsCopy;
  const copyFile = isObj(copy) ? text(copy.file) : '';
  const [captionLang, setCaptionLang] = useState<string | null>(null);
  const copyLangs = isObj(copy) && isObj(copy.langs) ? Object.keys(copy.langs).sort() : [];
  const capLang = captionLang && copyLangs.includes(captionLang) ? captionLang : (copyLangs[0] ?? '');
  const unsaved = editStore.count(projectId, AREA) > 0;
  const blocked = unsaved ? t('ed.saveFirst') : null;
  const onPlay = isObj(config.play);
  const onApple = isObj(config.apple);

  const move = (at: number, step: -1 | 1) => {
    const next = moveScene(scenes, at, step);
    if (!next) return;
    editStore.set(projectId, { kind: 'config', path: 'shots.scenes', value: next.map((s) => s.raw) }, AREA, shots.scenes);
  };

  const sceneRow = (scene: Scene, at: number) => {
    const path = sceneFramePath(scene.id);
    const frame = scene.frames[0]?.src ?? '';
    const target = frame ? `${frames}/${lang}/phone/${frame}` : '';
    return (
      <li key={scene.id} className="art-scene" data-testid="art-scene">
        <span className="art-scene-n num">{at + 1}</span>
        <b className="mono">{scene.id}</b>
        <div className="grow">
          {path ? (
            <TextField project={projectId} area={AREA} op={{ kind: 'config', path, value: frame }} saved={frame} label={t('art.frame')} mono />
          ) : (
            <Notice tone="warn">{t('art.idNotEditable', { id: scene.id })}</Notice>
          )}
        </div>
        <div className="actions">
          {frame ? (
            <button
              type="button"
              className="btn btn-sm"
              title={target}
              disabled={writer.busy !== null}
              onClick={() => void replaceWithFile({ projectId, to: target, name: frame, writer, toast, after: refresh })}
            >
              <Icon name="upload" />
              {t('art.replaceFile')}
            </button>
          ) : null}
          <button type="button" className="btn btn-sm btn-icon" aria-label={t('art.moveUp', { id: scene.id })} title={t('art.up')} disabled={at === 0} onClick={() => move(at, -1)}>
            <Icon name="arrowLeft" className="rot-90" />
            {t('art.up')}
          </button>
          <button
            type="button"
            className="btn btn-sm btn-icon"
            aria-label={t('art.moveDown', { id: scene.id })}
            title={t('art.down')}
            disabled={at === scenes.length - 1}
            onClick={() => move(at, 1)}
          >
            <Icon name="arrowRight" className="rot-90" />
            {t('art.down')}
          </button>
        </div>
      </li>
    );
  };

  return (
    <div className="art-editor">
      <SectionCard title={t('art.orderTitle')} sub={savedScenes.length ? t('art.orderSub') : undefined} icon="layers">
        {savedScenes.length === 0 ? (
          <EmptyState illo="image" title={t('art.noScenes')} compact>
            {t('art.noScenesText')}
          </EmptyState>
        ) : (
          <>
            {languages.length > 1 && (
              <label className="field-inline">
                {t('art.framesOf')}{' '}
                <select className="input input-sm" value={lang} onChange={(e) => setFrameLang(e.target.value)}>
                  {languages.map((l) => (
                    <option key={l} value={l}>
                      {l}
                    </option>
                  ))}
                </select>
              </label>
            )}
            <ol className="art-scenes plain-list">{scenes.map(sceneRow)}</ol>
          </>
        )}
      </SectionCard>
      {copyFile && copyLangs.length > 0 ? (
        <SectionCard title={t('art.captionsTitle')} sub={t('art.captionsSub', { file: copyFile })} icon="text">
          <div className="art-bar" role="tablist">
            {copyLangs.map((l) => (
              <button key={l} type="button" role="tab" aria-selected={l === capLang} className={cx('chip-btn', l === capLang && 'on')} onClick={() => setCaptionLang(l)}>
                {l}
                {editStore.list(projectId, AREA).some((e) => e.op.kind === 'shotsCopy' && e.op.lang === l) ? <span className="dirty-dot" /> : null}
              </button>
            ))}
          </div>
          {scenes.map((scene) => (
            <div key={scene.id} className="art-caption">
              <b className="mono">{scene.id}</b>
              {captionFields.map((f) => {
                const saved = captionOf(copy, capLang, scene.id, f.field, f.line);
                return (
                  <TextField
                    key={`${f.field}${f.line ?? ''}`}
                    project={projectId}
                    area={AREA}
                    op={{ kind: 'shotsCopy', lang: capLang, scene: scene.id, field: f.field, ...(f.line ? { line: f.line } : {}), value: saved }}
                    saved={saved}
                    label={f.label()}
                    limit={f.limit}
                  />
                );
              })}
            </div>
          ))}
        </SectionCard>
      ) : null}
      {savedScenes.length > 0 || copyFile ? (
        <SaveBar project={projectId} area={AREA} data={editable} files={[text(files.config), copyFile || text(files.shotsCopy)].filter(Boolean)} onSaved={refresh} />
      ) : null}
      <SectionCard title={t('ed.applyTitle')} sub={t('art.applySub')} icon="upload">
        <div className="apply-groups">
          <div className="apply-group">
            <h4>{t('art.renderLocal')}</h4>
            <ApplyPanel project={projectId} method="shots.render" label={t('art.renderShots')} done={t('art.done')} blocked={blocked} />
          </div>
          {onPlay && (
            <div className="apply-group">
              <h4>{t('art.googlePlay')}</h4>
              <ApplyPanel project={projectId} method="play.images" label={t('art.playImages')} done={t('art.uploaded')} blocked={blocked} />
            </div>
          )}
          {onApple && (
            <div className="apply-group">
              <h4>{t('art.appStore')}</h4>
              <ApplyPanel project={projectId} method="apple.screenshots" label={t('art.appleShots')} done={t('art.uploaded')} blocked={blocked} />
              <ApplyPanel project={projectId} method="apple.previews" label={t('art.applePreviews')} done={t('art.uploaded')} blocked={blocked} />
            </div>
          )}
        </div>
      </SectionCard>
    </div>
  );
}
