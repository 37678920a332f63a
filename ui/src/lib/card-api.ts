// The card window's host interface, shared by the main and card pages.
import { insideShell, invoke } from './bridge';

export { insideShell };

export function cardGet(): Promise<unknown> {
  return invoke('card_get');
}
