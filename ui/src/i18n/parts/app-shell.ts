// Texts of the app shell that no other part holds.
export const texts: { en: Record<string, string>; tr: Record<string, string> } = {
  en: {
    'studio.color': 'Colour',
  },
  tr: {
    'studio.color': 'Renk',
  },
};
