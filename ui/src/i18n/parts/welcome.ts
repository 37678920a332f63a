// Texts of the welcome guide.
export const texts: { en: Record<string, string>; tr: Record<string, string> } = {
  en: {
    'wz.s1': 'Welcome',
    'wz.s0': 'Your studio',
    'wz.s2': 'Your apps',
    'wz.s3': 'Store keys',
    'wz.s4': 'Local tools',
    'wz.s5': 'First read',
    'wz.footer': 'You can open this guide again from Settings or the command palette.',
    'wz.footerSafe': 'Nothing is submitted or released from here.',

    'wz.welcomeTitle': 'Every app, both stores, one window',
    'wz.welcomeLead':
      'tidewarden shows the releases, test builds, store pages, prices, reviews and health of your games ' +
      'on the App Store and Google Play side by side. These steps set it up; each can be skipped and done ' +
      'later.',
    'wz.p1t': 'One portfolio',
    'wz.p1s': 'Every game with its iOS and Android apps paired, and what needs you first at the top.',
    'wz.p2t': 'Safe by design',
    'wz.p2s':
      'Reading never changes anything. Every change is a dry run first and waits for your confirmation.',
    'wz.p3t': 'Your keys stay yours',
    'wz.p3s': 'Store keys stay on this computer in ~/.tidewarden and are sent only to the stores.',

    'wz.studioTitle': 'Choose your studio',
    'wz.studioLead':
      'A studio groups store accounts, and with them their apps. The keys you add in this guide go into ' +
      'the studio chosen here.',
    'wz.studioPick': 'Studio for new keys',
    'wz.studioAccounts': '{count} store accounts',
    'wz.studioAccounts_one': '1 store account',
    'wz.studioPicked': 'Selected',
    'wz.studioNoneHint': 'Keys stay without a studio; you can give them one later.',
    'wz.studioNew': 'Create your studio',
    'wz.studioAnother': 'Or create another studio',
    'wz.studioNewText': 'A name and a colour are enough; a logo can be added later in Studios & accounts.',
    'wz.studioPlaceholder': 'Example Games',
    'wz.studioCreate': 'Create studio',

    'wz.appsTitle': 'Add your apps',
    'wz.appsLead':
      "An app folder is a game's source folder with a tidewarden config file. Add a folder that has one, " +
      "start a new config, or import from fastlane.",
    'wz.addTitle': 'Add a folder',
    'wz.addText': 'The folder already has a tidewarden.config file.',
    'wz.initTitle': 'Start a new config',
    'wz.initText': 'Pick a game folder; tidewarden writes a config for it after a dry run.',
    'wz.fastlaneTitle': 'Import from fastlane',
    'wz.fastlaneText': 'The folder has fastlane metadata; tidewarden turns it into a config.',
    'wz.fastlaneGo': 'Choose the folder and import',
    'wz.fastlaneNote': 'You see a dry run before anything is written.',
    'wz.added': 'Added',
    'wz.ready': 'Ready',

    'wz.keysTitle': 'Connect your store keys',
    'wz.keysLead':
      'A Google Play service account key and an App Store Connect API key let tidewarden read both stores.',
    'wz.keysInto': 'New keys go into {name}.',
    'wz.keysNoStudio': 'New keys stay without a studio.',
    'wz.change': 'Change',
    'wz.mapHint': 'Which store accounts does this app use?',

    'wz.toolsTitle': 'Check the local tools',
    'wz.toolsLead':
      'Screenshots, previews and icons use ffmpeg and Chrome. The app can download its own copies; store work needs none of them.',
    'wz.toolsNote': 'The same check in a terminal:',

    'wz.readTitle': 'Read the stores',
    'wz.readLead':
      "The first read fetches the state of every app from both stores. It only reads, inside the stores' " +
      "limits.",
    'wz.readNow': 'Read the stores now',
    'wz.readDone': '{count} apps read {when}',
    'wz.readDone_one': '1 app read {when}',
    'wz.needApp': 'Add an app folder first (step 3).',

    'wz.skip': 'Skip for now',
    'wz.back': 'Back',
    'wz.next': 'Next',
    'wz.finish': 'Finish',
  },
  tr: {
    'wz.s1': 'Hoş geldiniz',
    'wz.s0': 'Stüdyonuz',
    'wz.s2': 'Uygulamalarınız',
    'wz.s3': 'Mağaza anahtarları',
    'wz.s4': 'Yerel araçlar',
    'wz.s5': 'İlk okuma',
    'wz.footer': "Bu rehberi Ayarlar'dan ya da komut paletinden yeniden açabilirsiniz.",
    'wz.footerSafe': 'Buradan hiçbir şey gönderilmez ya da yayımlanmaz.',

    'wz.welcomeTitle': 'Her uygulama, iki mağaza, tek pencere',
    'wz.welcomeLead':
      "tidewarden, oyunlarınızın App Store ve Google Play'deki sürümlerini, test derlemelerini, mağaza " +
      "sayfalarını, fiyatlarını, yorumlarını ve sağlığını yan yana gösterir. Bu adımlar kurulumu yapar; " +
      "her biri atlanıp sonra yapılabilir.",
    'wz.p1t': 'Tek portföy',
    'wz.p1s': 'Her oyun iOS ve Android uygulamalarıyla eşlenmiş; sizi önce bekleyenler en üstte.',
    'wz.p2t': 'Tasarımı gereği güvenli',
    'wz.p2s':
      'Okumak hiçbir şeyi değiştirmez. Her değişiklik önce bir deneme çalıştırmasıdır ve onayınızı bekler.',
    'wz.p3t': 'Anahtarlarınız sizde kalır',
    'wz.p3s':
      'Mağaza anahtarları bu bilgisayarda ~/.tidewarden içinde kalır ve yalnızca mağazalara gönderilir.',

    'wz.studioTitle': 'Stüdyonuzu seçin',
    'wz.studioLead':
      'Stüdyo, mağaza hesaplarını ve onlarla birlikte uygulamalarını bir araya getirir. Bu rehberde ' +
      'eklediğiniz anahtarlar burada seçilen stüdyoya gider.',
    'wz.studioPick': 'Yeni anahtarlar için stüdyo',
    'wz.studioAccounts': '{count} mağaza hesabı',
    'wz.studioAccounts_one': '1 mağaza hesabı',
    'wz.studioPicked': 'Seçildi',
    'wz.studioNoneHint': 'Anahtarlar stüdyosuz kalır; onlara sonra bir stüdyo verebilirsiniz.',
    'wz.studioNew': 'Stüdyonuzu oluşturun',
    'wz.studioAnother': 'Ya da başka bir stüdyo oluşturun',
    'wz.studioNewText':
      "Bir ad ve bir renk yeterli; logo sonra Stüdyolar ve hesaplar'da eklenebilir.",
    'wz.studioPlaceholder': 'Örnek Oyunlar',
    'wz.studioCreate': 'Stüdyo oluştur',

    'wz.appsTitle': 'Uygulamalarınızı ekleyin',
    'wz.appsLead':
      "Uygulama klasörü, bir tidewarden yapılandırma dosyası olan oyun kaynak klasörüdür. Böyle bir klasör " +
      "ekleyin, yeni bir yapılandırma başlatın ya da fastlane'den içe aktarın.",
    'wz.addTitle': 'Klasör ekle',
    'wz.addText': 'Klasörde zaten bir tidewarden.config dosyası var.',
    'wz.initTitle': 'Yeni yapılandırma başlat',
    'wz.initText':
      'Bir oyun klasörü seçin; tidewarden bir deneme çalıştırmasından sonra onun için yapılandırma yazar.',
    'wz.fastlaneTitle': "fastlane'den içe aktar",
    'wz.fastlaneText': 'Klasörde fastlane üst verisi var; tidewarden bunu bir yapılandırmaya dönüştürür.',
    'wz.fastlaneGo': 'Klasörü seç ve içe aktar',
    'wz.fastlaneNote': 'Bir şey yazılmadan önce deneme çalıştırmasını görürsünüz.',
    'wz.added': 'Eklendi',
    'wz.ready': 'Hazır',

    'wz.keysTitle': 'Mağaza anahtarlarınızı bağlayın',
    'wz.keysLead':
      "Bir Google Play hizmet hesabı anahtarı ve bir App Store Connect API anahtarı, tidewarden'ın iki " +
      "mağazayı da okumasını sağlar.",
    'wz.keysInto': 'Yeni anahtarlar {name} stüdyosuna gider.',
    'wz.keysNoStudio': 'Yeni anahtarlar stüdyosuz kalır.',
    'wz.change': 'Değiştir',
    'wz.mapHint': 'Bu uygulama hangi mağaza hesaplarını kullanıyor?',

    'wz.toolsTitle': 'Yerel araçları denetleyin',
    'wz.toolsLead':
      'Ekran görüntüleri, önizlemeler ve simgeler ffmpeg ve Chrome kullanır. Uygulama kendi kopyalarını indirebilir; mağaza işleri bunların hiçbirini gerektirmez.',
    'wz.toolsNote': 'Aynı denetim bir uçbirimde:',

    'wz.readTitle': 'Mağazaları okuyun',
    'wz.readLead':
      'İlk okuma her uygulamanın durumunu iki mağazadan da getirir. Yalnızca okur, mağazaların sınırları ' +
      'içinde kalır.',
    'wz.readNow': 'Mağazaları şimdi oku',
    'wz.readDone': '{count} uygulama {when} okundu',
    'wz.readDone_one': '1 uygulama {when} okundu',
    'wz.needApp': 'Önce bir uygulama klasörü ekleyin (3. adım).',

    'wz.skip': 'Şimdilik atla',
    'wz.back': 'Geri',
    'wz.next': 'İleri',
    'wz.finish': 'Bitir',
  },
};
