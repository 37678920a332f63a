// Texts of one area of the main page, in both languages.
export const texts: { en: Record<string, string>; tr: Record<string, string> } = {
  en: {},
  tr: {},
};
