import { describe, expect, it } from 'vitest';
import { drawnFamilies, splitFamilies, type Measure } from './fonts';

describe('splitFamilies', () => {
  it.each([
    ['ui-sans-serif, "Segoe UI", Roboto, sans-serif', ['ui-sans-serif', '"Segoe UI"', 'Roboto', 'sans-serif']],
    [' "A, B" ,\'C\',monospace ', ['"A, B"', "'C'", 'monospace']],
    ['serif', ['serif']],
    ['', []],
  ])('%j', (list, families) => {
    expect(splitFamilies(list)).toEqual(families);
  });
});

describe('drawnFamilies', () => {
  // A machine with the given fonts; each font has its own width, and a list draws with its
  // first font the machine has.
  const machine = (widths: Record<string, number>, refused: string[] = []): Measure => (font) => {
    const families = splitFamilies(font.replace(/^\S+ /, ''));
    if (families.some((f) => refused.includes(f))) return null;
    const drawn = families.find((f) => f in widths);
    return drawn === undefined ? 0 : widths[drawn];
  };
  const list = ['-apple-system', '"Inter"', 'Roboto', '"Liberation Mono"', 'sans-serif'];

  it.each([
    ['only the generic family', { monospace: 10, serif: 11, 'sans-serif': 12 }, [], ['sans-serif']],
    ['families it has, in order', { monospace: 10, serif: 11, 'sans-serif': 12, '"Inter"': 13, Roboto: 14 }, [], ['"Inter"', 'Roboto', 'sans-serif']],
    // Drawn as wide as one fallback: the other fallback tells it is there.
    ['one as wide as monospace', { monospace: 10, serif: 11, 'sans-serif': 12, '"Liberation Mono"': 10 }, [], ['"Liberation Mono"', 'sans-serif']],
    ['one as wide as serif', { monospace: 10, serif: 11, 'sans-serif': 12, Roboto: 11 }, [], ['Roboto', 'sans-serif']],
    // A font the page refuses tells nothing: the family stays.
    ['a refused family', { monospace: 10, serif: 11, 'sans-serif': 12 }, ['-apple-system'], ['-apple-system', 'sans-serif']],
  ])('%s', (_, widths, refused, drawn) => {
    expect(drawnFamilies(list, machine(widths, refused))).toEqual(drawn);
  });

  it('keeps the last family even when nothing draws it', () => {
    expect(drawnFamilies(['"Nowhere"', '"Gone"'], machine({ monospace: 10, serif: 11 }))).toEqual(['"Gone"']);
  });
});
