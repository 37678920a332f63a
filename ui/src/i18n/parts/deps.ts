// Texts of the Dependencies screen and of tool downloads that the shell shows too.
export const texts: { en: Record<string, string>; tr: Record<string, string> } = {
  en: {
    'deps.download': 'Download',
    'deps.getIt': 'Get it',
    'deps.appCopy': 'App copy',
    'deps.installed': 'Installed',
    'deps.downloading': 'Downloading {tool}',
    'deps.installedToast': '{tool} installed',
    'deps.failed': 'Download failed',

    'dl.resolve': 'Finding the download',
    'dl.download': 'Downloading',
    'dl.verify': 'Verifying',
    'dl.unpack': 'Unpacking',
    'dl.install': 'Installing',
  },
  tr: {
    'deps.download': 'İndir',
    'deps.getIt': 'Edinin',
    'deps.appCopy': 'Uygulama kopyası',
    'deps.installed': 'Kurulu',
    'deps.downloading': '{tool} indiriliyor',
    'deps.installedToast': '{tool} kuruldu',
    'deps.failed': 'İndirme başarısız oldu',

    'dl.resolve': 'İndirme bulunuyor',
    'dl.download': 'İndiriliyor',
    'dl.verify': 'Doğrulanıyor',
    'dl.unpack': 'Açılıyor',
    'dl.install': 'Kuruluyor',
  },
};
