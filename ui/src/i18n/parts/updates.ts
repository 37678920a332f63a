// Texts of the updates section of Settings.
export const texts: { en: Record<string, string>; tr: Record<string, string> } = {
  en: {
    'set.updates': 'Updates',
    'set.channel': 'Channel',
    'set.stable': 'Stable',
    'set.beta': 'Beta',
    'set.dev': 'Dev (every change)',
    'set.devToStable': 'This is the dev build {version}: it stays until a stable release is newer (no downgrade).',
    'set.updatesText':
      'Updates come from updates.tidewarden.dev and are signed; the app checks the signature before it replaces anything. It looks for a newer version of the chosen channel at start, every 15 minutes and after sleep, and installs it in the background (not while you work in this window). Stable follows the published releases; Dev gets every change on main.',
    'set.updateCheck': 'Check for updates',
    'set.updateChecking': 'Checking…',
    'set.updateNone': 'tidewarden {version} is the newest version on the {channel} channel.',
    'set.updateAvailable': 'tidewarden {version} is available.',
    'set.updateInstall': 'Install {version}…',
    'set.updateInstalling': 'Downloading the update… {done}',
  },
  tr: {
    'set.updates': 'Güncellemeler',
    'set.channel': 'Kanal',
    'set.stable': 'Kararlı',
    'set.beta': 'Beta',
    'set.dev': 'Geliştirme (her değişiklik)',
    'set.devToStable':
      'Bu, geliştirme sürümü {version}: daha yeni bir kararlı sürüm çıkana kadar kalır (eski sürüme dönülmez).',
    'set.updatesText':
      "Güncellemeler updates.tidewarden.dev'den imzalı gelir; uygulama bir şeyi değiştirmeden önce imzayı denetler. Seçili kanalda daha yeni bir sürümü açılışta, 15 dakikada bir ve uykudan sonra arar, arka planda yükler (siz bu pencerede çalışırken değil). Kararlı, yayımlanan sürümleri izler; Geliştirme, main'deki her değişikliği alır.",
    'set.updateCheck': 'Güncellemeleri denetle',
    'set.updateChecking': 'Denetleniyor…',
    'set.updateNone': 'tidewarden {version}, {channel} kanalındaki en yeni sürüm.',
    'set.updateAvailable': 'tidewarden {version} çıktı.',
    'set.updateInstall': '{version} sürümünü yükle…',
    'set.updateInstalling': 'Güncelleme indiriliyor… {done}',
  },
};
