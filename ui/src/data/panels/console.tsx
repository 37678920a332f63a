// Store work without an API, and store work that is the owner's decision: the console forms, a
// plan for the user's own AI agent with a check of the result, filling a console form in a
// browser the tool opens, and an owner action shown as a dry run before the confirmed write.
// Every change goes through the host's confirmed write; these panels only prepare and report.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Dialog } from '../../app/dialogs/Dialog';
import { Chip } from '../../ds/chips';
import { Icon, type IconName } from '../../ds/icons';
import { StoreMark } from '../../ds/marks';
import { storeOfKind, type StoreKind } from '../../ds/names';
import { Notice } from '../../ds/notices';
import { cx, type Tone } from '../../ds/tone';
import { copyText } from '../../lib/clipboard';
import { errorText, hostApi, makeJobId, onSidecarProgress, unsubscribe } from '../../lib/host-api';
import { translate } from '../../lib/i18n';
import { isObj } from '../normalize';
import { useData } from '../provider';
import { answerErrorText, type SidecarAnswer } from '../rules';

export interface ConsoleForm {
  form: string;
  store: StoreKind;
  nameKey: string;
  textKey: string;
  fillable: boolean;
}

const f = (form: string, store: StoreKind, nameKey: string, textKey: string, fillable: boolean): ConsoleForm => ({ form, store, nameKey, textKey, fillable });

export const consoleForms: readonly ConsoleForm[] = [
  f('apple-app-record', 'apple', 'cf.appleAppRecord', 'cp.appleAppRecordText', true),
  f('apple-age-rating', 'apple', 'cf.appleAgeRating', 'cp.appleAgeRatingText', true),
  f('apple-app-privacy', 'apple', 'cf.appleAppPrivacy', 'cp.appleAppPrivacyText', true),
  f('play-app-record', 'play', 'cf.playAppRecord', 'cf.playAppRecordText', true),
  f('play-store-settings', 'play', 'cp.playStoreSettings', 'cp.playStoreSettingsText', false),
  f('play-app-content', 'play', 'cp.playAppContent', 'cp.playAppContentText', false),
  f('play-privacy-policy', 'play', 'cp.playPrivacyPolicy', 'cp.cardText', false),
  f('play-ads', 'play', 'cp.playAds', 'cp.cardText', false),
  f('play-sign-in-details', 'play', 'cp.playSignIn', 'cp.playSignInText', false),
  f('play-advertising-id', 'play', 'cp.playAdId', 'cp.cardText', false),
  f('play-government-apps', 'play', 'cp.playGovernment', 'cp.cardText', false),
  f('play-financial-features', 'play', 'cp.playFinancial', 'cp.cardText', false),
  f('play-health-apps', 'play', 'cp.playHealth', 'cp.cardText', false),
  f('play-content-rating', 'play', 'cf.playContentRating', 'cf.playContentRatingText', true),
  f('play-target-audience', 'play', 'cf.playTargetAudience', 'cf.playTargetAudienceText', true),
  f('play-production-countries', 'play', 'cp.playCountries', 'cp.playCountriesText', false),
  f('play-production-release', 'play', 'cp.playProductionRelease', 'cp.playProductionReleaseText', false),
  f('play-games-services', 'play', 'cp.playGames', 'cp.playGamesText', false),
];

const apiChecked = new Set(['apple-app-record', 'apple-age-rating']);

export function formOf(form: string): ConsoleForm | undefined {
  return consoleForms.find((x) => x.form === form);
}

export function formName(form: string): string {
  const known = formOf(form);
  return translate(known ? known.nameKey : 'cp.title');
}

/** The forms a screen offers, with which buttons, for the stores the app uses. */
export function formsFor(stores: { apple: boolean; play: boolean }): Array<ConsoleForm & { plan: boolean; fill: boolean }> {
  return consoleForms.filter((x) => stores[x.store]).map((x) => ({ ...x, plan: true, fill: x.fillable }));
}

/** Output lines without blanks and without a leading "HH:MM:SS [tag] ". */
export function planLines(output: unknown): string[] {
  return (typeof output === 'string' ? output : '')
    .split(/\r?\n/)
    .filter((l) => l.trim() !== '')
    .map((l) => l.replace(/^\d{2}:\d{2}:\d{2} \[[^\]]*\] /, ''));
}

const answerStatus: Record<string, [Tone, string]> = {
  certain: ['ok', 'cp.sCertain'],
  'ask-owner': ['warn', 'cp.sAsk'],
  'owner-check': ['info', 'cp.sCheck'],
  agreement: ['bad', 'cp.sAgreement'],
};
const rowStatus: Record<string, [Tone, string]> = {
  match: ['ok', 'cp.vMatch'],
  mismatch: ['bad', 'cp.vMismatch'],
  'not-found': ['warn', 'cp.vNotFound'],
  'ask-owner': ['warn', 'cp.sAsk'],
};

function useOpenPage(failKey: string) {
  const { toast } = useData();
  return (url: string) => hostApi.openExternal(url).catch((e) => toast({ kind: 'bad', title: translate(failKey), detail: errorText(e) }));
}

type Obj = Record<string, unknown>;
const list = (v: unknown): Obj[] => (Array.isArray(v) ? v.filter(isObj) : []);
const txt = (v: unknown) => (typeof v === 'string' ? v : v == null ? '' : String(v));

// Plan ------------------------------------------------------------------------------------------

export function PlanButton({ project, form, primary, label }: { project: string; form: string; primary?: boolean; label?: string }) {
  const { toast } = useData();
  const [busy, setBusy] = useState(false);
  const [plan, setPlan] = useState<Obj | null>(null);
  const name = formName(form);
  const click = async () => {
    setBusy(true);
    try {
      const answer = await hostApi.call<SidecarAnswer>('console.plan', project, { args: { form } }, makeJobId('console.plan'));
      if (!isObj(answer) || answer.ok !== true || !isObj(answer.data)) {
        toast({ kind: 'bad', title: translate('cp.failed', { form: name }), detail: answerErrorText(answer) });
      } else setPlan(answer.data);
    } catch (error) {
      toast({ kind: 'bad', title: translate('cp.failed', { form: name }), detail: errorText(error) });
    } finally {
      setBusy(false);
    }
  };
  return (
    <>
      <button type="button" className={cx('btn', 'btn-sm', primary && 'btn-primary')} disabled={busy} title={translate('cp.hint', { form: name })} onClick={() => void click()}>
        <Icon name={busy ? 'refresh' : 'clipboard'} className={busy ? 'spin' : undefined} />
        {label ?? translate('cp.button')}
      </button>
      {plan ? <PlanPanel project={project} form={form} plan={plan} onClose={() => setPlan(null)} /> : null}
    </>
  );
}

function PlanPanel({ project, form, plan, onClose }: { project: string; form: string; plan: Obj; onClose: () => void }) {
  const { toast } = useData();
  const open = useOpenPage('cp.openFailed');
  const [text, setText] = useState('');
  const [checking, setChecking] = useState(false);
  const [check, setCheck] = useState<{ data?: Obj; error?: string } | null>(null);
  const start = isObj(plan.start) ? plan.start : {};
  const reach = Array.isArray(start.reach) ? start.reach.map(txt) : [];
  const steps = list(plan.steps);
  const answers = list(plan.answers);
  const unsure = answers.filter((a) => a.status !== 'certain').length;
  const buttons = isObj(plan.buttons) ? plan.buttons : {};
  const neverPress = (Array.isArray(buttons.neverPress) ? buttons.neverPress : []).map(txt).slice(0, 14);
  const byApi = apiChecked.has(form);
  const verify = async () => {
    setChecking(true);
    try {
      const args: Obj = { form };
      if (text.trim()) args.text = text.trim();
      const answer = await hostApi.call<SidecarAnswer>('console.verify', project, { args }, makeJobId('console.verify'));
      setCheck(isObj(answer) && isObj(answer.data) ? { data: answer.data } : { error: answerErrorText(answer) });
    } catch (error) {
      setCheck({ error: errorText(error) });
    } finally {
      setChecking(false);
    }
  };
  return (
    <Dialog
      title={txt(plan.title)}
      icon="clipboard"
      onClose={onClose}
      wide
      actions={
        <>
          <span className="grow">{translate('cp.foot')}</span>
          <button
            type="button"
            className="btn btn-sm"
            onClick={async () => {
              if (await copyText(JSON.stringify(plan, null, 2))) toast({ kind: 'ok', title: translate('cp.copied') });
            }}
          >
            {translate('cp.copy')}
          </button>
          <button type="button" className="btn btn-sm btn-primary" disabled={checking || (!byApi && text.trim() === '')} onClick={() => void verify()}>
            {translate('cp.verify')}
          </button>
          <button type="button" className="btn btn-sm" onClick={onClose}>
            {translate('common.close')}
          </button>
        </>
      }
    >
      <p>
        <StoreMark store={storeOfKind(plan.store === 'apple' ? 'apple' : 'play')} /> {translate('cp.agentFirst')}
      </p>
      <Notice
        tone="info"
        action={
          typeof start.url === 'string' ? (
            <button type="button" className="btn btn-sm" onClick={() => void open(start.url as string)}>
              {translate('cp.openPage')}
            </button>
          ) : undefined
        }
      >
        <span className="selectable">{txt(start.url)}</span>
        {reach.length ? <div>{reach.join(' > ')}</div> : null}
      </Notice>
      <h3>{translate('cp.steps', { count: steps.length })}</h3>
      <ol>
        {steps.map((s, i) => (
          <li key={i}>
            {txt(s.text)}{' '}
            {(Array.isArray(s.click) ? s.click : []).map((c, j) => (
              <Chip key={j} tone="outline">
                {txt(c)}
              </Chip>
            ))}
          </li>
        ))}
      </ol>
      {answers.length ? (
        <>
          <h3>
            {translate('cp.answers', { count: answers.length })} {unsure ? <Chip tone="warn">{translate('cf.uncertain', { count: unsure })}</Chip> : null}
          </h3>
          <table className="table">
            <tbody>
              {answers.map((a, i) => {
                const [tone, key] = answerStatus[txt(a.status)] ?? answerStatus['ask-owner'];
                return (
                  <tr key={i}>
                    <td>
                      {txt(a.label) || txt(a.question)}
                      {a.note ? <div className="muted">{txt(a.note)}</div> : null}
                    </td>
                    <td className={a.status === 'certain' ? 'selectable' : undefined}>{txt(a.text)}</td>
                    <td>
                      <Chip tone={tone}>{translate(key)}</Chip>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </>
      ) : null}
      <Notice tone="warn">
        {translate('cp.final', { button: txt(buttons.final) || '\u2014' })}{' '}
        {neverPress.map((b, i) => (
          <Chip key={i} tone="bad">
            {b}
          </Chip>
        ))}
      </Notice>
      <h3>{translate('cp.verifyRun')}</h3>
      {byApi ? (
        <p>{translate('cp.verifyApi')}</p>
      ) : (
        <>
          <p>{translate('cp.verifyText')}</p>
          <label>
            {translate('cp.pasteLabel')}
            <textarea rows={4} className="input" placeholder={translate('cp.pastePlaceholder')} value={text} onChange={(e) => setText(e.target.value)} />
          </label>
        </>
      )}
      {check?.data ? (
        <>
          <Notice tone={check.data.ok === true ? 'ok' : 'warn'}>{translate('cp.verified', { matched: txt(check.data.matched ?? 0), mismatches: txt(check.data.mismatches ?? 0) })}</Notice>
          <table className="table">
            <tbody>
              {list(check.data.rows).map((r, i) => {
                const [tone, key] = rowStatus[txt(r.status)] ?? rowStatus['not-found'];
                return (
                  <tr key={i}>
                    <td>{txt(r.item)}</td>
                    <td>{txt(r.expected)}</td>
                    <td>{txt(r.seen)}</td>
                    <td>
                      <Chip tone={tone}>{translate(key)}</Chip>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </>
      ) : null}
      {check?.error ? <Notice tone="bad">{check.error}</Notice> : null}
    </Dialog>
  );
}

/**
 * Follows the progress lines of one job around `work`: the subscription is in place before the
 * work starts, and ends however the work ends.
 */
export async function withJobLines<T>(job: string, keep: number, onLines: (lines: string[]) => void, work: () => Promise<T>): Promise<T> {
  let lines: string[] = [];
  const sub = onSidecarProgress((p) => {
    if (p.job !== job || typeof p.line !== 'string' || p.line.trim() === '') return;
    lines = [...lines, p.line].slice(-keep);
    onLines(lines);
  });
  try {
    await sub;
  } catch {
    // Without progress events the work still runs.
  }
  try {
    return await work();
  } finally {
    unsubscribe(sub);
  }
}

/**
 * The buttons of a panel that runs a job: while it runs, what it waits for and the stop button;
 * otherwise the foot line, Cancel (Close once done) and the panel's own next step.
 */
function RunActions({
  running,
  waiting,
  stop,
  onStop,
  foot,
  done,
  onClose,
  children,
}: {
  running: boolean;
  waiting: string;
  stop: string;
  onStop: () => void;
  foot: string | null;
  done: boolean;
  onClose: () => void;
  children?: ReactNode;
}) {
  if (running) {
    return (
      <>
        <span className="grow">
          <Icon name="refresh" className="spin" /> {waiting}
        </span>
        <button type="button" className="btn btn-sm btn-danger" onClick={onStop}>
          {stop}
        </button>
      </>
    );
  }
  return (
    <>
      <span className="grow">{foot}</span>
      <button type="button" className="btn btn-sm" onClick={onClose}>
        {translate(done ? 'common.close' : 'common.cancel')}
      </button>
      {children}
    </>
  );
}

// Fill ------------------------------------------------------------------------------------------

type FillState =
  | { s: 'idle' }
  | { s: 'preparing' }
  | { s: 'review'; data: Obj; note?: string }
  | { s: 'running'; data: Obj; job: string }
  | { s: 'done'; data: Obj; ok: boolean; result?: Obj; detail?: string };

export function FillButton({ project, form, small = true, primary }: { project: string; form: string; small?: boolean; primary?: boolean }) {
  const { toast } = useData();
  const [state, setState] = useState<FillState>({ s: 'idle' });
  const name = formName(form);
  const job = state.s === 'running' ? state.job : null;
  const [lines, setLines] = useState<string[]>([]);

  const prepare = async () => {
    setState({ s: 'preparing' });
    try {
      const answer = await hostApi.call<SidecarAnswer>('console.fill', project, { args: { form } }, makeJobId('console.fill-dry'));
      if (!isObj(answer) || answer.ok !== true || !isObj(answer.data)) {
        setState({ s: 'idle' });
        toast({ kind: 'bad', title: translate('cf.dryFailed', { form: name }), detail: answerErrorText(answer) });
      } else setState({ s: 'review', data: answer.data });
    } catch (error) {
      setState({ s: 'idle' });
      toast({ kind: 'bad', title: translate('cf.dryFailed', { form: name }), detail: errorText(error) });
    }
  };

  const run = async (data: Obj) => {
    const runJob = makeJobId('console.fill');
    setLines([]);
    setState({ s: 'running', data, job: runJob });
    try {
      const o = await withJobLines(runJob, 12, setLines, () =>
        hostApi.writeWithConfirm<{ stage?: string; dryRun?: SidecarAnswer; result?: SidecarAnswer }>('console.fill', project, { form }, runJob),
      );
      if (o?.stage === 'dialog') setState({ s: 'review', data, note: translate('cf.notOpened') });
      else if (o?.stage === 'dry-run') {
        const last = planLines(o.dryRun?.output).at(-1) ?? '';
        setState({ s: 'done', data, ok: false, detail: last.replace(/^error:\s*/i, '') || undefined });
      } else {
        const result = isObj(o?.result) ? (o.result as Obj) : {};
        const ok = result.ok === true;
        setState({ s: 'done', data, ok, result: isObj(result.data) ? result.data : undefined, detail: ok ? undefined : answerErrorText(result) });
      }
    } catch (error) {
      const text = errorText(error);
      if (/cancel/i.test(text)) setState({ s: 'done', data, ok: true, detail: translate('cf.cancelled') });
      else setState({ s: 'done', data, ok: false, detail: text });
    }
  };

  const close = () => setState({ s: 'idle' });
  const busy = state.s === 'preparing' || state.s === 'running';
  return (
    <>
      <button type="button" className={cx('btn', small && 'btn-sm', primary && 'btn-primary')} disabled={busy} title={translate('cf.hint', { form: name })} onClick={() => void prepare()}>
        <Icon name="wand" />
        {translate('cf.button')}
      </button>
      {state.s === 'review' || state.s === 'running' || state.s === 'done' ? (
        <FillPanel state={state} form={name} lines={lines} onClose={state.s === 'running' ? () => {} : close} onOpen={() => void run(state.data)} onCancelRun={() => job && void hostApi.cancel(job).catch(() => {})} />
      ) : null}
    </>
  );
}

function FillPanel({
  state,
  form,
  lines,
  onClose,
  onOpen,
  onCancelRun,
}: {
  state: Exclude<FillState, { s: 'idle' } | { s: 'preparing' }>;
  form: string;
  lines: string[];
  onClose: () => void;
  onOpen: () => void;
  onCancelRun: () => void;
}) {
  const data = state.data;
  const answers = list(data.answers);
  const uncertain = typeof data.uncertain === 'number' ? data.uncertain : 0;
  const guidance = (Array.isArray(data.guidance) ? data.guidance : []).map(txt);
  return (
    <Dialog
      title={translate('cf.panelTitle', { form: txt(data.title) || form })}
      icon="wand"
      onClose={onClose}
      wide
      actions={
        <RunActions
          running={state.s === 'running'}
          waiting={translate('cf.waiting')}
          stop={translate('cf.cancelRun')}
          onStop={onCancelRun}
          foot={state.s === 'review' ? translate('cf.foot') : null}
          done={state.s === 'done'}
          onClose={onClose}
        >
          {state.s === 'review' ? (
            <button type="button" className="btn btn-sm btn-primary" onClick={onOpen}>
              {translate('cf.open')}
            </button>
          ) : null}
        </RunActions>
      }
    >
      <p>
        <StoreMark store={storeOfKind(data.store === 'apple' ? 'apple' : 'play')} /> {data.store === 'apple' ? 'App Store Connect' : 'Google Play Console'}
      </p>
      <Notice tone="warn">{translate('cf.disclaimer')}</Notice>
      {state.s === 'review' && state.note ? <Notice tone="info">{state.note}</Notice> : null}
      {state.s === 'running' ? <Notice tone="info">{translate('cf.runningText')}</Notice> : null}
      {state.s === 'done' ? (
        state.ok ? (
          <Notice tone="ok">
            {state.result
              ? translate('cf.doneText', { filled: txt(state.result.filled ?? 0), highlighted: txt(state.result.highlighted ?? 0) })
              : (state.detail ?? translate('cf.closed'))}
          </Notice>
        ) : (
          <Notice tone="bad">
            {translate('cf.failed')}
            {state.detail ? `: ${state.detail}` : ''}
          </Notice>
        )
      ) : null}
      {state.s === 'done' && state.result?.fallback === true ? <Notice tone="warn">{translate('cf.fallback')}</Notice> : null}
      {answers.length ? (
        <>
          <h3>
            {translate('cf.answers', { count: answers.length })} {uncertain > 0 ? <Chip tone="warn">{translate('cf.uncertain', { count: uncertain })}</Chip> : null}
          </h3>
          <table className="table">
            <tbody>
              {answers.map((a, i) => (
                <tr key={i}>
                  <td>
                    {txt(a.label)}
                    <div className="muted">{txt(a.note) || txt(a.source)}</div>
                  </td>
                  <td>{a.certain === true ? txt(a.value) : <Chip tone="warn">{translate('cf.youAnswer')}</Chip>}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </>
      ) : (
        <p>{translate('cf.noAnswers')}</p>
      )}
      {guidance.length ? (
        <ul>
          {guidance.map((g, i) => (
            <li key={i}>{g}</li>
          ))}
        </ul>
      ) : null}
      {state.s === 'running' && lines.length ? <pre className="log">{lines.join('\n')}</pre> : null}
    </Dialog>
  );
}

// Owner action ----------------------------------------------------------------------------------

export interface OwnerAction {
  method: string;
  project: string;
  args?: Record<string, unknown>;
  label: string;
  icon?: IconName;
  primary?: boolean;
  danger?: boolean;
  disabled?: boolean;
  hint?: string;
  lead?: string;
  done: string;
  after?: () => void;
}

type OwnerState =
  | { s: 'idle' }
  | { s: 'preparing' }
  | { s: 'plan'; dry: SidecarAnswer; note?: string }
  | { s: 'running'; dry: SidecarAnswer; job: string }
  | { s: 'done'; dry: SidecarAnswer; ok: boolean; declined: boolean; detail?: string; lines: string[] };

export function blockersOf(dry: unknown): string[] {
  const data = isObj(dry) && isObj(dry.data) ? dry.data : {};
  return (Array.isArray(data.blockers) ? data.blockers : []).filter((b) => typeof b === 'string' || typeof b === 'number').map(String);
}

export function canGoOn(dry: unknown): boolean {
  return isObj(dry) && dry.ok === true && blockersOf(dry).length === 0;
}

const lastLine = (output: unknown) => planLines(output).at(-1);

export function OwnerActionButton(action: OwnerAction) {
  const { toast } = useData();
  const [state, setState] = useState<OwnerState>({ s: 'idle' });
  const job = state.s === 'running' ? state.job : null;
  const [lines, setLines] = useState<string[]>([]);
  const linesRef = useRef<string[]>([]);
  linesRef.current = lines;
  const args = action.args ?? {};

  const prepare = async () => {
    setState({ s: 'preparing' });
    try {
      const dry = await hostApi.call<SidecarAnswer>(action.method, action.project, { args }, makeJobId(`${action.method}-plan`));
      setState({ s: 'plan', dry: isObj(dry) ? dry : {} });
    } catch {
      setState({ s: 'idle' });
      toast({ kind: 'bad', title: translate('oa.planFailed', { what: action.label }) });
    }
  };

  const run = async (dry: SidecarAnswer) => {
    const runJob = makeJobId(action.method);
    setLines([]);
    setState({ s: 'running', dry, job: runJob });
    const keep = (next: string[]) => {
      linesRef.current = next;
      setLines(next);
    };
    try {
      const o = await withJobLines(runJob, 100000, keep, () =>
        hostApi.writeWithConfirm<{ stage?: string; dryRun?: SidecarAnswer; result?: SidecarAnswer }>(action.method, action.project, args, runJob),
      );
      if (o?.stage === 'dialog') setState({ s: 'plan', dry: o.dryRun ?? dry, note: translate('oa.notSent') });
      else if (o?.stage === 'dry-run') setState({ s: 'plan', dry: o.dryRun ?? dry, note: translate('oa.dryChanged') });
      else {
        const result: SidecarAnswer = isObj(o?.result) ? (o.result as SidecarAnswer) : {};
        const declined = result.exitCode === 3;
        const ok = result.ok === true && !declined;
        const detail = lastLine(result.output);
        setState({ s: 'done', dry, ok, declined, detail, lines: linesRef.current });
        if (declined) toast({ kind: 'info', title: translate('write.declined'), detail });
        else if (ok) {
          toast({ kind: 'ok', title: action.done, detail });
          action.after?.();
        } else toast({ kind: 'bad', title: translate('write.failed'), detail: answerErrorText(result) });
      }
    } catch (error) {
      const text = errorText(error);
      setState({ s: 'done', dry, ok: false, declined: false, detail: /cancel/i.test(text) ? translate('oa.cancelled') : text, lines: linesRef.current });
    }
  };

  const busy = state.s === 'preparing' || state.s === 'running';
  return (
    <>
      <button
        type="button"
        className={cx('btn', 'btn-sm', action.primary && 'btn-primary', action.danger && 'btn-danger')}
        disabled={!!action.disabled || busy}
        title={action.hint}
        onClick={() => void prepare()}
      >
        {action.icon ? <Icon name={action.icon} /> : null}
        {action.label}
      </button>
      {state.s === 'plan' || state.s === 'running' || state.s === 'done' ? (
        <OwnerPanel
          action={action}
          state={state}
          lines={state.s === 'done' ? state.lines : lines}
          onClose={state.s === 'running' ? () => {} : () => setState({ s: 'idle' })}
          onContinue={() => void run(state.dry)}
          onStop={() => job && void hostApi.cancel(job).catch(() => {})}
        />
      ) : null}
    </>
  );
}

function OwnerPanel({
  action,
  state,
  lines,
  onClose,
  onContinue,
  onStop,
}: {
  action: OwnerAction;
  state: Exclude<OwnerState, { s: 'idle' } | { s: 'preparing' }>;
  lines: string[];
  onClose: () => void;
  onContinue: () => void;
  onStop: () => void;
}) {
  const dry = state.dry;
  const blockers = blockersOf(dry);
  const goOn = canGoOn(dry);
  const plan = planLines(dry.output);
  const logRef = useRef<HTMLPreElement>(null);
  useEffect(() => {
    if (logRef.current) logRef.current.scrollTop = logRef.current.scrollHeight;
  }, [lines.length]);
  return (
    <Dialog
      title={action.label}
      icon={action.icon}
      onClose={onClose}
      wide
      actions={
        <RunActions
          running={state.s === 'running'}
          waiting={translate('oa.working')}
          stop={translate('oa.stop')}
          onStop={onStop}
          foot={state.s === 'plan' ? translate(goOn ? 'oa.foot' : 'oa.fixFirst') : null}
          done={state.s === 'done'}
          onClose={onClose}
        >
          {state.s === 'plan' ? (
            <button type="button" className={cx('btn', 'btn-sm', action.danger ? 'btn-danger' : 'btn-primary')} disabled={!goOn} onClick={onContinue}>
              {translate('oa.continue', { what: action.label })}
            </button>
          ) : null}
        </RunActions>
      }
    >
      {typeof dry.command === 'string' ? <code>{dry.command}</code> : null}
      {action.lead ? <Notice tone="info">{action.lead}</Notice> : null}
      {state.s === 'plan' && state.note ? <Notice tone="info">{state.note}</Notice> : null}
      {dry.ok !== true ? (
        <Notice tone="bad">
          {translate('oa.dryBad')}
          {lastLine(dry.output) ? `: ${lastLine(dry.output)}` : ''}
        </Notice>
      ) : null}
      {blockers.map((b, i) => (
        <Notice key={i} tone="bad">
          {b}
        </Notice>
      ))}
      <h3>{translate('oa.plan')}</h3>
      <pre className="plan">{plan.length ? plan.join('\n') : translate('oa.noOutput')}</pre>
      {state.s === 'running' ? <Notice tone="info">{translate('oa.running')}</Notice> : null}
      {state.s === 'done' ? (
        state.declined ? (
          <Notice tone="warn">
            {translate('write.declined')}
            {state.detail ? `: ${state.detail}` : ''}
          </Notice>
        ) : state.ok ? (
          <Notice tone="ok">
            {action.done}
            {state.detail ? `: ${state.detail}` : ''}
          </Notice>
        ) : (
          <Notice tone="bad">
            {translate('write.failed')}
            {state.detail ? `: ${state.detail}` : ''}
          </Notice>
        )
      ) : null}
      {(state.s === 'running' || state.s === 'done') && lines.length ? (
        <>
          <h3>{translate('oa.progress')}</h3>
          <pre className="log" ref={logRef}>
            {lines
              .slice(-200)
              .map((l) => l.replace(/^\d{2}:\d{2}:\d{2} /, ''))
              .join('\n')}
          </pre>
        </>
      ) : null}
    </Dialog>
  );
}

export const planButton = PlanButton;
export const fillButton = FillButton;
export const ownerActionButton = OwnerActionButton;
