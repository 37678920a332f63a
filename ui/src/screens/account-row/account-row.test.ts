import { describe, expect, it } from 'vitest';
import { accountCheckTone, accountChip } from './buttons';
import { editCalls, validDeveloperId } from './AccountRow';

describe('account chips', () => {
  it.each([
    ['ok', 'ok', 'acct.ok'],
    ['no-apps', 'warn', 'acct.noApps'],
    ['permission', 'warn', 'acct.permission'],
    ['revoked', 'bad', 'acct.revoked'],
    ['api-disabled', 'warn', 'acct.apiDisabled'],
    ['error', 'bad', 'acct.error'],
    ['strange', 'bad', 'acct.error'],
  ])('%s', (status, tone, key) => expect(accountCheckTone(status)).toEqual({ tone, key }));

  it('health entries: none, an error, no check, a check with its message', () => {
    expect(accountChip(null)).toEqual({ tone: 'neutral', key: 'acct.notTested' });
    expect(accountChip({ error: 'timeout', at: 'x' })).toEqual({ tone: 'bad', key: 'acct.error', title: 'timeout' });
    expect(accountChip({ at: 'x' })).toEqual({ tone: 'bad', key: 'acct.error', title: undefined });
    expect(accountChip({ check: { status: 'revoked', message: 'Key revoked in the console' }, at: 'x' })).toEqual({
      tone: 'bad',
      key: 'acct.revoked',
      title: 'Key revoked in the console',
    });
  });
});

describe('account edits', () => {
  const play = { id: 'p1', label: 'Studio', kind: 'play', profile: 'studio', developerId: '555' };
  it('a Play developer id edited to blank is cleared with null; unchanged makes no call; App Store keys have none', () => {
    expect(editCalls(play, ' Studio 2 ', null, '  ')).toEqual([
      ['updateAccount', ['p1', 'Studio 2', null]],
      ['setPlayDeveloper', ['p1', null]],
    ]);
    expect(editCalls(play, 'Studio', 's1', ' 555 ')).toEqual([['updateAccount', ['p1', 'Studio', 's1']]]);
    expect(editCalls({ ...play, kind: 'apple' }, 'Studio', null, '9')).toEqual([['updateAccount', ['p1', 'Studio', null]]]);
  });

  it.each([
    ['', true],
    ['  ', true],
    ['5550000000000000001', true],
    ['1234567890123456789012345', true],
    ['12345678901234567890123456', false],
    ['12a', false],
  ])('developer id %j is valid: %s', (v, ok) => expect(validDeveloperId(v)).toBe(ok));
});
