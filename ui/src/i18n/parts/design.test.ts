import { describe, expect, it } from 'vitest';
import { texts } from './design';

const placeholders = (text: string) => [...text.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1]).sort();

describe('design texts', () => {
  it('have the same keys in both languages, none empty, with the same placeholders', () => {
    expect(Object.keys(texts.tr).sort()).toEqual(Object.keys(texts.en).sort());
    for (const [key, english] of Object.entries(texts.en)) {
      expect(english, key).not.toBe('');
      expect(texts.tr[key], key).not.toBe('');
      expect(placeholders(texts.tr[key]), key).toEqual(placeholders(english));
    }
  });
});
