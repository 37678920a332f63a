// Tests only: checks a table of fixed texts, word for word, against both dictionaries.
import { describe, expect, it } from 'vitest';
import { en } from './en';
import { tr } from './tr';

const pick = (dictionary: Record<string, string>, table: Record<string, string>) =>
  Object.fromEntries(Object.keys(table).map((key) => [key, dictionary[key]]));

export function describeFixedTexts(area: string, enTexts: Record<string, string>, trTexts: Record<string, string>) {
  describe(`fixed texts: ${area}`, () => {
    it('are the values of both dictionaries', () => {
      expect(pick(en, enTexts)).toEqual(enTexts);
      expect(pick(tr, trTexts)).toEqual(trTexts);
    });
  });
}
