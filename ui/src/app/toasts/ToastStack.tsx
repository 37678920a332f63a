// The toast list at the edge of the window: results, and long jobs with progress, log and Cancel.
import { useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { Icon, type IconName } from '../../ds/icons';
import { pctAttr } from '../../ds/attrs';
import { formatBytes, formatNumber } from '../../lib/format';
import { translate } from '../../lib/i18n';
import { useData } from '../provisional-data';
import { publishToastRoom, topRoom, toastPlace } from './placement';
import type { Toast, ToastKind, ToastProgress } from './store';

const looks: Record<ToastKind, { icon: IconName; tone: string }> = {
  job: { icon: 'refresh', tone: 'tone-bg-accent' },
  ok: { icon: 'check', tone: 'tone-bg-ok' },
  info: { icon: 'info', tone: 'tone-bg-info' },
  bad: { icon: 'alertCircle', tone: 'tone-bg-bad' },
};

/** The counts and percentage under a progress bar: bytes above 10,000, else plain numbers. */
export function progressText({ done, total }: ToastProgress): { counts: string; percent: string } {
  const write = total > 10_000 ? formatBytes : (n: number) => formatNumber(n);
  const share = (done / Math.max(1, total)) * 100;
  return { counts: `${write(done)} / ${write(total)}`, percent: `${Math.round(share)}%` };
}

function ToastBox({ t, onClose, onCancel }: { t: Toast; onClose: () => void; onCancel: (job: string) => void }) {
  const look = looks[t.kind] ?? looks.info;
  const lines = Array.isArray(t.lines) ? t.lines : [];
  const progress = t.progress && typeof t.progress.total === 'number' ? t.progress : null;
  return (
    <div className="toast" role={t.kind === 'bad' ? 'alert' : 'status'} data-kind={t.kind}>
      <div className="toast-top">
        <span className={`ti ${look.tone}`}>
          <Icon name={look.icon} className={t.kind === 'job' ? 'spin' : undefined} />
        </span>
        <div className="tt">
          <b>{t.title}</b>
          {t.detail && <span>{t.detail}</span>}
        </div>
        <button
          type="button"
          className="btn btn-ghost btn-sm btn-icon"
          aria-label={translate('common.close')}
          onClick={onClose}
        >
          <Icon name="x" />
        </button>
      </div>
      {t.kind === 'job' && (
        <>
          {progress ? (
            <>
              <div className="prog">
                <span {...pctAttr(Math.min(100, (progress.done / Math.max(1, progress.total)) * 100))} />
              </div>
              <div className="micro">
                <span>{progressText(progress).counts}</span>
                <span>{progressText(progress).percent}</span>
              </div>
            </>
          ) : (
            <div className="bar indet" />
          )}
          {lines.length > 1 && (
            <details className="toast-log">
              <summary>{translate('toast.log', { count: lines.length })}</summary>
              <pre className="log">{lines.join('\n')}</pre>
            </details>
          )}
          {t.job && (
            <div className="toast-actions">
              <button type="button" className="btn btn-sm" onClick={() => onCancel(t.job as string)}>
                {translate('common.cancel')}
              </button>
            </div>
          )}
        </>
      )}
    </div>
  );
}

/**
 * While toasts show, follows the open modals (the stylesheet places the stack beside them, see
 * placement.ts): publishes the figures the stylesheet needs and says whether the stack is taller
 * than its room.
 */
function useToastRoom(stack: RefObject<HTMLDivElement | null>, showing: boolean, newest: string | undefined): boolean {
  const [overflow, setOverflow] = useState(false);
  // The newest toast and the one last scrolled into view.
  const latest = useRef({ newest, shown: undefined as string | undefined });
  latest.current.newest = newest;
  useLayoutEffect(() => {
    const el = stack.current;
    if (!el || !showing) {
      setOverflow(false);
      publishToastRoom(null, null);
      return;
    }
    let frame = 0;
    const measure = () => {
      frame = 0;
      const place = toastPlace();
      publishToastRoom(place === 'palette' ? el.offsetHeight : null, place === 'top' ? topRoom() : null);
      const over = contentHeight(el) > el.clientHeight + 1;
      setOverflow(over);
      if (!over) latest.current.shown = undefined;
      // A stack that scrolls keeps its newest toast in view (last in the list, at either edge).
      const last = el.lastElementChild;
      // Scrolling starts with the next render: look again then.
      if (over && !el.classList.contains('overflow')) soon();
      else if (over && last && latest.current.shown !== latest.current.newest) {
        latest.current.shown = latest.current.newest;
        revealIn(el, last);
      }
    };
    // Once a frame at most: modals open and close, toasts grow, the window changes size.
    const soon = () => {
      if (!frame) frame = window.requestAnimationFrame(measure);
    };
    measure();
    const sizes = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(soon);
    sizes?.observe(el);
    const modals = new MutationObserver(soon);
    modals.observe(document.body, { childList: true, subtree: true });
    window.addEventListener('resize', soon);
    // A toast's entrance moves it a little while it runs: measured again once it has ended.
    el.addEventListener('animationend', soon);
    return () => {
      el.removeEventListener('animationend', soon);
      if (frame) window.cancelAnimationFrame(frame);
      sizes?.disconnect();
      modals.disconnect();
      window.removeEventListener('resize', soon);
      publishToastRoom(null, null);
    };
  }, [stack, showing]);
  return overflow;
}

/** The height of the toasts and the gaps between them (a toast's entrance transform does not count). */
function contentHeight(stack: HTMLElement): number {
  const boxes = [...stack.children] as HTMLElement[];
  const gap = parseFloat(getComputedStyle(stack).rowGap) || 0;
  return boxes.reduce((sum, box) => sum + box.offsetHeight, 0) + gap * Math.max(0, boxes.length - 1);
}

/** Scrolls the stack just enough to show the whole toast (at either edge, whichever way it runs). */
function revealIn(stack: HTMLElement, toast: Element): void {
  const view = stack.getBoundingClientRect();
  const box = toast.getBoundingClientRect();
  if (box.bottom > view.bottom) stack.scrollTop += box.bottom - view.bottom;
  else if (box.top < view.top) stack.scrollTop -= view.top - box.top;
}

export function ToastStack() {
  const { toasts, dismiss, cancelJob } = useData();
  const stack = useRef<HTMLDivElement>(null);
  const overflow = useToastRoom(stack, toasts.length > 0, toasts.at(-1)?.id);
  return (
    <div ref={stack} className={overflow ? 'toasts overflow' : 'toasts'} aria-live="polite" aria-relevant="additions text">
      {toasts.map((t) => (
        <ToastBox key={t.id} t={t} onClose={() => dismiss(t.id)} onCancel={cancelJob} />
      ))}
    </div>
  );
}
