// Unit tests only (vite.config.ts): the Turkish dictionary at once, as tests switch languages
// without the page's start that waits for it.
export { tr as turkish } from './tr';
