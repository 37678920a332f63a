// Texts of "Fix with AI" in the Checks view.
export const texts: { en: Record<string, string>; tr: Record<string, string> } = {
  en: {
    'ai.run': 'Fix with AI',
    'ai.runHint':
      'Runs Claude Code on this machine in the app folder with file tools only (read and edit; no commands, no network, no git push). You see the diff and can undo it.',
    'ai.copy': 'Copy for AI',
    'ai.copyHint':
      'Claude Code (claude) is not installed: copies a prompt for this finding to paste into your AI agent.',
    'ai.starting': 'Starting Claude Code...',
    'ai.running': 'Claude Code is fixing this finding (at most 10 minutes).',
    'ai.dirty':
      'Uncommitted files in the app folder ({count}): commit or stash them first, so Undo can restore exactly what the AI changes.',
    'ai.noGit': 'The app folder is not in a git repository: Fix with AI needs git for the diff and Undo.',
    'ai.cancelled': 'Cancelled',
    'ai.signedOut':
      'Claude Code is not signed in: run claude once in a terminal and sign in with /login, or copy the prompt for your AI agent',
    'ai.timedOut': 'Stopped after 10 minutes',
    'ai.noChanges': 'No files changed',
    'ai.changed': 'Changed files: {count}',
    'ai.stillThere': 'the scan still reports it',
    'ai.gone': 'the scan no longer reports it',
    'ai.diff': 'Changes',
    'ai.keep': 'Keep',
    'ai.undo': 'Undo',
    'ai.undone': 'Undone. Restored files: {count}',
    'ai.failed': 'Fix with AI failed: {msg}',
    'health.copied': 'Copied for AI: paste it into your agent',
  },
  tr: {
    'ai.run': 'Yapay zekâyla düzelt',
    'ai.runHint':
      "Claude Code'u bu bilgisayarda, uygulama klasöründe yalnız dosya araçlarıyla çalıştırır (okuma ve düzenleme; komut, ağ, git push yok). Farkı görür, geri alabilirsin.",
    'ai.copy': 'Yapay zekâ için kopyala',
    'ai.copyHint':
      'Claude Code (claude) kurulu değil: bu bulgu için bir istemi yapay zekâ ajanına yapıştırmak üzere kopyalar.',
    'ai.starting': 'Claude Code başlıyor...',
    'ai.running': 'Claude Code bu bulguyu düzeltiyor (en çok 10 dakika).',
    'ai.dirty':
      'Uygulama klasöründe commit edilmemiş {count} dosya var: önce commit et ya da stash yap ki Geri al tam olarak yapay zekânın değiştirdiğini geri yüklesin.',
    'ai.noGit': 'Uygulama klasörü bir git deposunda değil: Yapay zekâyla düzelt fark ve Geri al için git ister.',
    'ai.cancelled': 'İptal edildi',
    'ai.signedOut':
      'Claude Code oturum açmamış: bir terminalde claude çalıştırıp /login ile giriş yapın ya da istemi yapay zekâ ajanınız için kopyalayın',
    'ai.timedOut': '10 dakika sonra durduruldu',
    'ai.noChanges': 'Hiçbir dosya değişmedi',
    'ai.changed': 'Değişen dosya: {count}',
    'ai.stillThere': 'tarama hâlâ bildiriyor',
    'ai.gone': 'tarama artık bildirmiyor',
    'ai.diff': 'Değişiklikler',
    'ai.keep': 'Tut',
    'ai.undo': 'Geri al',
    'ai.undone': 'Geri alındı. Geri yüklenen dosya: {count}',
    'ai.failed': 'Yapay zekâyla düzeltme başarısız: {msg}',
    'health.copied': 'Yapay zekâ için kopyalandı: ajanınıza yapıştırın',
  },
};
