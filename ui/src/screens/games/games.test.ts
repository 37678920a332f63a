import { describe, expect, it } from 'vitest';
import { canSetWhatToTest, parseTestFlight, stateChip, usable } from '../testflight/model';
import { findingTone, itemCell, localeHint, pendingLine, switchChip } from './model';

describe('game services cells', () => {
  it.each([
    [true, 'gs.yes', 'ok'],
    [false, 'gs.no', 'bad'],
    [null, 'gs.unknown', 'neutral'],
    ['yes', 'gs.unknown', 'neutral'],
  ])('switch %s', (v, key, tone) => expect(switchChip(v)).toEqual({ key, tone }));

  it.each([
    [{ ios: false, apple: { action: 'create' } }, 'apple', true, 'games.notOnStore', null, undefined],
    [{ apple: { action: 'keep', changed: ['name'] } }, 'apple', true, 'games.keep', 'ok', undefined],
    [{ play: { action: 'update', changed: ['name', 'points'] } }, 'play', true, 'games.update', 'warn', 'name, points'],
    [{ play: { action: 'create' } }, 'play', true, 'games.create', 'info', undefined],
    [{}, 'play', true, 'games.notListed', null, undefined],
    [{ play: { action: 'weird' } }, 'play', false, 'games.notRead', null, undefined],
  ])('item %j on %s (read %s)', (item, store, ok, key, tone, title) => {
    const c = itemCell(item, store as 'apple' | 'play', ok as boolean);
    expect([c.key, c.tone, c.title]).toEqual([key, tone, title]);
  });

  it('findings, pending changes and the locale hint', () => {
    expect(['error', 'warn', 'info', undefined].map(findingTone)).toEqual(['bad', 'warn', 'ok', 'ok']);
    expect(pendingLine(['a', 'b', 'c', 'd', 'e'])).toEqual({ count: 5, first: 'a; b; c; d' });
    expect(pendingLine('x')).toEqual({ count: 0, first: '' });
    expect(localeHint([{ id: 'de', from: 'de-DE', to: 'de' }, { id: 'pt', to: 'pt-BR' }])).toBe("de: 'de', pt: 'pt-BR'");
  });
});

describe('TestFlight chips', () => {
  it.each([
    ['IN_BETA_TESTING', 'in beta testing', 'ok'],
    ['VALID', 'valid', 'ok'],
    ['INVALID', 'invalid', 'bad'],
    ['PROCESSING', 'processing', 'warn'],
    ['WAITING_FOR_BETA_REVIEW', 'waiting for beta review', 'warn'],
    ['EXPIRED', 'expired', 'neutral'],
    ['BETA_REJECTED', 'beta rejected', 'bad'],
    ['MISSING_EXPORT_COMPLIANCE', 'missing export compliance', 'bad'],
    ['SOMETHING', 'something', 'neutral'],
  ])('%s', (state, text, tone) => expect(stateChip(state)).toEqual({ text, tone }));

  it('a missing state has no chip; usable builds are valid, numbered and not expired', () => {
    expect(stateChip('')).toBeNull();
    const s = parseTestFlight({
      builds: [
        { version: '2.5.0', build: 2503, processing: 'VALID', internal: 'IN_BETA_TESTING' },
        { version: '2.4.0', build: '2401', processing: 'VALID', internal: 'EXPIRED' },
        { version: '2.6.0', processing: 'VALID' },
      ],
      groups: [{ name: 'Team', internal: true, testers: 4, builds: 'all' }, { name: 'Public', builds: 'x' }],
      missingGroups: ['QA', 3],
    });
    expect(s.builds.map(usable)).toEqual([true, false, false]);
    expect(s.groups.map((g) => [g.builds, g.testers, g.internal])).toEqual([
      ['all', 4, true],
      [0, 0, false],
    ]);
    expect(s.missingGroups).toEqual(['QA', '3']);
  });

  it.each([
    ['', false],
    ['   ', false],
    ['- start', false],
    ['  -x', false],
    ['Look at the new level - and the menu', true],
  ])('What to Test %j can be set: %s', (text, ok) => expect(canSetWhatToTest(text)).toBe(ok));
});
