// Texts of the App folders and Studios & accounts screens that the welcome guide uses too.
export const texts: { en: Record<string, string>; tr: Record<string, string> } = {
  en: {
    'accounts.label': 'Name',
    'accounts.playPlaceholder': 'Studio Play account',
    'accounts.applePlaceholder': 'Studio App Store key',
    'accounts.playHow':
      'A service account with access to your apps in Play Console (Users and permissions).',
    'accounts.appleSub': 'An App Store Connect API key: key id, issuer id and the .p8 file.',
    'accounts.choosePlay': 'Choose the JSON key',
    'accounts.chooseApple': 'Choose the .p8 key',
    'accounts.keyId': 'Key ID',
    'accounts.issuerId': 'Issuer ID',
    'accounts.safety':
      'Keys are read once from the file you pick, stored in ~/.tidewarden (readable only by you, shared ' +
      'with the tidewarden CLI) and never shown again. They go only to the stores.',

    'folders.fastlane': 'Import from fastlane',
    'folders.chooseAndStart': 'Choose a folder and start',
    'folders.profile': 'Profile',
    'folders.profileHint.app': 'Utility or productivity app: optional account and analytics, no ads.',
    'folders.profileHint.game': 'Free-to-play game with ads and in-app purchases.',
    'folders.profileHint.subscription-app': 'App with accounts and auto-renewable subscriptions.',
    'folders.playFor': 'Google Play account',
    'folders.noPlay': 'No Google Play account',
    'folders.appleFor': 'App Store Connect account',
    'folders.noApple': 'No App Store Connect account',
  },
  tr: {
    'accounts.label': 'Ad',
    'accounts.playPlaceholder': 'Stüdyo Play hesabı',
    'accounts.applePlaceholder': 'Stüdyo App Store anahtarı',
    'accounts.playHow':
      "Play Console'da uygulamalarınıza erişimi olan bir hizmet hesabı (Kullanıcılar ve izinler).",
    'accounts.appleSub':
      'Bir App Store Connect API anahtarı: anahtar kimliği, veren kimliği ve .p8 dosyası.',
    'accounts.choosePlay': 'JSON anahtarını seç',
    'accounts.chooseApple': '.p8 anahtarını seç',
    'accounts.keyId': 'Anahtar kimliği',
    'accounts.issuerId': 'Veren kimliği',
    'accounts.safety':
      'Anahtarlar seçtiğiniz dosyadan bir kez okunur, ~/.tidewarden içinde saklanır (yalnızca siz ' +
      'okuyabilirsiniz, tidewarden CLI ile paylaşılır) ve bir daha gösterilmez. Yalnızca mağazalara ' +
      'gönderilir.',

    'folders.fastlane': "fastlane'den içe aktar",
    'folders.chooseAndStart': 'Bir klasör seç ve başla',
    'folders.profile': 'Profil',
    'folders.profileHint.app': 'Araç veya verimlilik uygulaması: isteğe bağlı hesap ve analiz, reklam yok.',
    'folders.profileHint.game': 'Reklamlı ve uygulama içi satın almalı ücretsiz oyun.',
    'folders.profileHint.subscription-app': 'Hesaplı ve otomatik yenilenen abonelikli uygulama.',
    'folders.playFor': 'Google Play hesabı',
    'folders.noPlay': 'Google Play hesabı yok',
    'folders.appleFor': 'App Store Connect hesabı',
    'folders.noApple': 'App Store Connect hesabı yok',
  },
};
