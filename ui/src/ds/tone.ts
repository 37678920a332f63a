// Tones: the six colour roles every state widget speaks in; the stylesheet maps each to its tokens.
export const tones = ['neutral', 'accent', 'ok', 'warn', 'bad', 'info'] as const;
export type Tone = (typeof tones)[number];
/** Chips also know a tone without fill. */
export type ChipTone = Tone | 'outline';

export function isTone(value: unknown): value is Tone {
  return typeof value === 'string' && (tones as readonly string[]).includes(value);
}

/** The tone itself, or `neutral` for anything that is not one. */
export function toneOr(value: unknown, fallback: Tone = 'neutral'): Tone {
  return isTone(value) ? value : fallback;
}

/** Joins class names, leaving out empty ones. */
export function cx(...names: (string | false | null | undefined)[]): string {
  return names.filter(Boolean).join(' ');
}
