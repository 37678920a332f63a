import { describe, expect, it } from 'vitest';
import {
  ageLimit,
  answerErrorText,
  appReads,
  classifyRead,
  invalidationFor,
  isStale,
  isUsableRead,
  lanesFor,
  progressFromLine,
  readKey,
  readOutcome,
  shortError,
  storeSides,
} from './rules';

describe('read keys and age limits', () => {
  it('writes keys with the unit separator and the arguments in the given order', () => {
    expect(readKey('p1', 'reviews.list', { days: 30 })).toBe('p1\u001freviews.list\u001f{"days":30}');
    expect(readKey('store:ios:a:1:b', 'health')).toBe('store:ios:a:1:b\u001fhealth\u001f{}');
  });

  it.each([
    ['portfolio.status', 5],
    ['apple.testflight_status', 5],
    ['reviews.list', 15],
    ['scan', 30],
    ['aso.audit', 360],
    ['something.else', 30],
  ])('%s is stale after %i minutes', (method, minutes) => {
    expect(ageLimit(method)).toBe(minutes);
    const now = Date.parse('2026-01-01T12:00:00Z');
    expect(isStale(method, new Date(now - minutes * 60000).toISOString(), now)).toBe(false);
    expect(isStale(method, new Date(now - minutes * 60000 - 1000).toISOString(), now)).toBe(true);
    expect(isStale(method, 'not a time', now)).toBe(true);
  });
});

describe('lanes and app reads', () => {
  it.each([
    ['apple.status', { ios: true, android: true }, ['apple']],
    ['play.status', { ios: true, android: false }, ['play']],
    ['project.icon', { ios: true, android: true }, ['local']],
    ['health', { ios: true, android: true }, ['apple', 'play']],
    ['health', { ios: false, android: true }, ['play']],
    ['reviews.list', { ios: false, android: false }, ['local']],
  ])('%s on %o runs in %o', (method, sides, lanes) => {
    expect(lanesFor(method, sides)).toEqual(lanes);
  });

  it('lists the reads of a folder app on both stores and of a store-only app', () => {
    expect(appReads({ folder: true, ios: true, android: true }).map((r) => r.method)).toEqual([
      'apple.status',
      'apple.testflight_status',
      'play.status',
      'reviews.list',
      'health',
      'scan',
      'project.listings',
      'project.editable',
      'catalog.diff',
      'prices.current',
      'validate',
      'analytics.compare',
      'aso.audit',
      'apple.ppo_status',
    ]);
    expect(appReads({ folder: false, ios: false, android: true })).toEqual([
      { method: 'play.status', args: {} },
      { method: 'reviews.list', args: { days: 30 } },
      { method: 'health', args: {} },
      { method: 'listing.live', args: {} },
    ]);
    expect(appReads({ folder: true, ios: false, android: false }).map((r) => r.method)).toEqual([
      'scan',
      'project.listings',
      'project.editable',
      'analytics.compare',
      'aso.audit',
    ]);
  });

  it('finds the sides from the app, the status platforms or the accounts, never an ignored side', () => {
    const folder = { ios: null, android: null, project: { appleAccount: 'a', playAccount: null } };
    expect(storeSides(folder)).toEqual({ ios: true, android: false });
    expect(storeSides(folder, { app: { platforms: { android: {} } } })).toEqual({ ios: false, android: true });
    expect(storeSides({ ios: {}, android: {}, ignoredStores: ['ios'] })).toEqual({ ios: false, android: true });
  });
});

describe('what an answer means', () => {
  it.each([
    ['validate', { exitCode: 1, data: {} }, 'findings', true],
    ['apple.status', { exitCode: 1, data: {} }, 'failed', false],
    ['apple.status', { exitCode: 0, data: { a: 1 } }, 'ok', true],
    ['apple.status', { exitCode: 0 }, 'ok', false],
    ['owner.x', { exitCode: 3, data: {} }, 'declined', false],
    ['scan', { outcome: 'findings', data: [] }, 'findings', true],
    ['scan', null, 'failed', false],
    ['scan', 'text', 'failed', false],
  ])('%s %o is %s', (method, answer, outcome, usable) => {
    expect(readOutcome(method, answer)).toBe(outcome);
    expect(isUsableRead(method, answer)).toBe(usable);
  });

  it('explains a failed answer by its error, else its last meaningful line before a usage block', () => {
    expect(answerErrorText({ error: 'no key' })).toBe('no key');
    expect(
      answerErrorText({
        output: '12:00:01 [info] reading\n12:00:02 [error] the store said no\nUsage: tidewarden validate [options]\n  --json  print JSON\n',
      }),
    ).toBe('the store said no');
    expect(answerErrorText({ output: 'error [play] package not found\n    at x (y.js:1)\n}' })).toBe('package not found');
    expect(answerErrorText({ exitCode: 2 })).toBe('The command stopped without an error message (exit 2); the log has the details');
    expect(answerErrorText(null)).toContain('exit ?');
  });

  it('shortens errors to their last line with a limit', () => {
    expect(shortError('first\nerror [x] second line\n\n')).toBe('second line');
    const long = 'x'.repeat(200);
    expect(Array.from(shortError(long))).toHaveLength(140);
    expect(shortError(long).endsWith('\u2026')).toBe(true);
    expect(shortError(undefined)).toBe('');
  });

  it('reads quota and throttling from an answer or an error', () => {
    const quota = { store: 'apple', limit: 3600, remaining: 90, throttled: false };
    expect(classifyRead({ ok: true, quota }, undefined, { accounts: ['play:p', 'apple:a'] })).toEqual({
      throttled: false,
      quota: { credential: 'apple:a', limit: 3600, remaining: 90 },
    });
    expect(classifyRead({ ok: true, quota }, undefined, { accounts: [] }).quota?.credential).toBe('apple:default');
    expect(classifyRead({ ok: false, quota: { ...quota, throttled: true } }, undefined, {}).throttled).toBe(true);
    expect(classifyRead({ ok: true, output: 'HTTP 429' }, undefined, {}).throttled).toBe(false);
    for (const text of ['HTTP 429', 'RESOURCE_EXHAUSTED', 'Rate-Limit hit', 'Quota Exceeded for x']) {
      expect(classifyRead(undefined, new Error(text), {}).throttled, text).toBe(true);
    }
    for (const text of ['code 4290', 'rates are limited', '']) {
      expect(classifyRead({ ok: false, output: text }, undefined, {}).throttled, text).toBe(false);
    }
  });
});

describe('progress from log lines', () => {
  it.each([
    ['downloading 3.5 / 10 MB', { done: 3670016, total: 10485760 }],
    ['11 / 10 MB', null],
    ['render (45%)', { done: 45, total: 100 }],
    ['render (120%)', null],
    ['Shots 4/9 done', { done: 4, total: 9 }],
    ['step [2/3]', { done: 2, total: 3 }],
    ['frame 5/0', null],
    ['nothing here', null],
  ])('%s', (line, progress) => {
    expect(progressFromLine(line)).toEqual(progress);
  });
});

describe('invalidation', () => {
  it.each([
    ['owner.play_rollout', ['apple.status', 'play.status'], true],
    ['reviews.reply', ['reviews.list', 'reviews.drafts'], false],
    ['prices.apply', ['prices.current', 'prices.diff', 'catalog.diff', 'validate', 'scan'], false],
    ['apple.testflight_groups', ['apple.testflight_status'], false],
    ['project.edit', null, true],
  ])('%s', (method, methods, portfolio) => {
    const inv = invalidationFor(method);
    expect(inv.portfolio).toBe(portfolio);
    if (methods === null) expect(inv.methods).toBeNull();
    else expect(inv.methods).toEqual(methods);
  });
});
