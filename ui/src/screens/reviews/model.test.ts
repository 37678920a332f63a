import { describe, expect, it } from 'vitest';
import {
  baseName,
  canSave,
  codePoints,
  draftName,
  filterReviews,
  hasIncentive,
  matchDrafts,
  replyProblem,
  selectReview,
  summarize,
  toDrafts,
  toReviews,
  type Review,
} from './model';

const r = (over: Partial<Review>): Review => ({ store: 'apple', id: 'x', rating: 5, body: '', date: '2026-01-01T00:00:00Z', ...over });

describe('draft names', () => {
  it.each([
    ['apple', 'abc-1.2_3', 'apple-abc-1.2_3.md'],
    ['play', 'gp:AOqp/Tx\\y z', 'play-gp_AOqp_Tx_y_z.md'],
    ['apple', 'é𝄞', 'apple-__.md'],
    ['play', 'a'.repeat(200), `play-${'a'.repeat(120)}.md`],
  ])('%s %s → %s', (store, id, name) => expect(draftName(store, id)).toBe(name));

  it.each([
    ['.tidewarden/replies/apple-1.md', 'apple-1.md'],
    ['C:\\x\\replies\\play-2.md', 'play-2.md'],
    ['mixed/a\\b/play-3.md', 'play-3.md'],
    ['plain.md', 'plain.md'],
  ])('base name of %s', (file, base) => expect(baseName(file)).toBe(base));

  it('gives a draft to its review by the base name of its file', () => {
    const a = r({ id: 'one/1' });
    const drafts = toDrafts({ drafts: [{ file: '.tidewarden/replies/apple-one_1.md', reply: 'Hi', approved: true, issues: [] }] });
    const m = matchDrafts([a], drafts);
    expect(m.get(a)).toEqual({ draft: expect.objectContaining({ reply: 'Hi', approved: true }), shared: false });
  });

  it('gives a shared draft file to neither review (ids equal after replacing, or after 120 characters)', () => {
    const a = r({ id: 'a/b' });
    const b = r({ id: 'a\\b' });
    const c = r({ id: `${'z'.repeat(120)}1` });
    const d = r({ id: `${'z'.repeat(120)}2` });
    const e = r({ id: 'a/b', store: 'play' });
    const drafts = toDrafts({
      drafts: [
        { file: 'apple-a_b.md', reply: 'for a', approved: true, issues: [] },
        { file: `apple-${'z'.repeat(120)}.md`, reply: 'for c', approved: true, issues: [] },
        { file: 'play-a_b.md', reply: 'for e', approved: false, issues: [] },
      ],
    });
    const m = matchDrafts([a, b, c, d, e], drafts);
    for (const x of [a, b, c, d]) expect(m.get(x)).toEqual({ draft: null, shared: true });
    expect(m.get(e)?.draft?.reply).toBe('for e');
  });

  it('the same review listed twice is not a shared name', () => {
    const a = r({ id: 'same' });
    const a2 = r({ id: 'same' });
    const m = matchDrafts([a, a2], toDrafts({ drafts: [{ file: 'apple-same.md', reply: 'x', issues: [] }] }));
    expect(m.get(a)?.shared).toBe(false);
  });
});

describe('filter and summary', () => {
  const list = [
    r({ id: '1', rating: 1, body: 'Crashes on start', date: '2026-01-03T00:00:00Z' }),
    r({ id: '2', rating: 2, title: 'Slow', body: 'meh', date: '2026-01-05T00:00:00Z', reply: { text: 'thanks' } }),
    r({ id: '3', rating: 5, body: 'Great', store: 'play', date: '2026-01-04T00:00:00Z' }),
    r({ id: '4', rating: 4, body: 'a.b*c literal', date: 'not a date' }),
  ];
  it('summarises the chosen store before the other filters', () => {
    expect(summarize(list, 'all')).toEqual({ count: 4, average: 3, perStar: [1, 1, 0, 1, 1], unanswered: 3 });
    expect(summarize(list, 'play')).toEqual({ count: 1, average: 5, perStar: [0, 0, 0, 0, 1], unanswered: 1 });
    expect(summarize([], 'all').average).toBeNull();
  });
  it.each([
    [{ stars: [1, 2] }, ['2', '1']],
    [{ unanswered: true }, ['3', '1', '4']],
    [{ search: '  SLOW ' }, ['2']],
    [{ search: 'b*c' }, ['4']],
    [{ store: 'play' as const }, ['3']],
    [{}, ['2', '3', '1', '4']],
  ])('%o shows %o, newest first', (f, ids) => {
    expect(filterReviews(list, { store: 'all', stars: [], unanswered: false, search: '', ...f }).map((x) => x.id)).toEqual(ids);
  });
  it('selects the chosen review, else the first unanswered with a draft, else the first', () => {
    const [a, b, c] = list;
    const drafts = matchDrafts(list, toDrafts({ drafts: [{ file: 'play-3.md', reply: 'x', issues: [] }] }));
    expect(selectReview([a, b, c], b, drafts)).toBe(b);
    expect(selectReview([a, b, c], null, drafts)).toBe(c);
    expect(selectReview([a, b], r({ id: 'gone' }), drafts)).toBe(a);
    expect(selectReview([], null, drafts)).toBeNull();
  });
  it('survives answers that are no list or hold odd entries', () => {
    expect(toReviews(null)).toEqual([]);
    expect(toReviews({ reviews: [] })).toEqual([]);
    expect(toReviews([null, 3, { store: 'x', id: '1' }, { store: 'apple', id: 7, rating: NaN, body: 5 }])).toEqual([
      expect.objectContaining({ id: '7', rating: 0, body: '' }),
    ]);
    expect(toDrafts({ drafts: 'no' })).toEqual([]);
  });
});

describe('reply rules', () => {
  it.each([
    ['Thanks! Rate us 5 stars', true],
    ['Please review us', true],
    ['Get free bonus coins in the shop', true],
    ['a gift of some really shiny items', true],
    ['Please update your rating', true],
    ['change stars', true],
    ['give us five-star love', true],
    ['we rated it urgent and fixed it', false],
    ['Free update. Coins are fixed', false],
    ['freebies and coins', false],
    ['this is the 15 stars level', false],
    ['preview us soon', false],
  ])('%s → incentive %s', (text, flagged) => expect(hasIncentive(text)).toBe(flagged));

  it('counts code points of the trimmed text against the store limit', () => {
    expect(codePoints('  𝄞é  ')).toBe(2);
    expect(replyProblem('x'.repeat(351), 'play')).toBe('tooLong');
    expect(replyProblem('x'.repeat(350), 'play')).toBeNull();
    expect(replyProblem('𝄞'.repeat(5970), 'apple')).toBeNull();
    expect(replyProblem('rate us', 'apple')).toBe('incentive');
  });

  it.each([
    ['x'.repeat(351), '', true],
    ['x'.repeat(6000), '', true],
    ['x'.repeat(6001), '', false],
    ['- starts with a dash', '', false],
    ['   ', 'old', false],
    [' same ', 'same', false],
    ['new', 'old', true],
  ])('can save %#', (text, saved, ok) => expect(canSave(text, saved)).toBe(ok));
});
