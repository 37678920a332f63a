// Every outside address the UI builds, one builder per page from typed ids, and the sites the
// host's `open_external` opens. A page the host refuses is never offered as a button.

/** The host's external-site list, in its order (links.test.ts reads the host's source to keep them equal). */
export const externalHosts = [
  'play.google.com',
  'appstoreconnect.apple.com',
  'developer.apple.com',
  'tidewarden.dev',
  'github.com',
  'developer.android.com',
  'ffmpeg.org',
  'googlechromelabs.github.io',
  'git-scm.com',
  'console.cloud.google.com',
] as const;

/** The host's site test: https, no user name, password or port, and a host of the list exactly. */
export function canOpenExternally(url: unknown): url is string {
  if (typeof url !== 'string') return false;
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return false;
  }
  return (
    parsed.protocol === 'https:' &&
    parsed.username === '' &&
    parsed.password === '' &&
    parsed.port === '' &&
    (externalHosts as readonly string[]).includes(parsed.hostname)
  );
}

const ASC = 'https://appstoreconnect.apple.com';
const PLAY = 'https://play.google.com/console';
const CLOUD = 'https://console.cloud.google.com';

export const PLAY_USERS_URL = `${PLAY}/developers/users-and-permissions`;

/** The ids a Play Console page is built from; either may be unknown. */
export interface PlayIds {
  developerId: string | null;
  appId: string | null;
}

const digits = (value: string | null, max: number): string | null => {
  const trimmed = value?.trim() ?? '';
  return new RegExp(`^\\d{1,${max}}$`).test(trimmed) ? trimmed : null;
};

/** The app's App Store Connect page, or the apps list without an id. */
export function appStoreConnectPage(appleAppId: string | null): string {
  return appleAppId ? `${ASC}/apps/${encodeURIComponent(appleAppId)}/distribution` : `${ASC}/apps`;
}

/** The app's App Privacy page in App Store Connect, or the apps list without an id. */
export function appStoreConnectPrivacyPage(appleAppId: string | null): string {
  return appleAppId ? `${ASC}/apps/${encodeURIComponent(appleAppId)}/distribution/privacy` : `${ASC}/apps`;
}

/** A page of one app in Play Console; the developer's app list without an app id, the developers page without a developer id. */
function playAppPage(ids: PlayIds, page: string): string {
  const developer = digits(ids.developerId, 25);
  if (!developer) return `${PLAY}/u/0/developers`;
  const app = digits(ids.appId, 30);
  const base = `${PLAY}/u/0/developers/${developer}`;
  return app ? `${base}/app/${app}/${page}` : `${base}/app-list`;
}

/** The app's Play Console dashboard. */
export function playDashboardPage(ids: PlayIds): string {
  return playAppPage(ids, 'app-dashboard');
}

/** The app's Publishing overview in Play Console. */
export function playPublishingOverviewPage(ids: PlayIds): string {
  return playAppPage(ids, 'publishing');
}

/** The Google Cloud console page that turns one API on, for one project when it is known. */
export function cloudApiPage(service: string, projectId: string | null): string {
  const base = `${CLOUD}/apis/library/${encodeURIComponent(service)}`;
  return projectId ? `${base}?project=${encodeURIComponent(projectId)}` : base;
}
