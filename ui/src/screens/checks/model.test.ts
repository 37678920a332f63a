import { describe, expect, it } from 'vitest';
import { checkCounts, fixableAction, levelLook, reportSummary, toFindings } from './model';

describe('checks', () => {
  const findings = toFindings({
    findings: [
      { level: 'ok', msg: 'o1', store: 'apple', code: 'a' },
      { level: 'warn', msg: 'w1', store: 'play', code: 'b', action: { method: 'apple.listing', args: {} } },
      { level: 'blocker', msg: 'b1', store: 'apple', code: 'c' },
      { level: 'odd', msg: 5 },
      null,
      { level: 'blocker', msg: 'b2', store: 'play', code: 'd' },
    ],
  });
  it('orders blockers, warnings, passed, stable within a level', () => {
    expect(findings.map((f) => f.msg)).toEqual(['b1', 'b2', 'w1', '?', 'o1']);
    expect(toFindings({ findings: 'no' })).toEqual([]);
  });
  it('counts problems, warnings and passed checks', () => {
    const status = { errors: ['e1'], check: { problems: ['p1', 3], warnings: ['w'] } };
    expect(checkCounts(findings, status, true)).toMatchObject({ problems: ['e1', 'p1'], blockers: 4, warningCount: 3, total: 8, passed: 1, tone: 'bad' });
    expect(checkCounts([], { check: { problems: ['a', 'b'] } }, false)).toMatchObject({ blockers: 2, tone: 'bad', headline: '2 blockers to fix' });
    expect(checkCounts([], { check: {} }, true)).toMatchObject({ tone: 'ok', headline: 'Ready to submit' });
    expect(checkCounts(findings.slice(2), {}, true)).toMatchObject({ tone: 'warn' });
    expect(checkCounts([], null, true)).toMatchObject({ tone: 'neutral', headline: 'Not checked yet' });
  });
  it.each([
    [{ method: 'scan.write', args: {} }, true],
    [{ method: 'apple.review_details', args: { a: 1 } }, true],
    [{ method: 'apple.listing', args: [] }, false],
    [{ method: 'apple.listing' }, false],
    [{ method: 'owner.reply_send', args: {} }, false],
    [null, false],
  ])('fixable action %o is %s', (action, ok) => expect(fixableAction(action)).toBe(ok));
  it('maps levels to tone and icon', () => {
    expect(levelLook('blocker')).toEqual({ tone: 'bad', icon: 'alertCircle' });
    expect(levelLook('warn')).toEqual({ tone: 'warn', icon: 'alert' });
    expect(levelLook('ok')).toEqual({ tone: 'ok', icon: 'check' });
  });
  it.each([
    [{ stores: ['apple', 'play'], summary: { apple: { blockers: 2 } }, read: { play: { checked: true } } }, 'App Store: 2 blockers · Google Play: ready to submit'],
    [{ stores: ['apple'], summary: { apple: { blockers: 1 } } }, 'App Store: 1 blocker · Google Play: not set up'],
    [{ stores: ['play'], read: { play: { checked: false } } }, 'App Store: not set up · Google Play: not checked (no store key)'],
    [null, 'App Store: not set up · Google Play: not set up'],
  ])('report summary %#', (data, text) => expect(reportSummary(data)).toBe(text));
});
