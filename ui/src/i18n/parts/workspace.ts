// Texts of the workspace screens (Settings, Ignored, the studio card) that the shell shows too.
export const texts: { en: Record<string, string>; tr: Record<string, string> } = {
  en: {
    'ignored.show': '{count} ignored · show',
    'ignored.hide': '{count} ignored · hide',
    'ignored.sideHint': 'Ignored on {stores}',

    'studio.name': 'Name',
    'studio.none': 'No studio',

    'v2cfg.stepOf': 'Step {n} of {total}',
    'v2cfg.progress': 'Set-up progress',
  },
  tr: {
    'ignored.show': '{count} yok sayılan · göster',
    'ignored.hide': '{count} yok sayılan · gizle',
    'ignored.sideHint': '{stores} üzerinde yok sayıldı',

    'studio.name': 'Ad',
    'studio.none': 'Stüdyo yok',

    'v2cfg.stepOf': 'Adım {n} / {total}',
    'v2cfg.progress': 'Kurulum ilerlemesi',
  },
};
