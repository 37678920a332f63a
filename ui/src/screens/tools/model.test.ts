import { describe, expect, it } from 'vitest';
import { buildToolArgs, groupEntries, isRunnable, searchEntries, toCatalogue, toSchema, unsignableNumbers } from './model';

describe('tool arguments', () => {
  const schema = toSchema({
    properties: {
      days: { type: 'integer' },
      ratio: { type: 'number' },
      dry: { type: 'boolean' },
      lang: { enum: ['en', 'de'], default: 'en' },
      name: { type: 'string' },
    },
    required: ['dry', 'name'],
  });
  it.each([
    [{}, {}],
    [{ days: '', ratio: null, name: '' }, {}],
    [{ days: '5' }, { days: 5 }],
    [{ ratio: '12.5' }, { ratio: 12.5 }],
    [{ dry: false }, {}],
    [{ dry: true }, { dry: true }],
    [{ lang: '' }, {}],
    [{ lang: 'de', name: 'x' }, { lang: 'de', name: 'x' }],
  ])('%o → %o', (values, args) => expect(buildToolArgs(schema, values)).toEqual(args));
  it('is runnable only with every required argument, a boolean only when ticked', () => {
    expect(isRunnable(schema, buildToolArgs(schema, { name: 'x' }))).toBe(false);
    expect(isRunnable(schema, buildToolArgs(schema, { name: 'x', dry: true }))).toBe(true);
  });
  it('refuses write numbers the confirm token cannot sign', () => {
    expect(unsignableNumbers({ a: 12.5, b: 3, c: 2 ** 53, d: -(2 ** 53 - 1), e: NaN, f: '1.5' })).toEqual(['a', 'c', 'e']);
  });
  it('reads odd schemas as text fields', () => {
    expect(toSchema({ properties: { a: { type: 'date', enum: 'x' }, b: 5 }, required: 'a' })).toEqual({
      args: [
        expect.objectContaining({ name: 'a', type: 'text', enum: undefined }),
        expect.objectContaining({ name: 'b', type: 'text' }),
      ],
      required: [],
    });
    expect(toSchema(null)).toEqual({ args: [], required: [] });
  });
});

describe('catalogue', () => {
  const cat = toCatalogue({
    data: {
      methods: [
        { method: 'apple.testflight_info', title: 'Info', kind: 'read' },
        { method: 'apple.testflight_wait', title: 'Wait', kind: 'read' },
        { method: 'whats.new', title: 'Notes', description: 'Writes TestFlight notes', kind: 'write' },
        { method: 'apple.adhoc_devices', title: 'Devices', kind: 'read' },
        { method: 'not.grouped', title: 'testflight hidden', kind: 'read' },
        { title: 'no method' },
      ],
    },
  });
  it('groups in table order, leaving out missing and ungrouped methods', () => {
    const groups = groupEntries(cat);
    expect(groups.map((g) => [g.id, g.entries.length])).toEqual([
      ['build', 2],
      ['adhoc', 1],
      ['store', 0],
      ['text', 1],
      ['capture', 0],
      ['quality', 0],
      ['ads', 0],
      ['flows', 0],
    ]);
    expect(searchEntries(groups, '  TESTFLIGHT ').map((e) => e.method)).toEqual(['apple.testflight_info', 'apple.testflight_wait', 'whats.new']);
    expect(searchEntries(groups, '.*')).toEqual([]);
    expect(searchEntries(groups, ' ')).toEqual([]);
  });
});
