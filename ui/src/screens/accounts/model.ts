// The Studios & accounts page's rules: which accounts a card lists and when a form may be sent.
export interface AccountLike {
  id: string;
  kind: string;
  studio?: string | null;
}

/** Accounts without a studio, or whose studio no longer exists. */
export function accountsWithoutStudio<A extends AccountLike>(accounts: readonly A[], studioIds: readonly string[]): A[] {
  return accounts.filter((a) => !a.studio || !studioIds.includes(a.studio));
}

/** The no-studio card shows with at least one account, when such accounts exist or there is no studio. */
export function showsNoStudioCard(accounts: readonly AccountLike[], studioIds: readonly string[]): boolean {
  if (accounts.length === 0) return false;
  return studioIds.length === 0 || accountsWithoutStudio(accounts, studioIds).length > 0;
}

export const STUDIO_NAME_MAX = 48;
export const ACCOUNT_NAME_MAX = 60;

const filled = (text: string) => text.trim() !== '';

export function canAddStudio(name: string, busy: boolean): boolean {
  return !busy && filled(name);
}

export function canAddPlay(name: string, busy: boolean): boolean {
  return !busy && filled(name);
}

export function canAddApple(name: string, keyId: string, issuerId: string, busy: boolean): boolean {
  return !busy && filled(name) && keyId.length === 10 && issuerId.length === 36;
}

/** A key id as typed: upper case, at most 10 characters. */
export const keyIdInput = (text: string): string => text.toUpperCase().slice(0, 10);

type Health = { check?: unknown; error?: string } | undefined;

/** Working and failing keys of the last tests. */
export function keyCounts(ids: readonly string[], health: Record<string, Health>): { ok: number; failing: number } {
  let ok = 0;
  let failing = 0;
  for (const id of ids) {
    const h = health[id];
    if (!h) continue;
    const status = typeof h.check === 'object' && h.check !== null ? (h.check as { status?: unknown }).status : undefined;
    if (typeof h.error !== 'string' && status === 'ok') ok++;
    else failing++;
  }
  return { ok, failing };
}
