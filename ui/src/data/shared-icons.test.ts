import { describe, expect, it } from 'vitest';
import { contentKey, coverSize, SharedIcons } from './shared-icons';

const svg = (letter: string) =>
  `data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='64' height='64'%3E%3Ctext%3E${letter}%3C/text%3E%3C/svg%3E`;

describe('SharedIcons', () => {
  it('draws each distinct picture once and gives every app with it the same string', async () => {
    const drawn: string[] = [];
    const icons = new SharedIcons(async (url, side) => (drawn.push(url), `data:image/png;base64,${side}-${drawn.length}`), () => 88);
    // Separate copies of the same text, as separate answers bring them.
    const a = await Promise.all([icons.share(svg('G')), icons.share(`${svg('G')}`.slice(0)), icons.share(svg('H'))]);
    expect(drawn).toEqual([svg('G'), svg('H')]);
    expect(a[0]).toBe('data:image/png;base64,88-1');
    expect(a[1]).toBe(a[0]);
    expect(a[2]).toBe('data:image/png;base64,88-2');
    expect(icons.size).toBe(2);
  });

  it.each([
    ['a picture that cannot be drawn', async () => null],
    ['a drawing that fails', async () => Promise.reject(new Error('decode'))],
  ])('keeps the URL as it came for %s', async (_name, draw) => {
    const icons = new SharedIcons(draw, () => 88);
    expect(await icons.share(svg('G'))).toBe(svg('G'));
  });

  it('passes URLs that are not data URLs through untouched', async () => {
    let calls = 0;
    const icons = new SharedIcons(async () => (calls++, 'data:image/png;base64,x'), () => 88);
    expect(await icons.share('https://example.com/icon.png')).toBe('https://example.com/icon.png');
    expect(calls).toBe(0);
  });
});

describe('contentKey', () => {
  it('tells apart texts that differ in one place or in length only', () => {
    const keys = new Set([svg('G'), svg('H'), `${svg('G')} `, svg('GG')].map(contentKey));
    expect(keys.size).toBe(4);
    expect(contentKey(svg('G'))).toBe(contentKey(`${svg('G')}`));
  });
});

describe('coverSize', () => {
  it.each([
    // w, h, side, grow, expected
    [1024, 1024, 88, false, { w: 88, h: 88 }],
    [1024, 512, 88, false, { w: 176, h: 88 }],
    [64, 64, 88, false, { w: 64, h: 64 }],
    [64, 64, 88, true, { w: 88, h: 88 }],
    [0, 64, 88, false, null],
    [Number.NaN, 64, 88, true, null],
  ])('%i x %i into %i (grow %s)', (w, h, side, grow, expected) => {
    expect(coverSize(w, h, side, grow)).toEqual(expected);
  });
});
