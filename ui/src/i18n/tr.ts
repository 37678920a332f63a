// The Turkish dictionary, with exactly the keys of the English one.
import { texts as accountRow } from './parts/account-row';
import { texts as accounts } from './parts/accounts';
import { texts as appPage } from './parts/app-page';
import { texts as appShell } from './parts/app-shell';
import { texts as aiFix } from './parts/ai-fix';
import { texts as crash } from './parts/crash';
import { texts as data } from './parts/data';
import { texts as deps } from './parts/deps';
import { texts as design } from './parts/design';
import { texts as games } from './parts/games';
import { texts as hints } from './parts/hints';
import { texts as menus } from './parts/menus';
import { texts as palette } from './parts/palette';
import { texts as portfolio } from './parts/portfolio';
import { texts as portfolioView } from './parts/portfolio-view';
import { texts as release } from './parts/release';
import { texts as shell } from './parts/shell';
import { texts as submission } from './parts/submission';
import { texts as testflight } from './parts/testflight';
import { texts as listings } from './parts/listings';
import { texts as toasts } from './parts/toasts';
import { texts as tools } from './parts/tools';
import { texts as updates } from './parts/updates';
import { texts as tray } from './parts/tray';
import { texts as welcome } from './parts/welcome';
import { texts as workspace } from './parts/workspace';
import { texts as appViews } from './parts/app-views';
import { texts as workspaceScreens } from './parts/workspace-screens';
import { texts as revenue } from './parts/revenue';
import { texts as storeArtInfo } from './parts/store-art-info';

export const tr: Record<string, string> = {
  ...accountRow.tr,
  ...accounts.tr,
  ...appPage.tr,
  ...appShell.tr,
  ...aiFix.tr,
  ...crash.tr,
  ...data.tr,
  ...deps.tr,
  ...design.tr,
  ...games.tr,
  ...hints.tr,
  ...menus.tr,
  ...palette.tr,
  ...portfolio.tr,
  ...portfolioView.tr,
  ...release.tr,
  ...shell.tr,
  ...submission.tr,
  ...testflight.tr,
  ...listings.tr,
  ...toasts.tr,
  ...tools.tr,
  ...updates.tr,
  ...tray.tr,
  ...welcome.tr,
  ...workspace.tr,
  ...appViews.tr,
  ...workspaceScreens.tr,
  ...revenue.tr,
  ...storeArtInfo.tr,
};
