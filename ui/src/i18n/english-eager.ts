// Unit tests only (vite.config.ts): the whole English dictionary at once, as tests mount any
// screen without the page's loaders that wait for the later screens' texts.
export { en as englishStart } from './en';
export const englishScreens: Record<string, string> | (() => Promise<Record<string, string>>) = {};
