// The English texts the page needs from its first frame: the frame, the Portfolio, the data
// layer, the tray and notifications, menus, toasts and the crash panel.
import { texts as accountRow } from './parts/account-row';
import { texts as accounts } from './parts/accounts';
import { texts as crash } from './parts/crash';
import { texts as data } from './parts/data';
import { texts as design } from './parts/design';
import { texts as hints } from './parts/hints';
import { texts as menus } from './parts/menus';
import { texts as palette } from './parts/palette';
import { texts as portfolio } from './parts/portfolio';
import { texts as portfolioView } from './parts/portfolio-view';
import { texts as shell } from './parts/shell';
import { texts as toasts } from './parts/toasts';
import { texts as tools } from './parts/tools';
import { texts as tray } from './parts/tray';
import { texts as workspace } from './parts/workspace';

export const en: Record<string, string> = {
  ...accountRow.en,
  ...accounts.en,
  ...crash.en,
  ...data.en,
  ...design.en,
  ...hints.en,
  ...menus.en,
  ...palette.en,
  ...portfolio.en,
  ...portfolioView.en,
  ...shell.en,
  ...toasts.en,
  ...tools.en,
  ...tray.en,
  ...workspace.en,
};
