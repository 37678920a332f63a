import { describe, expect, it } from 'vitest';
import { isStoreVersion, lengthCell, liveLanguages, pageOf, parseEditable, parseListings, parseLive, ringTone, tilesOf, type FieldRow } from './model';
import { presetVersion } from './ListingsEditor';
import { listingTextOf } from './ListingsView';

const row = (over: Partial<FieldRow>): FieldRow => ({ field: 'name', state: 'ok', length: 10, limit: 30, required: true, ...over });

describe('length cell', () => {
  it.each([
    ['a field 3 over', row({ state: 'over', length: 33 }), { key: 'lst.over', values: { n: '3' }, tone: 'bad', fill: 1 }],
    ['98 % of the limit', row({ length: 98, limit: 100 }), { plain: '98 / 100', tone: 'warn', fill: 0.98 }],
    ['97 % exactly', row({ length: 97, limit: 100 }), { plain: '97 / 100', tone: null }],
    ['missing', row({ state: 'missing', length: 0 }), { key: 'lst.missing', tone: 'bad', fill: 1, faint: true }],
    ['optional and empty', row({ state: 'empty-optional', length: 0, required: false }), { key: 'lst.optional', tone: null, fill: 0 }],
    ['grouped digits', row({ length: 3900, limit: 4000 }), { plain: '3,900 / 4,000', tooltip: '3,900 / 4,000' }],
  ])('%s', (_, f, expected) => {
    expect(lengthCell(f, (n) => n.toLocaleString('en-US'))).toMatchObject(expected);
  });

  it('shows no cell without data', () => {
    expect(lengthCell(row({ length: null }))).toBeNull();
    expect(lengthCell(row({ limit: 0 }))).toBeNull();
  });
});

describe('locale pages and tiles', () => {
  it('a locale with only optional fields is 0 % complete without problems', () => {
    expect(pageOf({ code: 'de-DE', fields: [row({ required: false, state: 'empty-optional' })] })).toEqual({ complete: 0, problems: 0 });
    expect(pageOf({ code: 'x', fields: [row({}), row({ state: 'over' }), row({ state: 'missing' })] })).toEqual({ complete: 1 / 3, problems: 2 });
  });

  it.each([
    [1, 'ok'],
    [0.6, 'warn'],
    [0.59, 'bad'],
  ])('ring at %s is %s', (c, tone) => expect(ringTone(c)).toBe(tone));

  it('counts the tiles and shows dashes without files', () => {
    const data = {
      files: { play: 'store/listing.md', apple: '' },
      locales: [
        { lang: 'en-US', complete: 1, screenshots: 6, play: { code: 'en-US', fields: [row({ state: 'over' })] } },
        { lang: 'tr-TR', complete: 0.5, screenshots: null, play: { code: 'tr-TR', fields: [row({ state: 'missing' }), row({ state: 'empty-optional' })] } },
      ],
      problems: ['tr-TR: required listing fields are missing', 7],
    };
    const l = parseListings(data);
    expect(l.problems).toEqual(['tr-TR: required listing fields are missing']);
    expect(tilesOf(l)).toEqual({ languages: 2, codes: 'en-US · tr-TR', complete: 75, toFix: 2, screenshots: 6 });
    expect(tilesOf(parseListings({ ...data, files: {} }))).toMatchObject({ complete: null, toFix: null });
    expect(tilesOf(parseListings('odd'))).toEqual({ languages: 0, codes: '', complete: null, toFix: null, screenshots: null });
  });
});

describe('editor data', () => {
  it.each([
    ['2.4', true],
    ['2.4.0', true],
    ['10', true],
    ['2.4.0.1', false],
    ['v2.4', false],
    ['', false],
    ['2..4', false],
  ])('version %j takes the App Store apply: %s', (v, ok) => expect(isStoreVersion(v)).toBe(ok));

  it('presets the next iOS version, else the next version, else nothing', () => {
    const live = (all: unknown[]) => ({ release: { all } });
    expect(presetVersion(live([{ store: 'ios', version: '2.4.0', phase: 'live' }, { store: 'ios', version: '2.5.0', phase: 'review' }]))).toBe('2.5.0');
    expect(presetVersion(live([{ store: 'android', version: '1.0.0', phase: 'live' }, { store: 'android', version: '1.1.0', phase: 'testing' }]))).toBe('1.1.0');
    expect(presetVersion(null)).toBe('');
  });

  it('reads odd editable data as empty and keeps allowed mentions', () => {
    const e = parseEditable({
      languages: [{ id: 'en', apple: 'en-US', play: ['en-US', 'en-GB'], rtl: false }, { id: '' }, 'x'],
      play: [{ language: 'en', lang: 'en-US', exists: true, values: { title: 'T', short: 3 } }],
      limits: { play: { title: 30, short: -1 } },
      config: { listing: { allowPlatformMentions: [{ store: 'both', text: 'Play Market sign-in' }, { store: 'x', text: 'y' }] } },
    });
    expect(e.languages).toEqual([{ id: 'en', apple: 'en-US', play: ['en-US', 'en-GB'], rtl: false }]);
    expect(e.play[0].values).toEqual({ title: 'T' });
    expect(e.play[0].codes).toEqual(['en-US']);
    expect(e.limits.play).toEqual({ title: 30 });
    expect(e.allowed).toEqual([{ store: 'both', text: 'Play Market sign-in' }]);
    expect(parseEditable(null).languages).toEqual([]);
  });

  it('reads the live texts and sorts the union of languages', () => {
    const l = parseLive({
      play: [{ language: 'tr-TR', title: 'T', short: 'S', full: 'F' }, { title: 'no language' }],
      apple: { locales: [{ locale: 'en-US', values: { name: 'N' } }, { locale: 'tr-TR' }], editable: false },
      errors: { play: '' },
    });
    expect(liveLanguages(l)).toEqual(['en-US', 'tr-TR']);
    expect(l.apple?.editable).toBe(false);
    expect(l.errors).toEqual({});
    expect(parseLive({ errors: { apple: 'key expired' } })).toEqual({ play: [], apple: null, errors: { apple: 'key expired' } });
  });
});

describe('listings export', () => {
  it('writes the tool text, or the files it names, and fails with the output or a plain text', () => {
    expect(listingTextOf('Harbor', { ok: true, data: '# Harbor\n' })).toBe('# Harbor\n');
    expect(listingTextOf('Harbor', { ok: true, data: { play: { path: '/x/store/listing.md', text: '## en-US\nTitle' } } })).toBe(
      '# Harbor: store listings\n\n<!-- play: store/listing.md -->\n## en-US\nTitle\n\n',
    );
    expect(() => listingTextOf('Harbor', { ok: false, output: 'no listing files\n' })).toThrow('no listing files');
    expect(() => listingTextOf('Harbor', { ok: true, data: {} })).toThrow('Export failed');
  });
});
