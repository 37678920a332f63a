import { describe, expect, it } from 'vitest';
import { contentKey, coverSize, SharedPictures } from './shared-pictures';

const svg = (letter: string) =>
  `data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='64' height='64'%3E%3Ctext%3E${letter}%3C/text%3E%3C/svg%3E`;

describe('SharedPictures', () => {
  it('draws each distinct picture once and gives every app with it the same string', async () => {
    const drawn: string[] = [];
    const icons = new SharedPictures(async (url, box) => (drawn.push(url), `data:image/png;base64,${box.w}-${drawn.length}`), () => ({ w: 88, h: 88 }));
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
    const icons = new SharedPictures(draw, () => ({ w: 88, h: 88 }));
    expect(await icons.share(svg('G'))).toBe(svg('G'));
  });

  it('keeps at most its limit of pictures, dropping the one shared longest ago', async () => {
    let calls = 0;
    const icons = new SharedPictures(async (url) => (calls++, `${url}#small`), () => ({ w: 88, h: 88 }), 2);
    await icons.share(svg('A'));
    await icons.share(svg('B'));
    await icons.share(svg('A')); // A is now the newest
    await icons.share(svg('C')); // B goes
    expect(icons.size).toBe(2);
    await icons.share(svg('A'));
    expect(calls).toBe(3);
    await icons.share(svg('B'));
    expect(calls).toBe(4);
  });

  it('passes URLs that are not data URLs through untouched', async () => {
    let calls = 0;
    const icons = new SharedPictures(async () => (calls++, 'data:image/png;base64,x'), () => ({ w: 88, h: 88 }));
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
    // A phone screenshot into the portfolio card's box: the box's height decides.
    [1290, 2796, { w: 70, h: 150 }, false, { w: 70, h: 152 }],
    [2796, 1290, { w: 70, h: 150 }, false, { w: 325, h: 150 }],
  ])('%i x %i into %o (grow %s)', (w, h, box, grow, expected) => {
    expect(coverSize(w, h, box, grow)).toEqual(expected);
  });
});
