// Texts of job toasts, of the write flow's outcome and of the dry-run preview.
export const texts: { en: Record<string, string>; tr: Record<string, string> } = {
  en: {
    'toast.readingStores': 'Reading the stores',
    'toast.readingStoresDetail': 'App Store Connect and Google Play, read-only',
    'toast.readDone': 'Stores read',
    'toast.readDoneDetail': '{count} apps up to date',
    'toast.readDoneDetail_one': '1 app up to date',
    'toast.readDonePartial': 'Stores read, with gaps',
    'toast.readDonePartialDetail': '{count} apps could not be read on a store; they show as unknown',
    'toast.readDonePartialDetail_one': '1 app could not be read on a store; it shows as unknown',
    'toast.readFailed': 'Reading the stores failed',
    'toast.cancelled': 'Cancelled',
    'toast.importing': 'Importing apps',
    'toast.importingDetail': 'Every app each account can see (read-only)',
    'toast.importDone': '{count} apps on your accounts',
    'toast.importDone_one': '1 app on your accounts',
    'toast.importDoneDetail': 'from {count} accounts',
    'toast.importDoneDetail_one': 'from 1 account',
    'toast.importPartial': '{count} accounts could not be read',
    'toast.importPartial_one': '1 account could not be read',
    'toast.saveFailed': 'Not saved',
    'toast.log': 'Log ({count} lines)',

    'write.dryFailed': 'The dry run failed, nothing was written',
    'write.failed': 'Not applied',
    'write.dryRunning': 'Dry run first: nothing changes yet',
    'write.notApplied': 'Not applied',
    'write.notAppliedDetail': 'You chose Cancel in the dialog: nothing changed.',
    'write.declined': 'Waiting for your decision',

    'preview.continue': 'Continue to confirm',
    'preview.lead':
      'Dry run: nothing is changed yet. Continue opens the confirmation, which runs the dry run once more ' +
      'and then applies it.',
    'preview.more': '… {count} more lines',
    'preview.nothing': 'The dry run reports no change.',
  },
  tr: {
    'toast.readingStores': 'Mağazalar okunuyor',
    'toast.readingStoresDetail': 'App Store Connect ve Google Play, salt okunur',
    'toast.readDone': 'Mağazalar okundu',
    'toast.readDoneDetail': '{count} uygulama güncel',
    'toast.readDoneDetail_one': '1 uygulama güncel',
    'toast.readDonePartial': 'Mağazalar okundu, eksiklerle',
    'toast.readDonePartialDetail':
      '{count} uygulama bir mağazada okunamadı; bilinmiyor olarak gösteriliyor',
    'toast.readDonePartialDetail_one':
      '1 uygulama bir mağazada okunamadı; bilinmiyor olarak gösteriliyor',
    'toast.readFailed': 'Mağazalar okunamadı',
    'toast.cancelled': 'İptal edildi',
    'toast.importing': 'Uygulamalar içe aktarılıyor',
    'toast.importingDetail': 'Her hesabın görebildiği tüm uygulamalar (salt okunur)',
    'toast.importDone': 'Hesaplarınızda {count} uygulama',
    'toast.importDone_one': 'Hesaplarınızda 1 uygulama',
    'toast.importDoneDetail': '{count} hesaptan',
    'toast.importDoneDetail_one': '1 hesaptan',
    'toast.importPartial': '{count} hesap okunamadı',
    'toast.importPartial_one': '1 hesap okunamadı',
    'toast.saveFailed': 'Kaydedilmedi',
    'toast.log': 'Günlük ({count} satır)',

    'write.dryFailed': 'Deneme çalıştırması başarısız oldu, hiçbir şey yazılmadı',
    'write.failed': 'Uygulanmadı',
    'write.dryRunning': 'Önce deneme çalıştırması: henüz hiçbir şey değişmiyor',
    'write.notApplied': 'Uygulanmadı',
    'write.notAppliedDetail': "İletişim kutusunda İptal'i seçtiniz: hiçbir şey değişmedi.",
    'write.declined': 'Kararınız bekleniyor',

    'preview.continue': 'Onaya geç',
    'preview.lead':
      'Deneme çalıştırması: henüz hiçbir şey değişmedi. Devam, onayı açar; onay deneme çalıştırmasını bir ' +
      'kez daha yapar ve ardından uygular.',
    'preview.more': '… {count} satır daha',
    'preview.nothing': 'Deneme çalıştırması bir değişiklik bildirmiyor.',
  },
};
