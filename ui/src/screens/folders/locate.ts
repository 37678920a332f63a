// "Locate…" of a missing app folder, the same from the folder's row and from its app page:
// the host's folder picker, then a reload and a toast; a refusal is a toast too, so it shows
// wherever the user is on the page.
import type { ToastInput } from '../../app/toasts/store';
import { errorText, hostApi } from '../../lib/host-api';
import { translate } from '../../lib/i18n';

export interface LocateDeps {
  reload: () => Promise<unknown>;
  toast: (toast: ToastInput) => unknown;
}

export async function locateFolder(data: LocateDeps, projectId: string): Promise<void> {
  try {
    const found = (await hostApi.locateProject(projectId)) as { name?: unknown } | null;
    if (!found) return;
    await data.reload();
    data.toast({ kind: 'ok', title: translate('folders.found', { name: typeof found.name === 'string' ? found.name : '' }) });
  } catch (e) {
    data.toast({ kind: 'bad', title: translate('folders.locateFailed'), detail: errorText(e) });
  }
}
