// The Turkish dictionary, with exactly the keys of the English one.
import { texts as crash } from './parts/crash';
import { texts as design } from './parts/design';
import { texts as shell } from './parts/shell';

export const tr: Record<string, string> = {
  ...crash.tr,
  ...design.tr,
  ...shell.tr,
};
