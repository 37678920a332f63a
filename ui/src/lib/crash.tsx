// Crash handling inside the bundle: window-level handlers, one reporter that writes each
// failure to webview.log (with de-duplication), and the error boundary with its crash screen.
// boot.js covers the time before this module runs and a window left empty.
import { Component, useState, type ErrorInfo, type ReactNode } from 'react';
import { copyText } from './clipboard';
import { errorText, hostApi } from './host-api';
import { translate } from './i18n';

declare global {
  interface Window {
    /** Set once these handlers exist: boot.js then stops logging on its own. */
    __tidewardenCrashHandlers?: boolean;
    /** Installed by boot.js: records an error that removed the React tree. */
    __tidewardenBlank?: (message: string, stack?: string | null) => void;
  }
}

export interface CrashInfo {
  /** The error text with the home folder hidden. */
  message: string;
  /** Several lines for a bug report: version, place, time, message, stacks. */
  detail: string;
}

const REPEAT_MS = 10_000;
const MAX_KEYS = 100;
const RELOAD_DELAY_MS = 1_200;

let homeFolder: string | null = null;
let appVersion = '';

/** Last time each report (place and message) was sent to the host. */
export const recentCrashReports = new Map<string, number>();

export function setCrashContext(home: string | null, version: string): void {
  homeFolder = home;
  appVersion = version;
}

/** Writes the home folder as "~" so that reports name no user. */
export function hideHome(text: string): string {
  if (homeFolder === null) return text;
  const home = homeFolder.replace(/[/\\]+$/, '');
  return home.length > 1 ? text.split(home).join('~') : text;
}

export function crashErrorText(value: unknown): string {
  if (value instanceof Error) return `${value.name}: ${value.message}`;
  if (typeof value === 'string') return value;
  if (typeof value === 'object' && value !== null) {
    const message = (value as { message?: unknown }).message;
    if (typeof message === 'string') return message;
  }
  try {
    const json = JSON.stringify(value);
    if (json !== undefined) return json;
  } catch {
    // A cycle or a big integer: fall back to plain conversion.
  }
  try {
    return String(value);
  } catch {
    return Object.prototype.toString.call(value);
  }
}

export function crashInfo(place: string, error: unknown, componentStack?: string | null): CrashInfo {
  const message = hideHome(crashErrorText(error));
  const lines = [
    `tidewarden desktop ${appVersion || '?'} \u00b7 ${place}`,
    `time: ${new Date().toISOString()}`,
    '',
    message,
  ];
  if (error instanceof Error && error.stack) lines.push('', error.stack.trimEnd());
  if (typeof componentStack === 'string') lines.push('', 'component stack:', componentStack.trim());
  return { message, detail: hideHome(lines.join('\n')) };
}

/** Logs the failure once per place and message every ten seconds; returns its details. */
export function reportCrash(
  place: string,
  error: unknown,
  componentStack?: string | null,
  level: 'error' | 'warn' = 'error',
): CrashInfo {
  const info = crashInfo(place, error, componentStack);
  const key = `${place}|${info.message}`;
  const now = Date.now();
  const last = recentCrashReports.get(key);
  if (last === undefined || now - last > REPEAT_MS) {
    recentCrashReports.set(key, now);
    if (recentCrashReports.size > MAX_KEYS) recentCrashReports.clear();
    try {
      hostApi.logWebview(level, `${place}: ${info.message}`, info.detail).catch(() => {});
    } catch {
      // Logging must never disturb the page.
    }
  }
  return info;
}

const notificationProbe = /plugin:notification\|is_permission_granted not allowed/;

/**
 * The window shell's notification script asks for a permission at load that the main window
 * is not granted; that refusal is expected and is neither logged nor shown.
 */
export function isNotificationProbe(value: unknown): boolean {
  return notificationProbe.test(crashErrorText(value));
}

let handlersInstalled = false;

export function installCrashHandlers(): void {
  window.__tidewardenCrashHandlers = true;
  if (handlersInstalled) return;
  handlersInstalled = true;
  window.addEventListener('error', (event: ErrorEvent) => {
    reportCrash('window.onerror', event.error ?? event.message);
  });
  window.addEventListener('unhandledrejection', (event: PromiseRejectionEvent) => {
    if (isNotificationProbe(event.reason)) return;
    reportCrash('unhandledrejection', event.reason, undefined, 'warn');
  });
}

function reloadPage(): void {
  window.location.reload();
}

interface CrashScreenProps {
  where: string;
  full?: boolean;
  info: CrashInfo;
  onRetry?: () => void;
}

export function CrashScreen({ where, full = false, info, onRetry }: CrashScreenProps) {
  const [status, setStatus] = useState<string | null>(null);

  const copy = () => {
    copyText(info.detail).then((ok) => setStatus(translate(ok ? 'crash.copied' : 'crash.copyFailed')));
  };
  const reset = () => {
    hostApi.resetState<string | null>().then(
      (answer) => {
        // null: the user declined in the host's dialog.
        if (typeof answer !== 'string') return;
        setStatus(translate('crash.resetDone', { path: answer || '-' }));
        window.setTimeout(reloadPage, RELOAD_DELAY_MS);
      },
      (error: unknown) => setStatus(errorText(error)),
    );
  };

  return (
    <div className={full ? 'crash crash-full' : 'crash'} role="alert" data-crash={where}>
      <div className="crash-box">
        <h2>{translate(full ? 'crash.titleApp' : 'crash.titleScreen')}</h2>
        <p>{translate(full ? 'crash.leadApp' : 'crash.leadScreen')}</p>
        <pre className="crash-msg selectable">{info.message}</pre>
        <details>
          <summary>{translate('crash.details')}</summary>
          <pre className="crash-detail selectable">{info.detail}</pre>
        </details>
        <div className="actions">
          <button type="button" className="btn" onClick={copy}>
            {translate('crash.copy')}
          </button>
          {onRetry && (
            <button type="button" className="btn" onClick={onRetry}>
              {translate('crash.retry')}
            </button>
          )}
          <button type="button" className="btn btn-primary" onClick={reloadPage}>
            {translate('crash.reload')}
          </button>
        </div>
        {/* Set apart from the everyday actions: it throws the saved state away (into a backup). */}
        <div className="crash-reset">
          <button type="button" className="btn btn-danger" onClick={reset}>
            {translate('crash.reset')}
          </button>
          <p className="small muted">{translate('crash.resetHint')}</p>
        </div>
        {status !== null && (
          <p className="small muted" role="status">
            {status}
          </p>
        )}
        <p className="small muted">{translate('crash.logNote')}</p>
      </div>
    </div>
  );
}

interface ErrorBoundaryProps {
  where: string;
  full?: boolean;
  children?: ReactNode;
}

interface ErrorBoundaryState {
  error: unknown;
  info: CrashInfo | null;
}

const unknownError = (thrown: unknown) => thrown ?? new Error('unknown error');

/** Shows the crash screen in place of a part of the page that failed to render. */
export class ErrorBoundary extends Component<ErrorBoundaryProps, ErrorBoundaryState> {
  state: ErrorBoundaryState = { error: null, info: null };

  static getDerivedStateFromError(thrown: unknown): Partial<ErrorBoundaryState> {
    return { error: unknownError(thrown), info: null };
  }

  componentDidCatch(thrown: unknown, errorInfo: ErrorInfo): void {
    const error = this.state.error ?? unknownError(thrown);
    this.setState({ info: reportCrash(this.props.where, error, errorInfo.componentStack) });
  }

  private retry = () => this.setState({ error: null, info: null });

  render() {
    const { where, full = false, children } = this.props;
    const { error, info } = this.state;
    if (error === null) return children;
    return (
      <CrashScreen
        where={where}
        full={full}
        info={info ?? crashInfo(where, error)}
        onRetry={full ? undefined : this.retry}
      />
    );
  }
}
