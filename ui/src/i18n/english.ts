// The English texts as the built page takes them: the first frame's at once, the later screens'
// in their own file. Unit tests get the whole dictionary at once instead (english-eager.ts, see
// vite.config.ts).
export { en as englishStart } from './en-start';
export const englishScreens: Record<string, string> | (() => Promise<Record<string, string>>) = () =>
  import('./en-screens').then((m) => m.en);
