// The data layer's sense of time, injectable so that the rate rules can be tested on a fake
// clock instead of real waits.
export type TimerId = unknown;

export interface Clock {
  now(): number;
  setTimer(fn: () => void, ms: number): TimerId;
  clearTimer(id: TimerId): void;
  random(): number;
}

export const browserClock: Clock = {
  now: () => Date.now(),
  setTimer: (fn, ms) => setTimeout(fn, Math.max(0, ms)),
  clearTimer: (id) => clearTimeout(id as ReturnType<typeof setTimeout>),
  random: () => Math.random(),
};
