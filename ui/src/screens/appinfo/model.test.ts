import { describe, expect, it } from 'vitest';
import { declarationsMarkdown } from '../../data/exports/writers';
import { checkEmail, checkUrl } from '../listings/rules';
import { accountCreationText, ageDefault, deletionOf, forMarkdown, humanEnum, humanKey, humanPlay, notesTone, parseDeclarations, showsDeletion } from './model';

describe('humanised names', () => {
  it.each([
    [humanPlay, 'PSL_USER_ID', 'User ID'],
    [humanPlay, 'PSL_SMS_OR_MMS', 'SMS or mms'],
    [humanPlay, 'PSL_DEVICE_OR_OTHER_IDS', 'Device or other ids'],
    [humanPlay, 'PSL_ID', 'ID'],
    [humanPlay, 'EMAIL', 'Email'],
    [humanPlay, 'PSL_APP_INTERACTIONS', 'App interactions'],
    [humanEnum, 'GAMES_ROLE_PLAYING', 'Role playing'],
    [humanEnum, 'GAMES', 'Games'],
    [humanEnum, 'FOOD_AND_DRINK', 'Food and drink'],
    [humanEnum, 'INFREQUENT_OR_MILD', 'Infrequent or mild'],
    [humanKey, 'gamblingSimulated', 'Gambling simulated'],
    [humanKey, 'violenceRealisticProlongedGraphicOrSadistic', 'Violence realistic prolonged graphic or sadistic'],
    [humanKey, 'lootBox', 'Loot box'],
    [humanKey, '', ''],
  ] as const)('%o(%s) = %s', (fn, input, want) => {
    expect(fn(input)).toBe(want);
  });

  it('writes account creation codes without ACM_', () => {
    expect(accountCreationText(['PSL_ACM_USER_ID_PASSWORD', 'PSL_ACM_OAUTH'])).toBe('User ID password, Oauth');
  });
});

describe('Data safety answers', () => {
  it.each([
    [{ dataDeletion: 'auto90', dataDeletionSource: 'dataSafety.dataDeletion', dataDeletionUrl: 'https://x', partialDeletion: true }, 'auto90', 'dataSafety.dataDeletion'],
    [{ dataDeletion: null, partialDeletion: true }, null, ''],
    [{ dataDeletion: 'maybe' }, null, ''],
    [{ partialDeletion: true }, 'yes', 'dataSafety.partialDeletion'],
    [{ partialDeletion: false }, 'no', 'dataSafety.partialDeletion'],
    [{ partialDeletion: 'auto90' }, 'auto90', 'dataSafety.partialDeletion'],
    [{ partialDeletion: null }, null, ''],
    [{}, null, ''],
  ])('deletion of %o', (ds, answer, source) => {
    const got = deletionOf(ds);
    expect([got.answer, got.source]).toEqual([answer, source]);
  });

  it('hides the deletion row when accounts cannot be created', () => {
    expect(showsDeletion(['PSL_ACM_NONE'])).toBe(false);
    expect(showsDeletion(['PSL_ACM_USER_ID_PASSWORD'])).toBe(true);
    expect(showsDeletion([])).toBe(true);
  });

  it('tones the notes bar: amber above 90 %, red above the maximum', () => {
    expect([notesTone(3600, 4000), notesTone(3700, 4000), notesTone(4000, 4000), notesTone(4001, 4000)]).toEqual(['ok', 'warn', 'warn', 'bad']);
  });

  it('gives the default an unset age question shows', () => {
    expect([ageDefault('yesno', 'No'), ageDefault('level', 'No'), ageDefault('kids', 'No')]).toEqual(['No', 'None', 'none']);
  });
});

describe('the declarations read', () => {
  it('reads odd members as fallbacks', () => {
    const d = parseDeclarations({ stores: { apple: 'yes' }, appInfo: 'odd', review: { notesBytes: 'x' }, dataSafety: { types: [{ id: 'PSL_EMAIL', collect: 'x' }] }, ask: [{ text: 'q' }, 'odd'] });
    expect(d.stores).toEqual({ apple: false, play: false });
    expect(d.appInfo).toBeNull();
    expect(d.review.notesMax).toBe(4000);
    expect(d.dataSafety?.types[0].collect).toEqual([]);
    expect(d.ask).toHaveLength(1);
    expect(parseDeclarations(null).dataSafety).toBeNull();
  });

  it('hands the markdown writer the read in its terms', () => {
    const d = parseDeclarations({
      stores: { apple: true, play: true },
      appInfo: { categories: { primary: 'GAMES', primarySubOne: 'GAMES_PUZZLE' }, ageRating: [], contentRights: null },
      encryption: null,
      review: { signInRequired: false, contact: '', notesBytes: 12, notesMax: 4000 },
      dataSafety: { collectsData: true, encryptedInTransit: null, accountCreation: ['PSL_ACM_NONE'], dataDeletion: 'auto90', types: [{ id: 'PSL_USER_ID', category: 'Personal info', collect: ['account'] }] },
      appPrivacy: { items: [{ apple: 'User ID', category: 'Identifiers', from: ['PSL_USER_ID'], purposes: ['App Functionality'] }] },
      ask: [{ id: 'e', text: 'Encryption?', fix: 'Set it', area: 'encryption' }],
    });
    const md = declarationsMarkdown('Harbor', forMarkdown(d));
    expect(md).toContain('| encryption | Encryption? | Set it |');
    expect(md).toContain('Collects data: yes · encrypted in transit: not answered\n');
    expect(md).toContain('| User ID | Personal info | account | not shared | no | no |');
    expect(md).toContain('Category: GAMES / GAMES_PUZZLE');
    expect(md).toContain('Sign-in required: no · contact: missing · demo account: none · notes: 12 / 4000 bytes');
  });
});

describe('address checks', () => {
  it.each([
    ['', null],
    ['https://harbor.example/delete', null],
    ['http://harbor.example/delete', 'use https (the stores want a secure page)'],
    ['ftp://harbor.example', 'an http(s) address'],
    ['https://localhost/x', 'a public address (with a domain)'],
    ['harbor.example', 'not a web address (https://...)'],
  ])('url %s', (text, want) => expect(checkUrl(text)).toBe(want));

  it.each([
    ['', null],
    ['mira@tidewarden.example', null],
    ['mira@tidewarden', 'not an email address'],
    ['mira tide@x.example', 'not an email address'],
    ['a@b@c.d', 'not an email address'],
  ])('e-mail %s', (text, want) => expect(checkEmail(text)).toBe(want));
});
