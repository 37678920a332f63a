import { describe, expect, it } from 'vitest';
import {
  appleClaim,
  appleLocaleCheck,
  checkEmail,
  checkUrl,
  keywordAdvice,
  lowerFor,
  platformMentions,
  playClaim,
  playDescriptionAdvice,
  playLanguageCheck,
  textLength,
  trademarkIn,
  wordsOf,
  type AppleTexts,
  type Finding,
} from './rules';

const full = (over: AppleTexts = {}): AppleTexts => ({
  name: 'Harbor Lights',
  subtitle: 'Guide the ships home',
  promotionalText: 'New chapter out now.',
  keywords: 'puzzle,lighthouse,relaxing,logic,calm,boats,sea,ocean,tide,night,lantern,keeper,fog,dock,bay,lamp',
  description: 'Light the way for every ship in 120 hand-made harbor puzzles.',
  ...over,
});
const msgs = (fs: readonly Finding[]) => fs.map((f) => `${f.level} ${f.field}: ${f.msg}`);

describe('App Store locale check', () => {
  it('reports in the tool order: required, limits, fallback, keywords, marks and claims, list look, placeholders, mentions', () => {
    const out = appleLocaleCheck(
      'en-US',
      {
        subtitle: 'Best puzzle, game, sea, fun, calm, tide',
        promotionalText: 'TODO',
        keywords: 'game,puzzle , fun',
        description: 'Also on Google Play.\nA beta you can try.',
      },
      'Harbor Lights: A Very Long Name Indeed',
    );
    expect(msgs(out)).toEqual([
      'error subtitle: subtitle is 39 characters; the App Store takes 30',
      'error name: the name falls back to "Harbor Lights: A Very Long Name Indeed" (38 > 30); give this locale its own name',
      'error keywords: spaces around commas waste characters',
      'warn keywords: 17/100 characters used; fill at least 90 (83 characters free)',
      'warn keywords: keywords repeat words from the name / subtitle (already indexed): game, puzzle, fun',
      'info keywords: filler words that rarely help: game',
      'warn subtitle: "Best": prices and claims do not belong in the subtitle (2.3.7)',
      'warn subtitle: reads like a keyword list; the subtitle is a short phrase (2.3.7)',
      'warn promotionalText: placeholder text (template or TODO) is still in it',
      'warn description: "beta": demos, betas and trials belong on TestFlight (2.2)',
      'error description: line 1: "Google Play": other platforms or stores in App Store text get it rejected (2.3.10); remove it from the App Store text; a functional mention (a sign-in button) goes into listing.allowPlatformMentions in tidewarden.config.ts, the owner\'s call',
    ]);
  });

  it('names each missing required field with the locale', () => {
    expect(msgs(appleLocaleCheck('de-DE', { name: 'Hafen' }, 'Harbor'))).toEqual([
      'error subtitle: de-DE: subtitle is required',
      'error promotionalText: de-DE: promotionalText is required',
      'error keywords: de-DE: keywords is required',
      'error description: de-DE: description is required',
    ]);
  });

  it.each([
    ['30 letters and an emoji', `${'a'.repeat(30)}🙂`, 31],
    ['a flag of two code points', `${'a'.repeat(29)}🇹🇷`, 31],
  ])('counts code points: %s', (_, subtitle, length) => {
    expect(textLength(subtitle)).toBe(length);
    expect(msgs(appleLocaleCheck('en-US', full({ subtitle }), 'X'))).toContain(`error subtitle: subtitle is ${length} characters; the App Store takes 30`);
  });

  it.each([
    ['The #1 harbor puzzle', '"#1": prices and claims do not belong in the subtitle (2.3.7)'],
    ['Only $5 today', '"$5": prices and claims do not belong in the subtitle (2.3.7)'],
    ['No.1 ship game', '"No.1": prices and claims do not belong in the subtitle (2.3.7)'],
    ['50% off this week', '"50% off": prices and claims do not belong in the subtitle (2.3.7)'],
    ['Free harbor puzzles', '"Free": prices and claims do not belong in the subtitle (2.3.7)'],
  ])('quotes the claim in %j', (subtitle, msg) => {
    expect(appleLocaleCheck('en-US', full({ subtitle }), 'X').filter((f) => f.field === 'subtitle').map((f) => f.msg)).toEqual([msg]);
  });

  it.each(['Bestätigte Rätsel', 'Topografie der Häfen', 'Freiheit am Meer', 'Saleté du port', 'A#1b and x$5y', 'Top_secret'.replace('_', 'ö')])(
    'finds no claim inside a longer word: %j',
    (subtitle) => {
      expect(appleLocaleCheck('de-DE', full({ subtitle }), 'X').filter((f) => f.field === 'subtitle')).toEqual([]);
    },
  );

  it('checks trademarks with their neighbour rule and claims only on name, subtitle and keywords', () => {
    expect(trademarkIn('Pokémon Quest')).toBe('Pokémon');
    expect(trademarkIn('Pokémonia')).toBeNull();
    expect(trademarkIn('Like/Candy Crush–style')).toBe('Candy Crush');
    expect(trademarkIn('minecraftish')).toBeNull();
    const out = appleLocaleCheck('en-US', full({ name: 'Pokémon Quest', description: 'The best free demo mode puzzle.' }), 'X');
    expect(msgs(out)).toEqual(['warn name: "Pokémon" is another app\'s name or a trademark; Apple rejects it in the name (2.3.7)']);
  });

  it('uses the fallback name for the keyword repeats when the locale has none', () => {
    const out = appleLocaleCheck('en-US', { ...full(), name: undefined, keywords: `harbor,ships,${full().keywords}` }, 'Harbor Lights');
    expect(msgs(out)).toContain('warn keywords: keywords repeat words from the name / subtitle (already indexed): harbor, ships');
  });

  it('reports keywords over 100 once, by the limit rule', () => {
    const keywords = `${'abcdefghi,'.repeat(10)}x`;
    const out = appleLocaleCheck('en-US', full({ keywords }), 'X').filter((f) => /10[0-9] characters/.test(f.msg));
    expect(msgs(out)).toEqual(['error keywords: keywords is 101 characters; the App Store takes 100']);
  });

  it('an empty name of a store-only locale counts as the name in use', () => {
    const out = appleLocaleCheck('en-US', full({ name: '' }), 'A fallback name that is far too long for it');
    expect(out.filter((f) => f.field === 'name')).toEqual([]);
  });

  it('lower-cases words for the locale and falls back for a section that is no language tag', () => {
    expect(wordsOf('KIŞ İZMİR', 'tr')).toEqual(['kış', 'izmir']);
    expect(lowerFor('HARBOR', 'not a tag')).toBe('harbor');
    expect(lowerFor('HARBOR', '')).toBe('harbor');
    expect(() => appleLocaleCheck('English (UK)', full({ keywords: 'A,B' }), 'X')).not.toThrow();
    expect(() => playLanguageCheck('en_US', { short: 'Short', full: 'Full text' }, 'X')).not.toThrow();
  });
});

describe('keyword advice', () => {
  it.each([
    ['', ['error keywords: empty']],
    [
      'game,puzzle , fun',
      [
        'error keywords: spaces around commas waste characters',
        'warn keywords: 17/100 characters used; fill at least 90 (83 characters free)',
        'info keywords: filler words that rarely help: game',
      ],
    ],
    [
      `sea,Sea,sea,sea glass,${'x'.repeat(70)}`,
      [
        'warn keywords: "sea" listed twice',
        'warn keywords: "sea" listed twice',
        'info keywords: multi-word phrases (sea glass); single words combine on their own and save characters',
      ],
    ],
    [`${Array.from({ length: 10 }, (_, i) => `abcdefgh${i}`).join(',')},xy`, ['error keywords: 102 characters > 100']],
  ])('%j', (keywords, expected) => {
    expect(keywordAdvice('en-US', { keywords, subtitle: 'Calm', name: 'Tide' }, 'Tide').map((f) => `${f.level} ${f.msg}`)).toEqual(expected);
  });
});

describe('Google Play language check', () => {
  it('reports required fields, the fallback title, advice, placeholders and mentions in order', () => {
    const out = playLanguageCheck('en-US', { short: 'The #1 puzzle 🙂', full: 'Lorem ipsum.\nWorks on iPhone too.', whatsNew: 'x'.repeat(501) }, 'A Fallback Title That Is Too Long');
    expect(msgs(out)).toEqual([
      'error title: the title falls back to "A Fallback Title That Is Too Long" (33 > 30); give this language its own title',
      'error whatsNew: whatsNew is 501 characters; Google Play takes 500',
      'info short: short description 15/80: room for the core keyword phrase',
      'info full: full description: the first lines share no word with the short description; lead with the core phrase',
      'warn short: title / short: "best", "#1", "top" style claims are not allowed in Play metadata',
      'warn short: title / short: emoji are not allowed there',
      'warn full: placeholder text (template or TODO) is still in it',
      'error full: line 2: "iPhone": other platforms or stores in Google Play text get it rejected (Play: Metadata); remove it from the Google Play text; a functional mention (a sign-in button) goes into listing.allowPlatformMentions in tidewarden.config.ts, the owner\'s call',
    ]);
  });

  it('requires both descriptions and measures its own title', () => {
    expect(msgs(playLanguageCheck('tr-TR', { title: 'x'.repeat(31) }, 'Short'))).toEqual([
      'error short: tr-TR: the short description is required',
      'error full: tr-TR: the full description is required',
      'error title: title is 31 characters; Google Play takes 30',
    ]);
  });

  it.each([
    ['HARBOR LIGHTS', true],
    ['Harbor LIGHTS', false],
    ['HL 2', false],
  ])('all caps title %j: %s', (title, caps) => {
    const advice = playDescriptionAdvice('en', title, 'x'.repeat(60), 'y');
    expect(advice.some((f) => f.msg === 'title: all caps (not allowed unless it is the brand)')).toBe(caps);
  });

  it('warns about keyword stuffing above 3 % of 80 words or more', () => {
    const text = `${'harbor '.repeat(6)}${'word '.repeat(30)}${Array.from({ length: 60 }, (_, i) => `w${i}x`).join(' ')}`;
    const advice = playDescriptionAdvice('en', 'Harbor', 'Guide the ships home in calm harbor puzzles of the sea.', text);
    expect(advice.map((f) => f.msg)).toEqual([
      'full description: "harbor" 6x (6.3%): reads as keyword stuffing (Play metadata policy)',
      'full description: "word" 30x (31.3%): reads as keyword stuffing (Play metadata policy)',
    ]);
  });

  it.each([
    ['The #1 puzzle', true],
    ['Best ships', true],
    ['No 1 at sea', true],
    ['Bestätigte Rätsel', false],
    ['Topaz harbor', false],
  ])('Play claims in %j: %s', (text, claim) => {
    expect(playClaim(text) !== null).toBe(claim);
  });
});

describe('platform mentions', () => {
  const terms = (store: 'apple' | 'play', text: string, allowed = [] as Array<{ store: 'apple' | 'play' | 'both'; text: string }>) =>
    platformMentions(store, { description: text }, allowed).map((m) => `${m.line}:${m.term}`);

  it.each([
    ['Play with friends on Google Play Games.', ['1:Google Play Games']],
    ['On GooglePlay and Google-Play and Google\u00a0Play', ['1:Google Play', '1:Google Play', '1:Google Play']],
    ['Android TV and Android', ['1:Android TV', '1:Android']],
    ['Androids are robots', []],
    ['on 安卓手机', ['1:安卓']],
    ['Full of steam', []],
    ['On Steam\n\nand Huawei', ['1:Steam', '3:Huawei']],
  ])('App Store text %j', (text, expected) => {
    expect(terms('apple', text)).toEqual(expected);
  });

  it.each([
    ['Get it on the App Store', ['1:App Store']],
    ['Get it on the app store', []],
    ['iphone and IPAD', ['1:iPhone', '1:iPad']],
    ['Apple App Store', ['1:Apple App Store']],
  ])('Google Play text %j', (text, expected) => {
    expect(terms('play', text)).toEqual(expected);
  });

  it('takes allowed mentions for the store or both, still taking their range', () => {
    expect(terms('apple', 'Use your Play Market sign-in', [{ store: 'both', text: 'Play Market sign-in' }])).toEqual([]);
    expect(terms('apple', 'Use your Play Market sign-in', [{ store: 'play', text: 'Play Market sign-in' }])).toEqual(['1:Play Market']);
    expect(terms('apple', 'Use your Play Market sign-in', [{ store: 'apple', text: '  ' }])).toEqual(['1:Play Market']);
  });

  it('reports a store tag with the tag hint in the notes fields', () => {
    const [m] = platformMentions('apple', { whatsNew: '  - [play] Faster Android start' });
    expect(m.term).toBe('[play]');
    expect(m.fix).toBe(
      "remove it from the App Store text or tag the line [play] in the shared notes (whats-new keeps it out of App Store); a functional mention (a sign-in button) goes into listing.allowPlatformMentions in tidewarden.config.ts, the owner's call",
    );
    expect(platformMentions('apple', { whatsNew: '[android] fix' }).map((x) => x.term)).toEqual(['[android]']);
    expect(platformMentions('play', { releaseNotes: '• [App Store] only' }).map((x) => x.term)).toEqual(['[App Store]']);
  });
});

describe('URL and e-mail checks', () => {
  it.each([
    ['', null],
    ['harbor.example', 'not a web address (https://...)'],
    ['ftp://harbor.example', 'an http(s) address'],
    ['http://harbor.example/support', 'use https (the stores want a secure page)'],
    ['https://localhost/x', 'a public address (with a domain)'],
    ['https://harbor.example/support', null],
    ['https://a\ud800.example', 'not a web address (https://...)'],
  ])('URL %j', (text, problem) => {
    expect(checkUrl(text)).toBe(problem);
  });

  it.each([
    ['', null],
    ['help@harbor.example', null],
    ['help@harbor', 'not an email address'],
    ['help @harbor.example', 'not an email address'],
    ['a@b@c.d', 'not an email address'],
  ])('e-mail %j', (text, problem) => {
    expect(checkEmail(text)).toBe(problem);
  });
});

describe('bad input never throws', () => {
  const nasty = [
    '𝔘𝔫𝔦𝔠𝔬𝔡𝔢 🧜‍♀️🌊',
    'مرحبا بكم في الميناء \u202eRTL\u202c',
    'ctrl\u0000\u0007\u001b\u007f\u0085 text\r\n\tend',
    'lone \ud800 high and \udc00 low \ud83d',
    'x'.repeat(100_000),
    `${'word, '.repeat(20_000)}`,
    `${'Google Play '.repeat(5_000)}\n`.repeat(3),
  ];
  it.each(nasty.map((t) => [t.slice(0, 30), t]))('%j', (_, text) => {
    const apple = appleLocaleCheck('tr', { name: text, subtitle: text, promotionalText: text, keywords: text, description: text, whatsNew: text }, text);
    const play = playLanguageCheck('ar', { title: text, short: text, full: text, whatsNew: text }, text);
    expect(apple.length).toBeGreaterThan(0);
    expect(Array.isArray(play)).toBe(true);
    expect(() => [checkUrl(text), checkEmail(text), textLength(text), appleClaim(text), keywordAdvice('xx_YY', { keywords: text }, text)]).not.toThrow();
  });
});
