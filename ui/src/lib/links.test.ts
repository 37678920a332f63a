// Every outside address the UI builds, against the exact page it must be and against the sites the
// host's `open_external` opens: a link that cannot open fails here, not in the user's hands.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { ascDistributionLink, playDashboardLink } from '../data/card-snapshot';
import { consoleAddress, consoleIdsFor, type ConsoleIds, type ConsoleLinkKind } from '../data/notices';
import { classifyStoreError } from '../data/store-errors';
import { androidStudioPage } from '../screens/dependencies/model';
import { WEBSITE_URL } from '../screens/settings/SettingsScreen';
import { appStoreConnectPrivacyPage, canOpenExternally, cloudApiPage, externalHosts, PLAY_USERS_URL } from './links';

/** The host's allow-list, read from its source so the two lists cannot drift apart. */
function hostAllowList(): string[] {
  const source = readFileSync(join(import.meta.dirname, '../../../src/commands/general.cpp'), 'utf8');
  const website = /kWebsiteHost\s*=\s*"([^"]+)"/.exec(source)![1];
  const body = /kExternalHosts\s*=\s*\{([\s\S]*?)\};/.exec(source)![1].replace(/\/\/[^\n]*/g, '');
  return body
    .split(',')
    .map((entry) => entry.trim())
    .filter(Boolean)
    .map((entry) => (entry === 'kWebsiteHost' ? website : JSON.parse(entry)));
}

const hosts = hostAllowList();
const hostOpens = (url: string) => {
  const u = new URL(url);
  return u.protocol === 'https:' && !u.username && !u.password && !u.port && hosts.includes(u.hostname);
};

describe("the UI's copy of the host's site list", () => {
  it('is the host list, entry for entry', () => {
    expect(hosts).toHaveLength(10);
    expect([...externalHosts]).toEqual(hosts);
  });

  it.each([
    ['https://appstoreconnect.apple.com/apps?x=1', true],
    ['https://appstoreconnect.apple.com:443/apps', true],
    ['https://APPSTORECONNECT.apple.com/apps', true],
    ['http://appstoreconnect.apple.com/apps', false],
    ['https://appstoreconnect.apple.com:8443/apps', false],
    ['https://me@appstoreconnect.apple.com/apps', false],
    ['https://evil.appstoreconnect.apple.com/apps', false],
    ['https://console.developers.google.com/apis', false],
    ['https://support.google.com/googleplay', false],
    ['appstoreconnect.apple.com/apps', false],
    ['', false],
    [null, false],
  ])('%j opens: %s', (url, opens) => {
    expect(canOpenExternally(url)).toBe(opens);
  });
});

const DEV = '5550000000000000001';
const full: ConsoleIds = { playDeveloperId: DEV, playAppId: '4972', appleAppId: '6450112233' };
const noApp: ConsoleIds = { playDeveloperId: DEV, playAppId: null, appleAppId: null };
const none: ConsoleIds = {};
const play = 'https://play.google.com/console/u/0/developers';

describe('every link the UI builds is its page and opens', () => {
  const consoleCases: [ConsoleLinkKind, ConsoleIds, string][] = [
    ['apple.app', full, 'https://appstoreconnect.apple.com/apps/6450112233/distribution'],
    ['apple.app', none, 'https://appstoreconnect.apple.com/apps'],
    ['play.dashboard', full, `${play}/${DEV}/app/4972/app-dashboard`],
    ['play.dashboard', noApp, `${play}/${DEV}/app-list`],
    ['play.dashboard', none, play],
    // A package name is no Play Console app id, and a developer id must be digits.
    ['play.dashboard', { playDeveloperId: DEV, playAppId: 'com.example.game' }, `${play}/${DEV}/app-list`],
    ['play.dashboard', { playDeveloperId: 'studio', playAppId: '4972' }, play],
    ['play.publishing', full, `${play}/${DEV}/app/4972/publishing`],
    ['play.publishing', noApp, `${play}/${DEV}/app-list`],
    ['play.publishing', none, play],
  ];
  it.each(consoleCases)('console %s of %j', (kind, ids, url) => {
    expect(consoleAddress(kind, ids)).toBe(url);
    expect(hostOpens(url)).toBe(true);
  });

  const api = classifyStoreError('SERVICE_DISABLED: playdeveloperreporting.googleapis.com has not been used in project p-123');
  const noAccess = classifyStoreError('-> 403 PERMISSION_DENIED: The caller does not have permission /applications/com.reef/');
  const status = { app: { platforms: { ios: { ascAppId: '64' }, android: { developerId: DEV, appId: '4972' } } } };
  const others: [string, string | null, string][] = [
    ['the card: App Store Connect', ascDistributionLink(status, null, true), 'https://appstoreconnect.apple.com/apps/64/distribution'],
    ['the card: Play Console', playDashboardLink(status, true, null), `${play}/${DEV}/app/4972/app-dashboard`],
    ['the card: Play Console without ids', playDashboardLink(null, true, null), play],
    ['App Privacy', appStoreConnectPrivacyPage('64'), 'https://appstoreconnect.apple.com/apps/64/distribution/privacy'],
    ['App Privacy without an id', appStoreConnectPrivacyPage(null), 'https://appstoreconnect.apple.com/apps'],
    ['Turn it on in Google Cloud', api?.kind === 'api-disabled' ? api.activationUrl : null, 'https://console.cloud.google.com/apis/library/playdeveloperreporting.googleapis.com?project=p-123'],
    ['Turn it on, no project named', cloudApiPage('androidpublisher.googleapis.com', null), 'https://console.cloud.google.com/apis/library/androidpublisher.googleapis.com'],
    ['Users and permissions', noAccess?.kind === 'no-app-access' ? noAccess.usersUrl : null, PLAY_USERS_URL],
    ["the product's site", WEBSITE_URL, 'https://tidewarden.dev/'],
    ['Android Studio', androidStudioPage, 'https://developer.android.com/studio'],
  ];
  it.each(others)('%s', (_, built, url) => {
    expect(built).toBe(url);
    expect(hostOpens(url)).toBe(true);
  });
});

describe('the console ids of an app', () => {
  const accounts = [
    { id: 'g', developerId: ' 777 ' },
    { id: 'h', developerId: 'not digits' },
  ];
  it.each([
    ['the status names both ids', { android: { account: 'g' } }, { developerId: '12', appId: '34' }, { playDeveloperId: '12', playAppId: '34' }],
    ["the account's developer id when the status has none", { android: { account: 'g' } }, { appId: '34' }, { playDeveloperId: '777', playAppId: '34' }],
    ["the folder's Play account", { project: { playAccount: 'g' } }, {}, { playDeveloperId: '777', playAppId: null }],
    ['no digits anywhere', { android: { account: 'h' } }, { developerId: 'x', appId: 'com.reef' }, { playDeveloperId: null, playAppId: null }],
  ])('%s', (_, app, android, want) => {
    const ids = consoleIdsFor(app, { app: { platforms: { android } } }, accounts);
    expect(ids).toMatchObject(want);
  });

  it('takes the App Store id from the status, else from the store app', () => {
    expect(consoleIdsFor({ ios: { app: { id: '1' } } }, { app: { platforms: { ios: { ascAppId: '2' } } } }, []).appleAppId).toBe('2');
    expect(consoleIdsFor({ ios: { app: { id: '1' } } }, null, []).appleAppId).toBe('1');
  });
});
