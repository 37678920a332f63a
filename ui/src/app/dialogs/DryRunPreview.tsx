// The dry-run preview: before a store change goes to the host's own confirmation, the page
// shows the command that would run and the lines of its plan that describe changes.
import { useEffect, useRef, useState } from 'react';
import { Icon } from '../../ds/icons';
import { translate } from '../../lib/i18n';
import { Dialog } from './Dialog';

/** What the preview reads of a dry run's answer. */
export interface DryRun {
  command?: unknown;
  output?: unknown;
}

interface PreviewRequest {
  title: string;
  dry: DryRun | null | undefined;
  resolve: (answer: boolean) => void;
}

// The mounted preview's way in; one preview, one request on screen at a time.
let slot: ((request: PreviewRequest) => void) | null = null;

/**
 * Shows the dry run and resolves true when the user continues to the confirmation, false when
 * not. Without a mounted preview it resolves true at once.
 */
export function requestDryRunPreview(title: string, dry: DryRun | null | undefined): Promise<boolean> {
  const show = slot;
  if (!show) return Promise.resolve(true);
  return new Promise<boolean>((resolve) => show({ title, dry, resolve }));
}

export interface PlanLines {
  lines: string[];
  more: number;
}

const changeLike = /^\s*[+\-~*]\s|→|->|would|create|update|delete|change|set /i;

/** The lines of a dry run's output worth showing: the change-like ones, else the last ones. */
export function previewLines(output: unknown, limit = 14): PlanLines {
  const text = typeof output === 'string' ? output : '';
  const all = text
    .split(/\r?\n/)
    .map((line) => line.trimEnd())
    .filter((line) => line.trim() !== '');
  const changes = all.filter((line) => changeLike.test(line));
  if (changes.length > 0) {
    return { lines: changes.slice(0, limit), more: Math.max(0, changes.length - limit) };
  }
  return { lines: limit > 0 ? all.slice(-limit) : [], more: 0 };
}

/** Where focus goes back to when the preview closes: the control that started the change, else its section. */
interface FocusReturn {
  opener: HTMLElement;
  section: HTMLElement | null;
  /** What held focus when the preview opened; the dialog gives focus back to it. */
  before: Element | null;
}

const OPENERS = 'button, a[href], input, select, textarea, [tabindex]';

const outsideDialogs = (element: Element): element is HTMLElement =>
  element instanceof HTMLElement && element !== document.body && !element.closest('.ds-scrim');

/**
 * Puts focus back on the opener once it accepts focus again: a write keeps its control disabled
 * through the dry run and the confirmation, so focus fell to the page while the preview showed.
 * A control that went away hands focus to its section. Focus the user placed elsewhere meanwhile
 * is left alone. Answers a function that stops waiting.
 */
function returnFocus({ opener, section, before }: FocusReturn): () => void {
  const settle = (): boolean => {
    const active = document.activeElement;
    if (active && active !== document.body && active !== opener && active !== before) return true;
    if (opener.isConnected) {
      if ((opener as HTMLButtonElement).disabled || opener.closest('fieldset:disabled')) return false;
      opener.focus({ preventScroll: true });
      return true;
    }
    if (section?.isConnected) {
      if (!section.hasAttribute('tabindex')) section.setAttribute('tabindex', '-1');
      section.focus({ preventScroll: true });
    }
    return true;
  };
  if (settle()) return () => {};
  const watch = new MutationObserver(() => {
    if (settle()) watch.disconnect();
  });
  watch.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['disabled'] });
  return () => watch.disconnect();
}

export function DryRunPreview() {
  const [request, setRequest] = useState<PreviewRequest | null>(null);
  const current = useRef<PreviewRequest | null>(null);
  const focusBack = useRef<FocusReturn | null>(null);
  const stopWaiting = useRef<() => void>(() => {});

  useEffect(() => {
    // The control a change starts from is disabled (and so loses focus) before the preview
    // opens; the last control focused or pressed outside a dialog is that control (a click
    // does not focus a button everywhere).
    let lastFocused: HTMLElement | null = null;
    const noteFocus = (event: Event) => {
      const target = event.target instanceof Element ? event.target.closest(OPENERS) : null;
      if (target && outsideDialogs(target)) lastFocused = target;
    };
    document.addEventListener('focusin', noteFocus);
    document.addEventListener('pointerdown', noteFocus, true);
    // A newer request takes the dialog; the one it replaces is answered "do not apply".
    const take = (next: PreviewRequest) => {
      const before = current.current;
      current.current = next;
      if (!before) {
        stopWaiting.current();
        const active = document.activeElement;
        const opener = lastFocused?.isConnected ? lastFocused : active && outsideDialogs(active) ? active : null;
        focusBack.current = opener ? { opener, section: opener.closest<HTMLElement>('section, main'), before: active } : null;
      }
      setRequest(next);
      before?.resolve(false);
    };
    slot = take;
    return () => {
      document.removeEventListener('focusin', noteFocus);
      document.removeEventListener('pointerdown', noteFocus, true);
      stopWaiting.current();
      if (slot === take) slot = null;
      // A preview that goes away (a language change, a failure around it) still answers.
      const pending = current.current;
      current.current = null;
      pending?.resolve(false);
    };
  }, []);

  // Runs after the dialog has gone, so its own focus return has had its turn.
  useEffect(() => {
    if (request || !focusBack.current) return;
    const target = focusBack.current;
    focusBack.current = null;
    stopWaiting.current = returnFocus(target);
  }, [request]);

  if (!request) return null;
  const answer = (value: boolean) => {
    const pending = current.current;
    current.current = null;
    setRequest(null);
    pending?.resolve(value);
  };
  const command = typeof request.dry?.command === 'string' ? request.dry.command : '';
  const plan = previewLines(request.dry?.output);
  return (
    <Dialog
      wide
      icon="eye"
      title={request.title}
      onClose={() => answer(false)}
      actions={
        <>
          <button type="button" className="btn" onClick={() => answer(false)}>
            {translate('common.cancel')}
          </button>
          <button
            type="button"
            className="btn btn-primary"
            ref={(element) => element?.setAttribute('autofocus', '')}
            onClick={() => answer(true)}
          >
            <Icon name="arrowRight" />
            {translate('preview.continue')}
          </button>
        </>
      }
    >
      <p className="muted">{translate('preview.lead')}</p>
      <code className="mono-id dr-cmd">{command}</code>
      {plan.lines.length > 0 ? (
        <pre className="dr-out">
          {plan.lines.join('\n')}
          {plan.more > 0 && `\n${translate('preview.more', { count: plan.more })}`}
        </pre>
      ) : (
        <p className="muted">{translate('preview.nothing')}</p>
      )}
    </Dialog>
  );
}
