// Where an error text gets its fix hint. The data layer owns the table of hint patterns and
// installs its lookup here; until it does, errors show without a hint.
type HintLookup = (error: string) => string | null;

let lookup: HintLookup = () => null;

export function setErrorHintLookup(next: HintLookup): void {
  lookup = next;
}

/** The dictionary key of the fix hint for an error text, or null. */
export function errorHintKey(error: string): string | null {
  if (!error) return null;
  try {
    return lookup(error);
  } catch {
    return null;
  }
}
