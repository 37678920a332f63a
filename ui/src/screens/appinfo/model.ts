// The App information tab's pure parts: humanised names, the declarations read with its
// fallbacks, the deletion answer, the notes bar and the option tables of the editors.
type Obj = Record<string, unknown>;
export const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
export const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
export const text = (v: unknown): string => (typeof v === 'string' ? v : '');
const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);
const tri = (v: unknown): boolean | null => (v === true ? true : v === false ? false : null);

const capital = (s: string) => (s ? s[0].toUpperCase() + s.slice(1) : s);

/** A Play code: "PSL_USER_ID" → "User ID", "PSL_SMS_OR_MMS" → "SMS or mms". */
export function humanPlay(code: string): string {
  const words = capital(code.replace(/^PSL_/, '').toLowerCase().replace(/_/g, ' '));
  return words.replace(/(^|\s)id(?=\s|$)/gi, '$1ID').replace(/(^|\s)sms(?=\s|$)/gi, '$1SMS');
}

/** An App Store enumeration value: "GAMES_ROLE_PLAYING" → "Role playing". */
export function humanEnum(value: string): string {
  return capital(value.replace(/^GAMES_/, '').toLowerCase().replace(/_/g, ' '));
}

/** A configuration key in camel case: "gamblingSimulated" → "Gambling simulated". */
export function humanKey(key: string): string {
  return capital(key.replace(/([A-Z])/g, ' $1').toLowerCase().trim());
}

// The declarations read ----------------------------------------------------------------------------

export type Tri = boolean | null;
export type Deletion = 'yes' | 'no' | 'auto90' | null;

export interface Question {
  id: string;
  text: string;
  fix: string;
  url: string;
  area: string;
}

export interface DataType {
  id: string;
  category: string;
  optional: boolean;
  ephemeral: boolean;
  collect: string[];
  shared: boolean;
  share: string[];
}

export interface Change {
  question: string;
  response: string;
  from: string | null;
  to: string | null;
}

export interface Declarations {
  stores: { apple: boolean; play: boolean };
  appInfo: {
    categories: { primary: string; primarySubOne: string; primarySubTwo: string };
    free: Tri;
    ageRating: Array<{ question: string; value: string }>;
    contentRights: string;
  } | null;
  encryption: Tri;
  review: { signInRequired: Tri; contact: string; demoAccount: string; notes: string; notesBytes: number; notesMax: number };
  dataSafety: {
    collectsData: Tri;
    encryptedInTransit: Tri;
    accountCreation: string[];
    deletion: { answer: Deletion; source: string; url: string };
    uploaded: { at: string; changes: Change[] } | null;
    types: DataType[];
    rows: number;
    csv: string;
  } | null;
  appPrivacy: {
    items: Array<{ apple: string; category: string; from: string[]; purposes: string[]; thirdParty: boolean }>;
    fromDataSafety: boolean;
  } | null;
  ask: Question[];
}

const strings = (v: unknown) => list(v).filter((x): x is string => typeof x === 'string');
const textOrNull = (v: unknown): string | null => (v === null || v === undefined ? null : typeof v === 'string' ? v : JSON.stringify(v));

/**
 * The deletion answer: `dataDeletion` (with its source and URL) wins whenever that member exists;
 * else the older `partialDeletion` ("auto90", true → yes, false → no).
 */
export function deletionOf(ds: Obj): { answer: Deletion; source: string; url: string } {
  if ('dataDeletion' in ds) {
    const v = ds.dataDeletion;
    return { answer: v === 'yes' || v === 'no' || v === 'auto90' ? v : null, source: text(ds.dataDeletionSource), url: text(ds.dataDeletionUrl) };
  }
  const p = ds.partialDeletion;
  const answer: Deletion = p === 'auto90' ? 'auto90' : p === true ? 'yes' : p === false ? 'no' : null;
  return { answer, source: p === null || p === undefined ? '' : 'dataSafety.partialDeletion', url: '' };
}

export function parseDeclarations(data: unknown): Declarations {
  const d = isObj(data) ? data : {};
  const stores = isObj(d.stores) ? d.stores : {};
  const ai = isObj(d.appInfo) ? d.appInfo : null;
  const cats = ai && isObj(ai.categories) ? ai.categories : {};
  const r = isObj(d.review) ? d.review : {};
  const ds = isObj(d.dataSafety) ? d.dataSafety : null;
  const ap = isObj(d.appPrivacy) ? d.appPrivacy : null;
  const up = ds && isObj(ds.uploaded) ? ds.uploaded : null;
  return {
    stores: { apple: stores.apple === true, play: stores.play === true },
    appInfo: ai
      ? {
          categories: { primary: text(cats.primary), primarySubOne: text(cats.primarySubOne), primarySubTwo: text(cats.primarySubTwo) },
          free: tri(ai.free),
          ageRating: list(ai.ageRating)
            .filter(isObj)
            .map((a) => ({ question: text(a.question), value: textOrNull(a.value) ?? '' }))
            .filter((a) => a.question !== ''),
          contentRights: text(ai.contentRights),
        }
      : null,
    encryption: tri(d.encryption),
    review: {
      signInRequired: tri(r.signInRequired),
      contact: text(r.contact),
      demoAccount: text(r.demoAccount),
      notes: text(r.notes),
      notesBytes: num(r.notesBytes) ?? 0,
      notesMax: num(r.notesMax) ?? 4000,
    },
    dataSafety: ds
      ? {
          collectsData: tri(ds.collectsData),
          encryptedInTransit: tri(ds.encryptedInTransit),
          accountCreation: strings(ds.accountCreation),
          deletion: deletionOf(ds),
          uploaded: up
            ? {
                at: text(up.at),
                changes: list(up.changes)
                  .filter(isObj)
                  .map((c) => ({ question: text(c.question), response: text(c.response), from: textOrNull(c.from), to: textOrNull(c.to) })),
              }
            : null,
          types: list(ds.types)
            .filter(isObj)
            .map((x) => ({
              id: text(x.id),
              category: text(x.category),
              optional: x.optional === true,
              ephemeral: x.ephemeral === true,
              collect: strings(x.collect),
              shared: x.shared === true,
              share: strings(x.share),
            })),
          rows: num(ds.rows) ?? 0,
          csv: text(ds.csv),
        }
      : null,
    appPrivacy: ap
      ? {
          items: list(ap.items)
            .filter(isObj)
            .map((i) => ({ apple: text(i.apple), category: text(i.category), from: strings(i.from), purposes: strings(i.purposes), thirdParty: i.thirdParty === true })),
          fromDataSafety: ap.fromDataSafety === true,
        }
      : null,
    ask: list(d.ask)
      .filter(isObj)
      .map((q) => ({ id: text(q.id), text: text(q.text), fix: text(q.fix), url: text(q.url), area: text(q.area) })),
  };
}

/** Whether the deletion row shows: not when the account creation answers hold PSL_ACM_NONE. */
export const showsDeletion = (codes: readonly string[]) => !codes.includes('PSL_ACM_NONE');

/** Account creation codes without "ACM_", humanised. */
export const accountCreationText = (codes: readonly string[]) => codes.map((c) => humanPlay(c.replace('ACM_', ''))).join(', ');

/** The notes bar's tone: bad above the maximum, warning above 90 % of it. */
export function notesTone(bytes: number, max: number): 'bad' | 'warn' | 'ok' {
  if (bytes > max) return 'bad';
  if (bytes > max * 0.9) return 'warn';
  return 'ok';
}

export function utf8Bytes(s: string): number {
  return new TextEncoder().encode(s).length;
}

/** A Data safety question without its "PSL_DATA_USAGE_RESPONSES:" prefix. */
export const changeQuestion = (q: string) => q.replace(/^PSL_DATA_USAGE_RESPONSES:/, '');

export const purposeKeys: Record<string, string> = {
  functionality: 'ai.pFunctionality',
  analytics: 'ai.pAnalytics',
  communications: 'ai.pCommunications',
  fraud: 'ai.pFraud',
  advertising: 'ai.pAdvertising',
  personalization: 'ai.pPersonalization',
  account: 'ai.pAccount',
};
export const purposeKey = (p: string) => purposeKeys[p] ?? 'ai.pFunctionality';

export const areaKeys: Record<string, string> = {
  dataSafety: 'ai.areaDataSafety',
  appPrivacy: 'ai.areaAppPrivacy',
  appInfo: 'ai.areaAppInfo',
  encryption: 'ai.areaEncryption',
  review: 'ai.areaReview',
};

/** "Export Data safety and App Privacy to Markdown": the read in the writer's terms. */
export function forMarkdown(d: Declarations): Record<string, unknown> {
  const out: Record<string, unknown> = {
    askOwner: d.ask.map((q) => ({ area: q.area, question: q.text, how: q.fix })),
    review: { signIn: d.review.signInRequired, contact: d.review.contact, demoAccount: d.review.demoAccount, notesBytes: d.review.notesBytes, notesMax: d.review.notesMax },
  };
  if (d.dataSafety) {
    const ds = d.dataSafety;
    out.dataSafety = {
      collects: ds.collectsData,
      encrypted: ds.encryptedInTransit,
      deletion: ds.deletion.answer === 'yes' ? true : ds.deletion.answer === 'no' ? false : ds.deletion.answer,
      accountCreation: ds.accountCreation,
      types: ds.types.map((x) => ({
        type: humanPlay(x.id),
        category: x.category,
        collectedFor: x.collect,
        shared: x.shared,
        sharedFor: x.share,
        optional: x.optional,
        ephemeral: x.ephemeral,
      })),
    };
  }
  if (d.appPrivacy) {
    out.appPrivacy = {
      types: d.appPrivacy.items.map((i) => ({ type: i.apple, category: i.category, purposes: i.purposes, thirdParty: i.thirdParty, from: i.from.map(humanPlay).join(', ') })),
    };
  }
  if (d.appInfo) {
    const c = d.appInfo.categories;
    out.appInfo = {
      category: [c.primary, c.primarySubOne, c.primarySubTwo].filter(Boolean),
      ageRating: Object.fromEntries(d.appInfo.ageRating.map((a) => [a.question, a.value])),
      contentRights: d.appInfo.contentRights || null,
      encryption: d.encryption,
    };
  }
  return out;
}

// Editor tables ------------------------------------------------------------------------------------

export const appleCategories = [
  'BOOKS', 'BUSINESS', 'DEVELOPER_TOOLS', 'EDUCATION', 'ENTERTAINMENT', 'FINANCE', 'FOOD_AND_DRINK', 'GAMES',
  'GRAPHICS_AND_DESIGN', 'HEALTH_AND_FITNESS', 'LIFESTYLE', 'MAGAZINES_AND_NEWSPAPERS', 'MEDICAL', 'MUSIC', 'NAVIGATION',
  'NEWS', 'PHOTO_AND_VIDEO', 'PRODUCTIVITY', 'REFERENCE', 'SHOPPING', 'SOCIAL_NETWORKING', 'SPORTS', 'STICKERS', 'TRAVEL',
  'UTILITIES', 'WEATHER', 'GAMES_ACTION', 'GAMES_ADVENTURE', 'GAMES_CASUAL', 'GAMES_BOARD', 'GAMES_CARD', 'GAMES_CASINO',
  'GAMES_FAMILY', 'GAMES_MUSIC', 'GAMES_PUZZLE', 'GAMES_RACING', 'GAMES_ROLE_PLAYING', 'GAMES_SIMULATION', 'GAMES_SPORTS',
  'GAMES_STRATEGY', 'GAMES_TRIVIA', 'GAMES_WORD',
] as const;
export const primaryCategories = appleCategories.filter((c) => !c.startsWith('GAMES_'));
export const gameSubcategories = appleCategories.filter((c) => c.startsWith('GAMES_'));
export const secondaryCategories = primaryCategories.filter((c) => c !== 'GAMES');

export const playGameCategories = [
  'Action', 'Adventure', 'Arcade', 'Board', 'Card', 'Casino', 'Casual', 'Educational', 'Music', 'Puzzle', 'Racing',
  'Role Playing', 'Simulation', 'Sports', 'Strategy', 'Trivia', 'Word',
] as const;
export const playAppCategories = [
  'Art & Design', 'Auto & Vehicles', 'Beauty', 'Books & Reference', 'Business', 'Comics', 'Communication', 'Dating',
  'Education', 'Entertainment', 'Events', 'Finance', 'Food & Drink', 'Health & Fitness', 'House & Home', 'Libraries & Demo',
  'Lifestyle', 'Maps & Navigation', 'Medical', 'Music & Audio', 'News & Magazines', 'Parenting', 'Personalization',
  'Photography', 'Productivity', 'Shopping', 'Social', 'Sports', 'Tools', 'Travel & Local', 'Video Players & Editors',
  'Weather',
] as const;

export type AgeKind = 'yesno' | 'level' | 'kids';
export const ageQuestions: ReadonlyArray<readonly [string, AgeKind]> = [
  ['advertising', 'yesno'],
  ['ageAssurance', 'yesno'],
  ['alcoholTobaccoOrDrugUseOrReferences', 'level'],
  ['contests', 'level'],
  ['gambling', 'yesno'],
  ['gamblingSimulated', 'level'],
  ['gunsOrOtherWeapons', 'level'],
  ['healthOrWellnessTopics', 'yesno'],
  ['horrorOrFearThemes', 'level'],
  ['lootBox', 'yesno'],
  ['matureOrSuggestiveThemes', 'level'],
  ['medicalOrTreatmentInformation', 'level'],
  ['messagingAndChat', 'yesno'],
  ['parentalControls', 'yesno'],
  ['profanityOrCrudeHumor', 'level'],
  ['socialMedia', 'yesno'],
  ['socialMediaAgeRestricted', 'yesno'],
  ['sexualContentGraphicAndNudity', 'level'],
  ['sexualContentOrNudity', 'level'],
  ['unrestrictedWebAccess', 'yesno'],
  ['userGeneratedContent', 'yesno'],
  ['violenceCartoonOrFantasy', 'level'],
  ['violenceRealistic', 'level'],
  ['violenceRealisticProlongedGraphicOrSadistic', 'level'],
  ['kidsAgeBand', 'kids'],
];
export const levels = ['NONE', 'INFREQUENT_OR_MILD', 'FREQUENT_OR_INTENSE'] as const;
export const kidsBands = ['FIVE_AND_UNDER', 'SIX_TO_EIGHT', 'NINE_TO_ELEVEN'] as const;
export const targetAgeGroups = ['0-5', '6-8', '9-12', '13-15', '16-17', '18+'] as const;

/** The "Default: …" hint value of an unset age rating question. */
export function ageDefault(kind: AgeKind, no: string): string {
  if (kind === 'kids') return 'none';
  if (kind === 'yesno') return no;
  return humanEnum('NONE');
}

/** A member of the wrong type reads as unset: an object member that is no object reads as empty. */
export const objAt = (o: unknown, key: string): Obj => (isObj(o) && isObj(o[key]) ? (o[key] as Obj) : {});
export const textAt = (o: unknown, key: string): string => (isObj(o) ? text(o[key]) : '');
