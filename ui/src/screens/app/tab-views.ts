// Where each tab of the app page gets its view. A tab's view plugs in by adding one line to
// `tabViews` (its loader); an editor plugs into the editor frame through `editorViews`. A tab
// without a view shows a plain placeholder.
import type { ComponentType } from 'react';
import type { AppRecord } from '../../data/app-model';
import type { AppTab } from '../../lib/routes';

export interface TabViewProps {
  app: AppRecord;
  tab: AppTab;
  /** The app folder's last portfolio status and the live one (either may be missing). */
  status: unknown;
  live: unknown;
  /** The folder's project id, or null for a store-only app. */
  projectId: string | null;
  /** The app's store target (the project id for a folder app). */
  target: string;
  /** Opens another tab of the same app. */
  go?: (tab: AppTab) => void;
}

export interface EditorViewProps extends TabViewProps {
  projectId: string;
  /** The `project.editable` read of the folder. */
  editable: unknown;
  /** Reads the folder's files again (after a save). */
  refresh: () => void;
}

type Loader<P> = () => Promise<{ default: ComponentType<P> }>;

export const tabViews: Partial<Record<AppTab, Loader<TabViewProps>>> = {
  releases: () => import('../release/ReleaseView'),
  testflight: () => import('../testflight/TestFlightView'),
  games: () => import('../games/GamesView'),
  reviews: () => import('../reviews/ReviewsView'),
  health: () => import('../health/HealthView'),
  checks: () => import('../checks/ChecksView'),
  tools: () => import('../tools/ToolsView'),
  growth: () => import('../growth/GrowthView'),
  catalog: () => import('../catalog/CatalogView'),
  prices: () => import('../prices/PricesView'),
  art: () => import('../art/ArtView'),
  appinfo: () => import('../appinfo/AppInfoView'),
  listings: () => import('../listings/ListingsView'),
};

/** The editors under (or, on listings, above) a tab's view, for folder apps. */
export const editorViews: Partial<Record<AppTab, Loader<EditorViewProps>>> = {
  testflight: () => import('../testflight/TestFlightEditor'),
  catalog: () => import('../catalog/CatalogEditor'),
  art: () => import('../art/ArtEditor'),
  appinfo: () => import('../appinfo/AppInfoEditor'),
  listings: () => import('../listings/ListingsEditor'),
};

/** Tabs that carry the editor frame. */
export const editorTabs: readonly AppTab[] = ['listings', 'art', 'appinfo', 'catalog', 'testflight'];
