import { describe, expect, it } from 'vitest';
import { en } from './en';
import { tr } from './tr';

type Fragment = { texts: { en: Record<string, string>; tr: Record<string, string> } };

const fragments = Object.entries(import.meta.glob<Fragment>(['./parts/*.ts', '!./parts/*.test.ts'], { eager: true })).map(
  ([path, module]) => ({ name: path.replace('./parts/', ''), ...module.texts }),
);

const placeholders = (text: string) => [...new Set(text.match(/\{[A-Za-z0-9_]+\}/g) ?? [])].sort();

describe('dictionaries', () => {
  it('hold the same keys in both languages, fragment by fragment', () => {
    for (const fragment of fragments) {
      expect(Object.keys(fragment.tr).sort(), fragment.name).toEqual(Object.keys(fragment.en).sort());
    }
    expect(Object.keys(tr).sort()).toEqual(Object.keys(en).sort());
  });

  it('define every key in exactly one fragment, and take in every fragment', () => {
    const owner = new Map<string, string>();
    const twice: string[] = [];
    for (const fragment of fragments) {
      for (const key of [...Object.keys(fragment.en), ...Object.keys(fragment.tr)]) {
        const first = owner.get(key);
        if (first !== undefined && first !== fragment.name) twice.push(`${key}: ${first}, ${fragment.name}`);
        owner.set(key, fragment.name);
      }
    }
    expect(twice).toEqual([]);
    expect(Object.keys(en).sort()).toEqual([...owner.keys()].sort());
  });

  it('use the same placeholders in both languages', () => {
    const differing = Object.keys(en).filter(
      (key) => placeholders(en[key]).join() !== placeholders(tr[key] ?? '').join(),
    );
    expect(differing).toEqual([]);
  });

  it('keep every singular variant beside its base key, with the one written out', () => {
    for (const dict of [en, tr]) {
      const singular = Object.keys(dict).filter((key) => key.endsWith('_one'));
      expect(singular.filter((key) => !Object.hasOwn(dict, key.slice(0, -'_one'.length)))).toEqual([]);
      expect(singular.filter((key) => dict[key].includes('{count}'))).toEqual([]);
    }
  });

  it('name keys as a group, a dot and a name, and hold no empty text', () => {
    const malformed = Object.keys(en).filter((key) => !/^[a-z0-9]+\.[A-Za-z0-9_.-]+$/.test(key));
    expect(malformed).toEqual([]);
    const empty = [en, tr].flatMap((dict) => Object.keys(dict).filter((key) => dict[key].trim() === ''));
    expect(empty).toEqual([]);
  });
});
