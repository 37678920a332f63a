// The six-step first-run guide: what the program does, a studio, app folders, store keys,
// local tools and the first read. It only calls host commands and the data layer.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { Chip } from '../../ds/chips';
import { SegmentedControl } from '../../ds/controls';
import { Icon, type IconName } from '../../ds/icons';
import { Illustration } from '../../ds/illustration';
import { AppIcon, LogoMark, StudioMark } from '../../ds/marks';
import { Notice } from '../../ds/notices';
import { cx } from '../../ds/tone';
import { formatRelativeTime } from '../../lib/format';
import { errorText, hostApi, makeJobId } from '../../lib/host-api';
import { translate } from '../../lib/i18n';
import { DepsEnvContext, depsEnvFromShell } from '../../screens/dependencies/env';
import { LocalToolsStep } from '../../screens/dependencies/LocalToolsStep';
import { useData } from '../provisional-data';
import type { ShellData } from '../shell-data';
import { StudioColorSwatches } from '../studio-swatches';

const steps: { title: string; icon: IconName }[] = [
  { title: 'wz.s1', icon: 'sparkle' },
  { title: 'wz.s0', icon: 'building' },
  { title: 'wz.s2', icon: 'folder' },
  { title: 'wz.s3', icon: 'key' },
  { title: 'wz.s4', icon: 'package' },
  { title: 'wz.s5', icon: 'refresh' },
];

const profiles = ['app', 'game', 'subscription-app'] as const;
type Profile = (typeof profiles)[number];
const LIMIT = 60;

/** Which steps count as done, from the data and the step the guide is on. */
export function doneMarks(data: Pick<ShellData, 'projects' | 'studios' | 'accounts' | 'sidecar' | 'live'>, step: number): boolean[] {
  const tools = data.sidecar?.tools?.tools ?? [];
  const needed = tools.filter((t) => t.id === 'ffmpeg' || t.id === 'chrome');
  return [
    data.projects.length > 0 || step > 0,
    data.studios.length > 0 || step > 1,
    data.projects.length > 0,
    data.accounts.length > 0,
    tools.length > 0 && needed.every((t) => t.found),
    !!data.live,
  ];
}

/** Whether the App Store form may be sent. */
export function appleReady(name: string, keyId: string, issuerId: string): boolean {
  return name.trim() !== '' && keyId.length === 10 && issuerId.length === 36;
}

const focusableSelector =
  'button:not([disabled]), input:not([disabled]), select:not([disabled]), [tabindex="0"], #wz-title';

export function WelcomeGuide({ onClose }: { onClose: () => void }) {
  const data = useData();
  const [step, setStep] = useState(0);
  const [running, setRunning] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [choice, setChoice] = useState<'add' | 'init' | 'fastlane'>('add');
  const [studio, setStudio] = useState<string | null>(() => data.studios[0]?.id ?? null);
  const [studioName, setStudioName] = useState('');
  const [color, setColor] = useState<string>('indigo');
  const [profile, setProfile] = useState<Profile>('app');
  const [playName, setPlayName] = useState('');
  const [appleName, setAppleName] = useState('');
  const [keyId, setKeyId] = useState('');
  const [issuerId, setIssuerId] = useState('');
  const dialog = useRef<HTMLDivElement>(null);
  const opener = useRef<Element | null>(null);

  useEffect(() => {
    opener.current = document.activeElement;
    return () => {
      const before = opener.current;
      if (before instanceof HTMLElement && before.isConnected && before !== document.body) before.focus();
    };
  }, []);
  useEffect(() => {
    document.getElementById('wz-title')?.focus();
    setError(null);
  }, [step]);

  const marks = doneMarks(data, step);
  const busy = running !== null;
  const depsEnv = useMemo(() => depsEnvFromShell(data), [data]);

  const run = async (key: string, action: () => Promise<unknown>) => {
    setRunning(key);
    setError(null);
    try {
      const answer = await action();
      await data.reload();
      return answer;
    } catch (failure) {
      setError(errorText(failure));
      return undefined;
    } finally {
      setRunning(null);
    }
  };

  const createStudio = async () => {
    const name = studioName.trim();
    if (name === '' || busy) return;
    const saved = (await run('studio', () => hostApi.saveStudio(null, name, color))) as { id?: string } | undefined;
    if (saved && typeof saved.id === 'string') {
      setStudio(saved.id);
      setStudioName('');
    }
  };


  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      onClose();
      return;
    }
    if (event.key !== 'Tab' || !dialog.current) return;
    const items = [...dialog.current.querySelectorAll<HTMLElement>(focusableSelector)];
    if (items.length === 0) return;
    const first = items[0];
    const last = items[items.length - 1];
    if (event.shiftKey && document.activeElement === first) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && document.activeElement === last) {
      event.preventDefault();
      first.focus();
    }
  };

  const heading = (key: string) => (
    <h2 id="wz-title" tabIndex={-1}>
      {translate(key)}
    </h2>
  );
  const studioRecord = data.studios.find((s) => s.id === studio) ?? null;
  const tools = data.sidecar?.tools?.tools ?? [];

  const bodies: (() => ReactNode)[] = [
    () => (
      <>
        <Illustration name="apps" />
        {heading('wz.welcomeTitle')}
        <p className="muted">{translate('wz.welcomeLead')}</p>
        <ul className="checklist">
          {(
            [
              ['portfolio', 'wz.p1t', 'wz.p1s'],
              ['shield', 'wz.p2t', 'wz.p2s'],
              ['key', 'wz.p3t', 'wz.p3s'],
            ] as const
          ).map(([icon, title, line]) => (
            <li key={title} className="ck">
              <span className="tone-bg-accent">
                <Icon name={icon} />
              </span>
              <div className="stack gap-2">
                <b>{translate(title)}</b>
                <span className="muted">{translate(line)}</span>
              </div>
            </li>
          ))}
        </ul>
      </>
    ),
    () => (
      <>
        {heading('wz.studioTitle')}
        <p className="muted">{translate('wz.studioLead')}</p>
        {data.studios.length > 0 && (
          <div className="checklist" role="radiogroup" aria-label={translate('wz.studioPick')}>
            {[...data.studios.map((s) => ({ id: s.id as string | null, s })), { id: null, s: null }].map(({ id, s }) => {
              const count = data.accounts.filter((a) => (a.studio ?? null) === id).length;
              return (
                <button
                  key={id ?? 'none'}
                  type="button"
                  role="radio"
                  aria-checked={studio === id}
                  className="ck"
                  onClick={() => setStudio(id)}
                >
                  <StudioMark studio={s} />
                  <span className="stack gap-2 grow">
                    <b>{s ? s.name : translate('studio.none')}</b>
                    <span className="muted">{s ? translate('wz.studioAccounts', { count }) : translate('wz.studioNoneHint')}</span>
                  </span>
                  {studio === id && (
                    <Chip tone="accent" icon="check">
                      {translate('wz.studioPicked')}
                    </Chip>
                  )}
                </button>
              );
            })}
          </div>
        )}
        <form
          className="form"
          onSubmit={(event) => {
            event.preventDefault();
            void createStudio();
          }}
        >
          <b>{translate(data.studios.length > 0 ? 'wz.studioAnother' : 'wz.studioNew')}</b>
          <span className="muted">{translate('wz.studioNewText')}</span>
          <input
            className="input"
            maxLength={LIMIT}
            value={studioName}
            placeholder={translate('wz.studioPlaceholder')}
            aria-label={translate('studio.name')}
            onChange={(event) => setStudioName(event.target.value)}
          />
          <StudioColorSwatches value={color} onChange={setColor} name={studioName} />
          <div className="row">
            <button type="submit" className="btn btn-primary" disabled={studioName.trim() === '' || busy}>
              <Icon name="plus" />
              {translate('wz.studioCreate')}
            </button>
          </div>
        </form>
      </>
    ),
    () => (
      <>
        {heading('wz.appsTitle')}
        <p className="muted">{translate('wz.appsLead')}</p>
        <div className="choice-grid">
          {(
            [
              ['add', 'folder', 'wz.addTitle', 'wz.addText'],
              ['init', 'sparkle', 'wz.initTitle', 'wz.initText'],
              ['fastlane', 'download', 'wz.fastlaneTitle', 'wz.fastlaneText'],
            ] as const
          ).map(([id, icon, title, text]) => (
            <button key={id} type="button" aria-pressed={choice === id} onClick={() => setChoice(id)}>
              <Icon name={icon} />
              <b>{translate(title)}</b>
              <span className="muted">{translate(text)}</span>
            </button>
          ))}
        </div>
        {choice !== 'add' && (
          <div className="field">
            <SegmentedControl
              label={translate('folders.profile')}
              value={profile}
              options={profiles.map((p) => ({ value: p, label: translate(`profile.${p}`) }))}
              onChange={setProfile}
            />
            <span className="hint">{translate(`folders.profileHint.${profile}`)}</span>
          </div>
        )}
        <div className="row">
          {choice === 'add' && (
            <button type="button" className="btn btn-primary" disabled={busy} onClick={() => void run('add', () => hostApi.addProject())}>
              <Icon name="folderPlus" />
              {translate('action.addFolder')}
            </button>
          )}
          {choice === 'init' && (
            <button
              type="button"
              className="btn btn-primary"
              disabled={busy}
              onClick={() => void run('init', () => hostApi.initProject(profile))}
            >
              <Icon name="sparkle" />
              {translate('folders.chooseAndStart')}
            </button>
          )}
          {choice === 'fastlane' && (
            <>
              <button
                type="button"
                className="btn btn-primary"
                disabled={busy}
                onClick={() => void run('fastlane', () => hostApi.importFastlane(profile))}
              >
                <Icon name="download" />
                {translate('wz.fastlaneGo')}
              </button>
              <span className="muted">{translate('wz.fastlaneNote')}</span>
            </>
          )}
        </div>
        {data.projects.length > 0 && (
          <ul className="checklist">
            {data.projects.map((p) => (
              <li key={p.id} className="ck">
                <AppIcon name={data.statusOf(p)?.app?.name ?? p.name} src={data.icons[p.id] ?? null} />
                <span className="stack gap-2 grow">
                  <b>{data.statusOf(p)?.app?.name ?? p.name}</b>
                  <span className="muted">{translate('wz.added')}</span>
                </span>
                <Chip tone="ok" icon="check">
                  {translate('wz.ready')}
                </Chip>
              </li>
            ))}
          </ul>
        )}
      </>
    ),
    () => (
      <>
        {heading('wz.keysTitle')}
        <p className="muted">{translate('wz.keysLead')}</p>
        <div className="row">
          <StudioMark studio={studioRecord} size="sm" />
          <span>
            {studioRecord ? translate('wz.keysInto', { name: studioRecord.name }) : translate('wz.keysNoStudio')}
          </span>
          <button type="button" className="link" onClick={() => setStep(1)}>
            {translate('wz.change')}
          </button>
        </div>
        <div className="g2">
          <form
            className="form ck"
            onSubmit={async (event) => {
              event.preventDefault();
              if (playName.trim() === '' || busy) return;
              const added = await run('play', () => hostApi.addPlayAccount(playName, studio));
              if (added) setPlayName('');
            }}
          >
            <b>
              <Icon name="key" /> Google Play
            </b>
            <span className="muted">{translate('accounts.playHow')}</span>
            <input
              className="input"
              maxLength={LIMIT}
              value={playName}
              placeholder={translate('accounts.playPlaceholder')}
              aria-label={translate('accounts.label')}
              onChange={(event) => setPlayName(event.target.value)}
            />
            <button type="submit" className="btn btn-primary" disabled={playName.trim() === '' || busy}>
              {translate('accounts.choosePlay')}
            </button>
          </form>
          <form
            className="form ck"
            onSubmit={async (event) => {
              event.preventDefault();
              if (!appleReady(appleName, keyId, issuerId) || busy) return;
              const added = await run('apple', () => hostApi.addAppleAccount(appleName, keyId, issuerId, studio));
              if (added) {
                setAppleName('');
                setKeyId('');
                setIssuerId('');
              }
            }}
          >
            <b>
              <Icon name="key" /> App Store Connect
            </b>
            <span className="muted">{translate('accounts.appleSub')}</span>
            <input
              className="input"
              maxLength={LIMIT}
              value={appleName}
              placeholder={translate('accounts.applePlaceholder')}
              aria-label={translate('accounts.label')}
              onChange={(event) => setAppleName(event.target.value)}
            />
            <input
              className="input"
              maxLength={10}
              value={keyId}
              placeholder={translate('accounts.keyId')}
              aria-label={translate('accounts.keyId')}
              onChange={(event) => setKeyId(event.target.value.toUpperCase())}
            />
            <input
              className="input"
              maxLength={36}
              value={issuerId}
              placeholder={translate('accounts.issuerId')}
              aria-label={translate('accounts.issuerId')}
              onChange={(event) => setIssuerId(event.target.value)}
            />
            <button type="submit" className="btn btn-primary" disabled={!appleReady(appleName, keyId, issuerId) || busy}>
              {translate('accounts.chooseApple')}
            </button>
          </form>
        </div>
        {data.accounts.length > 0 && data.projects.length > 0 && (
          <ul className="checklist">
            {data.projects.map((p) => (
              <li key={p.id} className="ck">
                <AppIcon name={data.statusOf(p)?.app?.name ?? p.name} src={data.icons[p.id] ?? null} />
                <span className="stack gap-2 grow">
                  <b>{data.statusOf(p)?.app?.name ?? p.name}</b>
                  <span className="muted">{translate('wz.mapHint')}</span>
                </span>
                <select
                  className="input wz-select"
                  aria-label={translate('folders.playFor')}
                  value={p.playAccount ?? ''}
                  disabled={busy}
                  onChange={(event) =>
                    void run('map', () => hostApi.setProjectAccounts(p.id, event.target.value || null, p.appleAccount ?? null))
                  }
                >
                  <option value="">{translate('folders.noPlay')}</option>
                  {data.accounts
                    .filter((a) => a.kind === 'play')
                    .map((a) => (
                      <option key={a.id} value={a.id}>
                        {a.label}
                      </option>
                    ))}
                </select>
                <select
                  className="input wz-select"
                  aria-label={translate('folders.appleFor')}
                  value={p.appleAccount ?? ''}
                  disabled={busy}
                  onChange={(event) =>
                    void run('map', () => hostApi.setProjectAccounts(p.id, p.playAccount ?? null, event.target.value || null))
                  }
                >
                  <option value="">{translate('folders.noApple')}</option>
                  {data.accounts
                    .filter((a) => a.kind === 'apple')
                    .map((a) => (
                      <option key={a.id} value={a.id}>
                        {a.label}
                      </option>
                    ))}
                </select>
              </li>
            ))}
          </ul>
        )}
        <Notice tone="info" icon="shield">
          {translate('accounts.safety')}
        </Notice>
      </>
    ),
    () => (
      <>
        <DepsEnvContext.Provider value={depsEnv}>
          <LocalToolsStep heading={heading('wz.toolsTitle')} busy={busy} run={run} />
        </DepsEnvContext.Provider>
      </>
    ),
    () => (
      <>
        <Illustration name="cloud" />
        {heading('wz.readTitle')}
        <p className="muted">{translate('wz.readLead')}</p>
        <div className="row">
          <button
            type="button"
            className="btn btn-primary"
            disabled={!!data.portfolioBusy || data.projects.length === 0}
            onClick={() => void data.refreshPortfolio(true)}
          >
            <Icon name="refresh" className={data.portfolioBusy === 'live' ? 'spin' : undefined} />
            {translate(data.portfolioBusy === 'live' ? 'action.reading' : 'wz.readNow')}
          </button>
        </div>
        {data.live && (
          <p className="muted">
            {translate('wz.readDone', { count: data.live.value.apps.length, when: formatRelativeTime(data.live.at) })}
          </p>
        )}
        {data.projects.length === 0 && <Notice tone="warn">{translate('wz.needApp')}</Notice>}
      </>
    ),
  ];

  const last = step === steps.length - 1;
  return (
    <div className="wizard-scrim wz2">
      <div
        ref={dialog}
        className="wizard"
        role="dialog"
        aria-modal="true"
        aria-labelledby="wz-title"
        onKeyDown={onKeyDown}
      >
        <aside className="wz-side">
          <div className="brand">
            <LogoMark />
            <span>tidewarden</span>
          </div>
          <ol className="wz-steps">
            {steps.map((s, i) => {
              const done = marks[i] && i !== step;
              return (
                <li key={s.title}>
                  <button
                    type="button"
                    className={cx('wz-step', done && 'done')}
                    aria-current={i === step ? 'step' : undefined}
                    onClick={() => setStep(i)}
                  >
                    <span className="num">{done ? <Icon name="check" /> : i + 1}</span>
                    <span className="grow">{translate(s.title)}</span>
                    <Icon name={s.icon} />
                  </button>
                </li>
              );
            })}
          </ol>
          <span className="grow" />
          <p className="muted">{translate('wz.footer')}</p>
          <p className="muted wz-safe">
            <Icon name="shield" />
            <span>{translate('wz.footerSafe')}</span>
          </p>
        </aside>
        <div className="wz-main">
          <div className="wz-progress">
            <span className="row">
              <Icon name={steps[step].icon} />
              {translate('v2cfg.stepOf', { n: step + 1, total: steps.length })} · {translate(steps[step].title)}
            </span>
            <div
              className="wz-bar"
              role="progressbar"
              aria-label={translate('v2cfg.progress')}
              aria-valuemin={0}
              aria-valuemax={steps.length}
              aria-valuenow={marks.filter(Boolean).length}
            >
              {steps.map((s, i) => (
                <span key={s.title} className={cx(i === step && 'on', marks[i] && i !== step && 'done')} />
              ))}
            </div>
          </div>
          <div className="wz-body">
            <div className="wz">
              {bodies[step]()}
              {error !== null && <Notice tone="bad">{error}</Notice>}
            </div>
          </div>
          <div className="wz-foot">
            <button type="button" className="btn btn-ghost" onClick={onClose}>
              {translate(last ? 'common.close' : 'wz.skip')}
            </button>
            <span className="spacer" />
            {step > 0 && (
              <button type="button" className="btn" onClick={() => setStep(step - 1)}>
                <Icon name="arrowLeft" />
                {translate('wz.back')}
              </button>
            )}
            {last ? (
              <button type="button" className="btn btn-primary" onClick={onClose}>
                <Icon name="check" />
                {translate('wz.finish')}
              </button>
            ) : (
              <button type="button" className="btn btn-primary" onClick={() => setStep(step + 1)}>
                {translate('wz.next')}
                <Icon name="arrowRight" />
              </button>
            )}
          </div>
        </div>
      </div>
    </div>
  );
}
