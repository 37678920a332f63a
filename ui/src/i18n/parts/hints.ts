// Hint lines shown under errors: what to do about a failure.
export const texts: { en: Record<string, string>; tr: Record<string, string> } = {
  en: {
    'hint.keys':
      'Map a store account to this app in App folders, or add the key in Studios & accounts.',
    'hint.permission':
      'The key works but lacks a permission: Studios & accounts > Test shows the fix.',
    'hint.config': 'Set that value in tidewarden.config.ts (the Checks tab lists what is missing).',
    'hint.renders': 'Render the screenshots first: Store art > Render.',
    'hint.ffmpeg': 'Download ffmpeg on the Dependencies screen (one click, checked by hash).',
    'hint.chrome': 'Download Chrome for Testing on the Dependencies screen.',
    'hint.snapshot': 'Take a snapshot first: Growth > Take a snapshot.',
    'hint.bucket':
      'Set play.reportsBucket in the config (Play Console > Download reports > Statistics > Copy Cloud ' +
      'Storage URI).',
    'hint.analyticsSetup':
      'Start the App Store reports once: Growth > Start App Store reports (Admin key); data comes 1-2 days ' +
      'later.',
    'hint.version': 'Create the version first: Listings > Push App Store version and text.',
    'hint.fastlane': 'Pick the folder that contains fastlane/ (or ios/fastlane, android/fastlane).',
    'hint.priceSheet': 'Write the sheet first: Prices > Write store/prices.csv, or pick a CSV.',
    'hint.pricePoint':
      "App Store prices must be one of Apple's price points: export with equalized prices to see them.",
    'hint.network': 'Check the internet connection and try again.',
    'hint.confirm':
      'This step needs your confirmation in the dialog; run it again and press the button.',
    'hint.git':
      'The app folder must be a git repository with history (analytics compare reads git log).',
  },
  tr: {
    'hint.keys':
      "Uygulama klasörlerinde bu uygulamaya bir mağaza hesabı eşleyin ya da anahtarı Stüdyolar ve " +
      "hesaplar'da ekleyin.",
    'hint.permission':
      'Anahtar çalışıyor ama bir izni eksik: Stüdyolar ve hesaplar > Sına, düzeltmeyi gösterir.',
    'hint.config':
      'Bu değeri tidewarden.config.ts içinde ayarlayın (Denetimler sekmesi eksikleri listeler).',
    'hint.renders': 'Önce ekran görüntülerini oluşturun: Mağaza görselleri > Oluştur.',
    'hint.ffmpeg': "ffmpeg'i Bağımlılıklar ekranından indirin (tek tıklama, özetiyle doğrulanır).",
    'hint.chrome': "Chrome for Testing'i Bağımlılıklar ekranından indirin.",
    'hint.snapshot': 'Önce bir anlık görüntü alın: Büyüme > Anlık görüntü al.',
    'hint.bucket':
      "Yapılandırmada play.reportsBucket değerini ayarlayın (Play Console > Raporları indir > " +
      "İstatistikler > Cloud Storage URI'sini kopyala).",
    'hint.analyticsSetup':
      'App Store raporlarını bir kez başlatın: Büyüme > App Store raporlarını başlat (Admin anahtarı); ' +
      'veriler 1-2 gün sonra gelir.',
    'hint.version': 'Önce sürümü oluşturun: Mağaza metinleri > App Store sürümünü ve metnini gönder.',
    'hint.fastlane': 'fastlane/ (ya da ios/fastlane, android/fastlane) içeren klasörü seçin.',
    'hint.priceSheet': 'Önce tabloyu yazın: Fiyatlar > store/prices.csv yaz ya da bir CSV seçin.',
    'hint.pricePoint':
      "App Store fiyatları Apple'ın fiyat noktalarından biri olmalı: görmek için eşitlenmiş fiyatlarla " +
      "dışa aktarın.",
    'hint.network': 'İnternet bağlantısını denetleyip yeniden deneyin.',
    'hint.confirm':
      'Bu adım iletişim kutusunda onayınızı gerektirir; yeniden çalıştırıp düğmeye basın.',
    'hint.git':
      'Uygulama klasörü geçmişi olan bir git deposu olmalı (analitik karşılaştırması git log okur).',
  },
};
