// Texts of the portfolio and the app view that the shell shows too: status marks, the next
// step of an app, release stages and the app-level ignore actions.
export const texts: { en: Record<string, string>; tr: Record<string, string> } = {
  en: {
    'pf.blocker': 'Blocker',
    'pf.warning': 'Warning',
    'pf.next': 'next',
    'pf.ctaFix': 'Fix {count} blockers',
    'pf.ctaFix_one': 'Fix 1 blocker',
    'pf.ctaRollout': 'Roll out (now {share})',
    'pf.ctaRelease': 'Release {version}',
    'pf.ctaSubmit': 'Submit {version}',
    'pf.ctaReview': 'Follow review of {version}',
    'pf.ctaWarnings': 'Look at {count} warnings',
    'pf.ctaWarnings_one': 'Look at 1 warning',
    'pf.ctaUpload': 'Upload a build',
    'pf.ctaOpen': 'Open releases',

    'portfolio.noVersion': 'No version yet',

    'stage.build': 'Build',
    'stage.testing': 'Testing',
    'stage.review': 'Review',
    'stage.live': 'Live',
    'stage.rollout': 'Rollout',

    'app.notOnStore': 'Not on this store',
    'app.unignore': 'Stop ignoring',
    'app.ignore': 'Ignore',
    'app.ignoreSide': 'Ignore {store}',
    'app.unignoreSide': 'Stop ignoring {store}',
    'app.unpair': 'Unpair',

    'health.copyFailed': 'Could not copy to the clipboard',
  },
  tr: {
    'pf.blocker': 'Engel',
    'pf.warning': 'Uyarı',
    'pf.next': 'sıradaki',
    'pf.ctaFix': '{count} engeli düzelt',
    'pf.ctaFix_one': '1 engeli düzelt',
    'pf.ctaRollout': 'Yayını genişlet (şu an {share})',
    'pf.ctaRelease': '{version} sürümünü yayımla',
    'pf.ctaSubmit': '{version} sürümünü incelemeye gönder',
    'pf.ctaReview': '{version} incelemesini izle',
    'pf.ctaWarnings': '{count} uyarıya bak',
    'pf.ctaWarnings_one': '1 uyarıya bak',
    'pf.ctaUpload': 'Derleme yükle',
    'pf.ctaOpen': 'Sürümleri aç',

    'portfolio.noVersion': 'Henüz sürüm yok',

    'stage.build': 'Derleme',
    'stage.testing': 'Test',
    'stage.review': 'İnceleme',
    'stage.live': 'Yayında',
    'stage.rollout': 'Kademeli yayın',

    'app.notOnStore': 'Bu mağazada değil',
    'app.unignore': 'Yok saymayı bırak',
    'app.ignore': 'Yok say',
    'app.ignoreSide': '{store} tarafını yok say',
    'app.unignoreSide': '{store} tarafını yok saymayı bırak',
    'app.unpair': 'Eşlemeyi kaldır',

    'health.copyFailed': 'Panoya kopyalanamadı',
  },
};
