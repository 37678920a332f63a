// The show-ignored-apps flag every list of apps shares: kept in local storage, announced by a
// window event so that every holder reads it again.
import { useCallback, useEffect, useState } from 'react';

export const SHOW_IGNORED_KEY = 'tidewarden.showIgnored';
export const SHOW_IGNORED_EVENT = 'tidewarden:show-ignored';

export function readShowIgnored(): boolean {
  try {
    return window.localStorage.getItem(SHOW_IGNORED_KEY) === '1';
  } catch {
    return false;
  }
}

export function writeShowIgnored(on: boolean): void {
  try {
    window.localStorage.setItem(SHOW_IGNORED_KEY, on ? '1' : '0');
  } catch {
    // The flag still flips for this page below.
  }
  window.dispatchEvent(new Event(SHOW_IGNORED_EVENT));
}

/** The flag and its setter; follows changes made anywhere on the page. */
export function useShowIgnored(): [boolean, (on: boolean) => void] {
  const [on, setOn] = useState(readShowIgnored);
  useEffect(() => {
    const reread = () => setOn(readShowIgnored());
    window.addEventListener(SHOW_IGNORED_EVENT, reread);
    return () => window.removeEventListener(SHOW_IGNORED_EVENT, reread);
  }, []);
  const set = useCallback((next: boolean) => {
    writeShowIgnored(next);
    // A storage that refuses the write still changes the flag until the page reloads.
    setOn(next);
  }, []);
  return [on, set];
}
