// The English dictionary: every area's texts in one flat map. The page takes it in two halves
// (english.ts): what the first frame needs, and the rest once a later screen opens.
import { en as start } from './en-start';
import { en as screens } from './en-screens';

export const en: Record<string, string> = { ...start, ...screens };
