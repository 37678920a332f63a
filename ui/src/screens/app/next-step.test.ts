import { describe, expect, it } from 'vitest';
import { nextStep, type StepFacts } from './next-step';

const facts = (o: Partial<StepFacts> = {}): StepFacts => ({ folder: true, entries: [], next: null, attention: [], unsaved: 0, ...o });
const e = (store: string, version: string, phase: string, extra: Record<string, unknown> = {}) => ({ store, version, phase, ...extra });
const step = (section: Parameters<typeof nextStep>[0], f: StepFacts) => {
  const s = nextStep(section, f);
  return [s.text, s.tone, s.tab];
};

describe('next step of each section: the first rule that holds', () => {
  it.each<[string, StepFacts, unknown[]]>([
    ['rejection beats blockers', facts({ entries: [e('ios', '1.9', 'rejected')], validate: { findings: [{ level: 'blocker' }] } }), ['1.9 was rejected on App Store', 'bad', 'releases']],
    ['halted', facts({ entries: [e('android', '1.9', 'halted')] }), ['1.9 is halted on Google Play', 'bad', 'releases']],
    ['blockers from checks and readiness', facts({ attention: [{ tone: 'bad', tab: 'checks', text: 'x' }], validate: { findings: [{ level: 'blocker' }, { level: 'warn' }] } }), ['2 blockers before submit', 'bad', 'checks']],
    ['one blocker', facts({ validate: { findings: [{ level: 'blocker' }] } }), ['1 blocker before submit', 'bad', 'checks']],
    ['rollout below 1', facts({ entries: [e('android', '2.4', 'rollout', { fraction: 0.2 })] }), ['2.4 is rolling out at 20%', 'info', 'releases']],
    ['approved', facts({ entries: [e('ios', '2.5', 'approved')] }), ['2.5 is approved: release it', 'info', 'releases']],
    ['draft', facts({ entries: [e('ios', '2.5', 'draft')] }), ['Submit 2.5 for review', 'info', 'releases']],
    ['review, managed', facts({ entries: [e('android', '2.5', 'review', { managed: true })] }), ['2.5 waits in Publishing overview (managed publishing)', 'neutral', 'releases']],
    ['review', facts({ entries: [e('ios', '2.5', 'sent')] }), ['2.5 is in review', 'neutral', 'releases']],
    ['nothing yet in a folder', facts(), ['Upload a first build', 'neutral', 'releases']],
    ['live', facts({ entries: [e('ios', '2.4', 'live')] }), ['Live: 2.4', 'ok', null]],
    ['store only, nothing read', facts({ folder: false }), ['Release state shows once the stores are read', 'neutral', null]],
  ])('release: %s', (_name, f, want) => expect(step('release', f)).toEqual(want));

  it.each<[string, StepFacts, unknown[]]>([
    ['store only', facts({ folder: false, listings: { problems: 3 } }), ['The live store page, read from the stores', 'neutral', null]],
    ['problems plus missing and over fields', facts({ listings: { problems: 1, locales: { 'en-US': { play: { title: { state: 'over' } }, apple: { fields: { name: { state: 'missing' }, sub: { state: 'ok' } } } } } } }), ['3 listing problems', 'warn', 'listings']],
    ['unsaved', facts({ listings: { problems: 0 }, unsaved: 1 }), ['1 unsaved edit', 'warn', null]],
    ['not read', facts(), ['Listings not checked yet', 'neutral', 'listings']],
    ['fine', facts({ listings: {} }), ['Store page in step with the config', 'ok', null]],
  ])('store: %s', (_name, f, want) => expect(step('store', f)).toEqual(want));

  it.each<[string, StepFacts, unknown[]]>([
    ['differ', facts({ catalog: { inOrder: false, missingIos: ['a'], onlyAndroid: ['b', 'c'] } }), ['3 products differ between the stores', 'warn', 'catalog']],
    ['none', facts({ summary: {} }), ['No products yet: add one', 'neutral', 'catalog']],
    ['counts', facts({ summary: { products: 2, subscriptions: 1 } }), ['2 products · 1 subscription', 'ok', null]],
  ])('revenue: %s', (_name, f, want) => expect(step('revenue', f)).toEqual(want));

  it.each<[string, StepFacts, unknown[]]>([
    ['unanswered', facts({ reviews: { reviews: [{ reply: null }, { reply: 'thanks' }] } }), ['1 review without a reply', 'warn', 'reviews']],
    ['0 unanswered and the games API off', facts({ reviews: { reviews: [] }, games: { playApiDisabled: { title: 'Google Play Games Services API' } } }), ['Play Games Services API is off', 'bad', 'games']],
    ['game blockers', facts({ reviews: [], games: { findings: [{ level: 'error' }, { level: 'error' }] } }), ['2 game services blockers', 'bad', 'games']],
    ['changes to sync', facts({ reviews: [], games: { apple: { changes: ['add lb.best'] }, play: { changes: 'x' } } }), ['Game services: 1 change to sync', 'warn', 'games']],
    ['not read', facts(), ['See what players say', 'neutral', 'reviews']],
    ['all answered', facts({ reviews: [] }), ['All reviews answered', 'ok', null]],
  ])('players: %s', (_name, f, want) => expect(step('players', f)).toEqual(want));

  it.each<[string, StepFacts, unknown[]]>([
    ['health item', facts({ attention: [{ tone: 'warn', tab: 'checks', text: 'w' }, { tone: 'bad', tab: 'health', text: 'Crash rate is high' }] }), ['Crash rate is high', 'bad', 'health']],
    ['fix first', facts({ attention: [{ tone: 'bad', tab: 'checks', text: 'p' }] }), ['1 problem to fix first', 'bad', 'checks']],
    ['warnings', facts({ attention: [{ tone: 'warn', tab: 'checks', text: 'a' }, { tone: 'warn', tab: 'checks', text: 'b' }] }), ['2 warnings to look at', 'warn', 'checks']],
    ['fine', facts(), ['No problems found', 'ok', null]],
  ])('health: %s', (_name, f, want) => expect(step('health', f)).toEqual(want));

  it('reads of any shape never throw', () => {
    for (const junk of [null, 3, 'x', [], { reviews: 'x', findings: 7, locales: [1, null] }]) {
      for (const s of ['release', 'store', 'revenue', 'players', 'health'] as const) {
        expect(() => nextStep(s, facts({ listings: junk, reviews: junk, games: junk, validate: junk, catalog: junk, summary: junk }))).not.toThrow();
      }
    }
  });
});
