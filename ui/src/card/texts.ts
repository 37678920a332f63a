// The card page's own small dictionary (the card loads none of the main page's texts).
export type CardLanguage = 'en' | 'tr';

const en = {
  title: 'Store status',
  rejected: 'Rejected',
  rejections: 'Needs you',
  moving: 'Releases on the move',
  review: 'In review',
  rollout: 'Rolling out',
  rolloutPct: 'Rolling out {pct}%',
  approved: 'Waiting for release',
  halted: 'Rollout halted',
  reviews: 'Reviews',
  recent: '{n} new in the last 7 days',
  recentNone: 'No new reviews in the last 7 days',
  health: 'Crash and ANR alerts',
  crash: 'Crash rate over the bad behavior threshold',
  anr: 'ANR rate over the bad behavior threshold',
  crashAnr: 'Crash and ANR rates over the bad behavior threshold',
  calm: 'All quiet: nothing in review, rolling out or waiting on you.',
  noData: 'No store read yet. Refresh reads every app.',
  lastRead: 'Read {ago}',
  never: 'never',
  justNow: 'just now',
  min: '{n} min ago',
  hour: '{n} h ago',
  day: '{n} d ago',
  refresh: 'Refresh',
  refreshing: 'Reading…',
  openMain: 'Open tidewarden',
  build: 'tidewarden {version} · {channel} channel',
  chStable: 'stable',
  chDev: 'dev',
  chBeta: 'beta',
  more: 'More',
  mute: 'Mute notifications for 1 hour',
  unmute: 'Unmute notifications',
  muted: 'Muted',
  quit: 'Quit tidewarden',
  openApp: 'Open {name}',
  asc: 'App Store Connect',
  play: 'Play Console',
  appStore: 'App Store',
  playStore: 'Play',
  stars: '{n} of 5 stars',
};

export type CardKey = keyof typeof en;

const tr: Partial<Record<CardKey, string>> = {
  title: 'Mağaza durumu',
  rejected: 'Reddedildi',
  rejections: 'Seni bekliyor',
  moving: 'İlerleyen sürümler',
  review: 'İncelemede',
  rollout: 'Yayılıyor',
  rolloutPct: '%{pct} yayılıyor',
  approved: 'Yayın bekliyor',
  halted: 'Yayılım durduruldu',
  reviews: 'Yorumlar',
  recent: 'Son 7 günde {n} yeni',
  recentNone: 'Son 7 günde yeni yorum yok',
  health: 'Çökme ve ANR uyarıları',
  crash: 'Çökme oranı kötü davranış eşiğinin üstünde',
  anr: 'ANR oranı kötü davranış eşiğinin üstünde',
  crashAnr: 'Çökme ve ANR oranları kötü davranış eşiğinin üstünde',
  calm: 'Her şey sakin: incelemede, yayılan ya da seni bekleyen bir şey yok.',
  noData: 'Henüz mağaza okunmadı. Yenile her uygulamayı okur.',
  lastRead: '{ago} okundu',
  never: 'hiç',
  justNow: 'az önce',
  min: '{n} dk önce',
  hour: '{n} sa önce',
  day: '{n} gün önce',
  refresh: 'Yenile',
  refreshing: 'Okunuyor…',
  openMain: "tidewarden'u aç",
  build: 'tidewarden {version} · {channel} kanalı',
  chStable: 'kararlı',
  chDev: 'geliştirme',
  chBeta: 'beta',
  more: 'Diğer',
  mute: 'Bildirimleri 1 saat sustur',
  unmute: 'Bildirimleri aç',
  muted: 'Sessiz',
  quit: "tidewarden'dan çık",
  openApp: '{name} uygulamasını aç',
  asc: 'App Store Connect',
  play: 'Play Console',
  appStore: 'App Store',
  playStore: 'Play',
  stars: '5 üzerinden {n} yıldız',
};

export const cardTexts: Record<CardLanguage, Partial<Record<CardKey, string>>> = { en, tr };

/** The text of `key`; Turkish falls back to English; a placeholder without a value stays. */
export function cardText(lang: CardLanguage, key: CardKey, values: Record<string, unknown> = {}): string {
  const raw = cardTexts[lang][key] ?? en[key];
  return raw.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, name: string) =>
    Object.hasOwn(values, name) && values[name] !== undefined ? String(values[name]) : whole,
  );
}

/** The relative time of a snapshot's read time. */
export function readAgo(lang: CardLanguage, at: unknown, now: number): string {
  const time = typeof at === 'string' ? Date.parse(at) : NaN;
  if (!Number.isFinite(time)) return cardText(lang, 'never');
  const m = Math.floor((now - time) / 60_000);
  if (m < 1) return cardText(lang, 'justNow');
  if (m < 60) return cardText(lang, 'min', { n: m });
  if (m < 2880) return cardText(lang, 'hour', { n: Math.floor(m / 60) });
  return cardText(lang, 'day', { n: Math.floor(m / 1440) });
}
