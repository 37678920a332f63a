// Folder paths as the page writes them: the home folder shown as "~". The data layer tells the
// home folder once it knows it.
let home: string | null = null;
let version = '';

export function setPathContext(homeFolder: string | null | undefined, programVersion?: string | null): void {
  home = typeof homeFolder === 'string' && homeFolder !== '' ? homeFolder : null;
  version = typeof programVersion === 'string' ? programVersion : '';
}

export function pathContext(): { home: string | null; version: string } {
  return { home, version };
}

export function shortenPath(path: string, homeFolder: string | null | undefined = home): string {
  if (!homeFolder) return path;
  const h = homeFolder.replace(/[\\/]+$/, '');
  if (!h) return path;
  if (path === h) return '~';
  if (path.startsWith(h) && (path[h.length] === '/' || path[h.length] === '\\')) return `~${path.slice(h.length)}`;
  return path;
}

export function shortenPathsInText(text: string, homeFolder: string | null | undefined = home): string {
  if (!homeFolder) return text;
  const h = homeFolder.replace(/[\\/]+$/, '');
  if (h.length <= 1) return text;
  // Only whole folder names: with home /home/ann, /home/anna/game must stay as it is.
  const escaped = h.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  return text.replace(new RegExp(`${escaped}(?=/|\\\\|[\\s"'\`:;,()<>|\\[\\]{}]|$)`, 'g'), '~');
}

