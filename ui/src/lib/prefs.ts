// Preferences of the pages (local storage). Filled in by the preferences module.
export const PREFS_KEY = 'tidewarden.prefs.v1';
