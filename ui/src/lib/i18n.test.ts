import { afterEach, describe, expect, it } from 'vitest';
import { currentLanguage, intlLocale, setLanguage, translate } from './i18n';

describe('translate', () => {
  afterEach(() => setLanguage('en'));

  it('starts in English', () => {
    expect(currentLanguage()).toBe('en');
    expect(intlLocale()).toBe('en-US');
  });

  it.each([
    ['the number 1 takes the singular variant', { count: 1 }, '1 blocker'],
    ['other numbers fill the base text', { count: 2 }, '2 blockers'],
    ['the text 1 is no count of one', { count: '1' }, '1 blockers'],
  ])('%s', (_, values, expected) => {
    expect(translate('side.blockers', values)).toBe(expected);
  });

  it('fills placeholders in the order each language writes them', () => {
    expect(translate('reader.progress', { done: 3, total: 10 })).toBe('Reading 3 of 10');
    setLanguage('tr');
    expect(translate('reader.progress', { done: 3, total: 10 })).toBe('10 okumadan 3 tamam');
    expect(translate('side.blockers', { count: 1 })).toBe('1 engel');
    expect(intlLocale()).toBe('tr-TR');
  });

  it('leaves placeholders without a value as written', () => {
    expect(translate('foot.cli')).toBe('CLI {version} running');
    expect(translate('foot.cli', { other: 'x' })).toBe('CLI {version} running');
    expect(translate('foot.cli', { version: undefined })).toBe('CLI {version} running');
  });

  it('writes numbers in plain decimal', () => {
    expect(translate('foot.cli', { version: 1234 })).toBe('CLI 1234 running');
  });

  it('falls back to the key when no dictionary holds it', () => {
    expect(translate('no.suchKey')).toBe('no.suchKey');
    expect(translate('no.suchKey', { count: 1 })).toBe('no.suchKey');
    expect(translate('constructor')).toBe('constructor');
  });
});
