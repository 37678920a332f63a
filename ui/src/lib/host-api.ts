// The main page's side of the host bridge: named wrappers of the host commands, job ids, the
// text of a failure, and the subscriptions to host events. Screens never name commands.
import { invoke, listen, type Unlisten } from './bridge';
import { parseRouteJson, parseRouteString, type Route } from './routes';

/** The error record of a command that failed in the host. */
export interface CommandError {
  code: number;
  message: string;
  data?: unknown;
}

/**
 * What a failed host call rejects with: the error record when the command failed in the host,
 * or a plain text when the window shell refused the call itself (for example "Command x not
 * allowed by ACL") or there is no host. The two are passed on unchanged, never converted.
 */
export type HostError = CommandError | string;

export function isCommandError(error: unknown): error is CommandError {
  return (
    typeof error === 'object' &&
    error !== null &&
    typeof (error as { code?: unknown }).code === 'number' &&
    typeof (error as { message?: unknown }).message === 'string'
  );
}

export function callHost<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T> {
  return invoke<T>(command, args);
}

/** Subscribes to a host event; the handler gets the payload alone. */
export function onHostEvent<T = unknown>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  return listen<T>(event, (record) => handler(record.payload));
}

/** The text to show for a failed host call (the fallback is deliberately not translated). */
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (typeof error === 'object' && error !== null) {
    const message = (error as { message?: unknown }).message;
    if (typeof message === 'string') return message;
  }
  return 'Something went wrong';
}

let jobCounter = 0;

/**
 * A job id for work named `name`: the name made safe and cut to 40 characters, the time in
 * base 36 and a per-page counter, so ids differ within one millisecond and across reloads.
 */
export function makeJobId(name: string): string {
  const safe = name.replace(/[^A-Za-z0-9_.-]/gu, '-').slice(0, 40);
  jobCounter += 1;
  return `${safe}-${Date.now().toString(36)}-${jobCounter}`;
}

type Json = Record<string, unknown>;

// One wrapper per host command of the main window. Arguments marked "?? null" are sent as JSON
// null when absent; the others are sent as given.
export const hostApi = {
  appInfo: <T = unknown>() => callHost<T>('app_info'),
  sidecarStatus: <T = unknown>() => callHost<T>('sidecar_status'),
  call: <T = unknown>(method: string, projectId?: string | null, params?: unknown, job?: string | null) =>
    callHost<T>('sidecar_call', {
      method,
      projectId: projectId ?? null,
      params: params ?? null,
      job: job ?? null,
    }),
  cached: <T = unknown>(method: string, projectId: string, args: Json = {}) =>
    callHost<T>('cache_get', { method, projectId, args }),
  clearCache: <T = unknown>() => callHost<T>('cache_clear'),
  cancel: <T = unknown>(job: string) => callHost<T>('job_cancel', { job }),
  aiFixInfo: <T = unknown>(projectId: string, finding: unknown) =>
    callHost<T>('ai_fix_info', { projectId, finding }),
  aiFixRun: <T = unknown>(projectId: string, finding: unknown, job: string) =>
    callHost<T>('ai_fix_run', { projectId, finding, job }),
  aiFixUndo: <T = unknown>(runId: string) => callHost<T>('ai_fix_undo', { runId }),
  writeWithConfirm: <T = unknown>(method: string, projectId: string, args: Json = {}, job?: string | null) =>
    callHost<T>('write_with_confirm', { method, projectId, args, job: job ?? null }),
  projects: <T = unknown>() => callHost<T>('projects_list'),
  addProject: <T = unknown>() => callHost<T>('project_add'),
  initProject: <T = unknown>(profile: string) => callHost<T>('project_init', { profile }),
  removeProject: <T = unknown>(id: string) => callHost<T>('project_remove', { id }),
  setProjectAccounts: <T = unknown>(id: string, play: string | null, apple: string | null) =>
    callHost<T>('project_set_accounts', { id, play, apple }),
  accounts: <T = unknown>() => callHost<T>('accounts_list'),
  addPlayAccount: <T = unknown>(label: string, studio: string | null = null) =>
    callHost<T>('account_add_play', { label, studio }),
  addAppleAccount: <T = unknown>(
    label: string,
    keyId: string,
    issuerId: string,
    studio: string | null = null,
  ) =>
    callHost<T>('account_add_apple', { label, keyId, issuerId, studio }),
  removeAccount: <T = unknown>(id: string) => callHost<T>('account_remove', { id }),
  updateAccount: <T = unknown>(id: string, label: string, studio: string | null) =>
    callHost<T>('account_update', { id, label, studio }),
  setPlayDeveloper: <T = unknown>(id: string, developerId: string | null) =>
    callHost<T>('account_set_play_developer', { id, developerId }),
  checkAccount: <T = unknown>(id: string, job?: string | null) =>
    callHost<T>('account_check', { id, job: job ?? null }),
  refreshStoreApps: <T = unknown>(id: string, job?: string | null) =>
    callHost<T>('store_apps_refresh', { id, job: job ?? null }),
  storeAppsCached: <T = unknown>() => callHost<T>('store_apps_cached'),
  workspace: <T = unknown>() => callHost<T>('workspace_get'),
  saveStudio: <T = unknown>(id: string | null, name: string, color: string) =>
    callHost<T>('studio_save', { id, name, color }),
  removeStudio: <T = unknown>(id: string) => callHost<T>('studio_remove', { id }),
  studioLogo: <T = unknown>(id: string, clear = false) => callHost<T>('studio_logo', { id, clear }),
  setOverrides: <T = unknown>(overrides: unknown) => callHost<T>('overrides_set', { overrides }),
  setSettings: <T = unknown>(settings: unknown) => callHost<T>('settings_set', { settings }),
  cacheInfo: <T = unknown>() => callHost<T>('cache_info'),
  revealData: <T = unknown>() => callHost<T>('data_reveal'),
  /** `target`: a route in its JSON form (`routeJson`). */
  notify: <T = unknown>(title: string, body: string, target?: string | null) =>
    callHost<T>('notify', { title, body, target: target ?? null }),
  trayUpdate: <T = unknown>(summary: unknown) => callHost<T>('tray_update', { summary }),
  reset: <T = unknown>() => callHost<T>('app_reset'),
  // The object's member order differs from the argument order on purpose: callers mostly
  // pass only `live`.
  portfolio: <T = unknown>(live = false, job?: string | null, stores: readonly string[] = []) =>
    callHost<T>('portfolio_status', { live, stores, job: job ?? null }),
  openExternal: <T = unknown>(url: string) => callHost<T>('open_external', { url }),
  toolsInfo: <T = unknown>() => callHost<T>('tools_info'),
  installTool: <T = unknown>(tool: string, job: string) => callHost<T>('tools_install', { tool, job }),
  uninstallTool: <T = unknown>(tool: string) => callHost<T>('tools_uninstall', { tool }),
  updateCheck: <T = unknown>() => callHost<T>('update_check'),
  updateInstall: <T = unknown>(version: string) => callHost<T>('update_install', { version }),
  importFastlane: <T = unknown>(profile: string | null = null) =>
    callHost<T>('project_import_fastlane', { profile }),
  exportSave: <T = unknown>(name: string, kind: string, content: string, personal = false) =>
    callHost<T>('export_save', { name, kind, content, personal }),
  pickPriceSheet: <T = unknown>(projectId: string) => callHost<T>('price_sheet_pick', { projectId }),
  pickImage: <T = unknown>(projectId: string) => callHost<T>('image_pick', { projectId }),
  reveal: <T = unknown>(projectId: string, rel = '', open = false) =>
    callHost<T>('project_reveal', { projectId, rel, open }),
  locateProject: <T = unknown>(id: string) => callHost<T>('project_locate', { id }),
  resetState: <T = unknown>() => callHost<T>('state_reset'),
  logWebview: <T = unknown>(level: string, message: string, detail?: string | null) =>
    callHost<T>('log_webview', { level, message, detail: detail ?? null }),
};

/** Short-cuts for sidecar reads of one app folder (no parameters, no job). */
export const sidecarReads = {
  icon: <T = unknown>(projectId: string) => hostApi.call<T>('project.icon', projectId),
  listingText: <T = unknown>(projectId: string) => hostApi.call<T>('project.listing_text', projectId),
  renders: <T = unknown>(projectId: string) => hostApi.call<T>('project.renders', projectId),
};

/** A `sidecar-progress` event as its subscribers see it: the sidecar's params plus the job. */
export type SidecarProgress = Record<string, unknown> & { job?: string };

export interface AiFixLine {
  job: string;
  line: string;
}

export interface ToolDownload {
  job: string;
  tool?: string;
  stage: string;
  received: number;
  total: number;
}

export interface UpdateProgress {
  received: number;
  total: number | null;
}

type Subscription = Promise<Unlisten>;

export function onSidecarProgress(handler: (progress: SidecarProgress) => void): Subscription {
  return onHostEvent<{ job?: string; params?: unknown } | null>('sidecar-progress', (payload) => {
    const params = payload?.params;
    const members = typeof params === 'object' && params !== null && !Array.isArray(params) ? params : {};
    handler({ ...(members as Record<string, unknown>), job: payload?.job });
  });
}

export const onAiFix = (handler: (event: AiFixLine) => void): Subscription => onHostEvent('ai-fix', handler);
export const onToolDownload = (handler: (event: ToolDownload) => void): Subscription =>
  onHostEvent('tool-download', handler);
/** Payload: a route in its text form. */
export const onDeepLink = (handler: (text: string) => void): Subscription =>
  onHostEvent('deep-link', handler);
/** Payload: the project id of an app folder that was just added. */
export const onDeepLinkFolder = (handler: (projectId: string) => void): Subscription =>
  onHostEvent('deep-link-folder', handler);
/** Payload: a route in its JSON form. */
export const onTrayRoute = (handler: (json: string) => void): Subscription =>
  onHostEvent('tray-route', handler);
/** Payload: "read" starts a read of every app, anything else toggles the notification mute. */
export const onTrayAction = (handler: (action: string) => void): Subscription =>
  onHostEvent('tray-action', handler);
export const onUpdateProgress = (handler: (event: UpdateProgress) => void): Subscription =>
  onHostEvent('update-progress', handler);

/** Ends a subscription once it has taken effect; a subscription that failed needs no end. */
export function unsubscribe(subscription: Subscription): void {
  subscription.then(
    (unlisten) => unlisten(),
    () => {},
  );
}

/**
 * The app shell's handling of the host's three navigation events. `reload` reloads the
 * workspace lists; the folder's app opens once it settles, whether it succeeded or not.
 * Returns the function that ends all three subscriptions.
 */
export function followHostRoutes(go: (route: Route) => void, reload: () => Promise<unknown>): () => void {
  const subscriptions = [
    onDeepLink((text) => {
      const route = typeof text === 'string' ? parseRouteString(text, []) : null;
      if (route) go(route);
    }),
    onDeepLinkFolder((projectId) => {
      if (typeof projectId !== 'string' || projectId === '') return;
      const open = () => go({ screen: 'app', appId: projectId, tab: 'releases' });
      let reloading: Promise<unknown>;
      try {
        reloading = Promise.resolve(reload());
      } catch {
        reloading = Promise.resolve();
      }
      reloading.then(open, open);
    }),
    onTrayRoute((json) => {
      const route = typeof json === 'string' ? parseRouteJson(json) : null;
      if (route) go(route);
    }),
  ];
  // Without a host the subscriptions fail at once; that needs no report.
  subscriptions.forEach((subscription) => subscription.catch(() => {}));
  return () => subscriptions.forEach(unsubscribe);
}
