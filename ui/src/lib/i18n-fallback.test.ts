import { describe, expect, it, vi } from 'vitest';
import { setLanguage, translate } from './i18n';

vi.mock('../i18n/en', () => ({
  en: { 'x.items': '{count} items', 'x.items_one': 'one item', 'x.onlyEnglish': 'Only {what}' },
}));
vi.mock('../i18n/tr', () => ({ tr: { 'x.items': '{count} öğe' } }));

describe('translate with incomplete dictionaries', () => {
  it('takes the singular variant only from the current dictionary', () => {
    setLanguage('tr');
    expect(translate('x.items', { count: 1 })).toBe('1 öğe');
    setLanguage('en');
    expect(translate('x.items', { count: 1 })).toBe('one item');
  });

  it('falls back to the English text of a key Turkish lacks', () => {
    setLanguage('tr');
    expect(translate('x.onlyEnglish', { what: 'this' })).toBe('Only this');
  });
});
