// The English texts of the screens after the first one (the app page and its tabs, Settings,
// Apps, Accounts, Ignored, Dependencies) and of the welcome guide, in their own file of the
// built page: each of those waits for it before it shows (lib/i18n.ts, `loadScreenTexts`).
// The frame and the Portfolio must not use these keys, as they show before it arrives.
import { texts as appPage } from './parts/app-page';
import { texts as appShell } from './parts/app-shell';
import { texts as aiFix } from './parts/ai-fix';
import { texts as deps } from './parts/deps';
import { texts as games } from './parts/games';
import { texts as release } from './parts/release';
import { texts as submission } from './parts/submission';
import { texts as testflight } from './parts/testflight';
import { texts as listings } from './parts/listings';
import { texts as updates } from './parts/updates';
import { texts as welcome } from './parts/welcome';
import { texts as appViews } from './parts/app-views';
import { texts as workspaceScreens } from './parts/workspace-screens';
import { texts as revenue } from './parts/revenue';
import { texts as storeArtInfo } from './parts/store-art-info';

export const en: Record<string, string> = {
  ...appPage.en,
  ...appShell.en,
  ...aiFix.en,
  ...deps.en,
  ...games.en,
  ...release.en,
  ...submission.en,
  ...testflight.en,
  ...listings.en,
  ...updates.en,
  ...welcome.en,
  ...appViews.en,
  ...workspaceScreens.en,
  ...revenue.en,
  ...storeArtInfo.en,
};
