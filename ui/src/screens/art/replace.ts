// Replacing an image of the app folder with a picked file: the host's image picker, then the
// `art.replace` write through its dry run, preview and confirmation.
import type { WriteRunner } from '../../data/hooks';
import type { DataValue } from '../../data/provider';
import { errorText, hostApi } from '../../lib/host-api';
import { translate } from '../../lib/i18n';

export async function replaceWithFile(opts: {
  projectId: string;
  to: string;
  name: string;
  writer: WriteRunner;
  toast: DataValue['toast'];
  after?: () => void;
}): Promise<void> {
  let picked: unknown;
  try {
    picked = await hostApi.pickImage(opts.projectId);
  } catch (error) {
    opts.toast({ kind: 'bad', title: translate('art.replaceFile'), detail: errorText(error) });
    return;
  }
  // A cancelled picker answers null: nothing to do.
  if (typeof picked !== 'string' || picked === '') return;
  await opts.writer.run({
    method: 'art.replace',
    args: { from: picked, to: opts.to },
    title: translate('art.replaceTitle', { name: opts.name }),
    done: translate('art.replaced'),
    after: () => opts.after?.(),
  });
}
