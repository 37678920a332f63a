// The English dictionary: every area's texts in one flat map.
import { texts as crash } from './parts/crash';
import { texts as design } from './parts/design';
import { texts as shell } from './parts/shell';

export const en: Record<string, string> = {
  ...crash.en,
  ...design.en,
  ...shell.en,
};
