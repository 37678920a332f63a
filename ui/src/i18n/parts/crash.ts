// Texts of the crash screen and the screen error panels.
export const texts: { en: Record<string, string>; tr: Record<string, string> } = {
  en: {
    'crash.titleApp': 'tidewarden hit an error',
    'crash.titleScreen': 'This screen hit an error',
    'crash.leadApp':
      'The window could not be shown. Your app folders, store keys and saved data are untouched. Reload ' +
      'usually fixes it; if it keeps happening, copy the details into a bug report.',
    'crash.leadScreen':
      'The rest of the app still works. Try again, reload the window, or copy the details into a bug report.',
    'crash.details': 'Details',
    'crash.copy': 'Copy details',
    'crash.copied': 'Details copied.',
    'crash.copyFailed': 'Could not copy: select the details and copy them by hand.',
    'crash.retry': 'Try again',
    'crash.reload': 'Reload',
    'crash.reset': 'Reset saved state (keeps a backup)',
    'crash.resetHint':
      "Starts again from the machine's accounts and app folders. The saved state is kept as a backup file, " +
      "store keys stay in ~/.tidewarden, app folders are not touched.",
    'crash.resetDone': 'Saved state reset. Backup: {path}. Reloading…',
    'crash.logNote':
      'Also written to logs/webview.log in the app data folder (home folder shown as ~, no keys).',
  },
  tr: {
    'crash.titleApp': 'tidewarden bir hatayla karşılaştı',
    'crash.titleScreen': 'Bu ekran bir hatayla karşılaştı',
    'crash.leadApp':
      'Pencere gösterilemedi. Uygulama klasörleriniz, mağaza anahtarlarınız ve kayıtlı verileriniz olduğu ' +
      'gibi duruyor. Yeniden yüklemek genellikle düzeltir; tekrarlarsa ayrıntıları bir hata bildirimine ' +
      'kopyalayın.',
    'crash.leadScreen':
      'Uygulamanın geri kalanı çalışıyor. Yeniden deneyin, pencereyi yeniden yükleyin ya da ayrıntıları ' +
      'bir hata bildirimine kopyalayın.',
    'crash.details': 'Ayrıntılar',
    'crash.copy': 'Ayrıntıları kopyala',
    'crash.copied': 'Ayrıntılar kopyalandı.',
    'crash.copyFailed': 'Kopyalanamadı: ayrıntıları seçip elle kopyalayın.',
    'crash.retry': 'Yeniden dene',
    'crash.reload': 'Yeniden yükle',
    'crash.reset': 'Kayıtlı durumu sıfırla (yedek tutulur)',
    'crash.resetHint':
      'Bilgisayarın hesapları ve uygulama klasörleriyle yeniden başlar. Kayıtlı durum yedek dosya olarak ' +
      'saklanır, mağaza anahtarları ~/.tidewarden içinde kalır, uygulama klasörlerine dokunulmaz.',
    'crash.resetDone': 'Kayıtlı durum sıfırlandı. Yedek: {path}. Yeniden yükleniyor…',
    'crash.logNote':
      'Uygulama veri klasöründeki logs/webview.log dosyasına da yazıldı (ana klasör ~ olarak, anahtarlar ' +
      'olmadan).',
  },
};
