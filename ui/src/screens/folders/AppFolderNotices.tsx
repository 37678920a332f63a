// The app page's folder notices: a folder that went missing, and a store-only app to link.
import { useState } from 'react';
import type { ProjectRecord } from '../../app/shell-data';
import { linkToFolder, type AppRecord } from '../../data/app-model';
import { useData } from '../../data/provider';
import { Icon } from '../../ds/icons';
import { Notice } from '../../ds/notices';
import { errorText, hostApi } from '../../lib/host-api';
import { translate } from '../../lib/i18n';
import { shortenPath } from '../../lib/paths';
import { useNav } from '../../lib/routes';
import { ProfileChoice } from './FoldersScreen';
import { locateFolder } from './locate';
import type { Profile } from './model';

type ProjectView = { id: string; name: string } | null;

export function MissingFolderNotice({ project, name }: { project: ProjectRecord; name: string }) {
  const data = useData();
  const nav = useNav();
  const [running, setRunning] = useState(false);
  const locate = async () => {
    setRunning(true);
    await locateFolder(data, project.id);
    setRunning(false);
  };
  const remove = async () => {
    setRunning(true);
    try {
      await hostApi.removeProject(project.id);
      await data.reload();
      data.toast({ kind: 'ok', title: translate('folders.removed', { name }) });
      nav.go({ screen: 'portfolio' });
    } catch (e) {
      data.toast({ kind: 'bad', title: translate('toast.saveFailed'), detail: errorText(e) });
    } finally {
      setRunning(false);
    }
  };
  return (
    <Notice
      tone="warn"
      icon="folder"
      action={
        <span className="row">
          <button type="button" className="btn btn-sm" title={translate('folders.locateHint')} disabled={running} onClick={() => void locate()}>
            {translate('folders.locate')}
          </button>
          <button type="button" className="btn btn-sm" disabled={running} onClick={() => void remove()}>
            {translate('folders.removeFromList')}
          </button>
        </span>
      }
    >
      <strong>{translate('folders.missingTitle')}</strong>{' '}
      {translate('folders.missingText', { path: shortenPath(project.path) })}
    </Notice>
  );
}

export function LinkFolderPanel({ app }: { app: AppRecord }) {
  const data = useData();
  const nav = useNav();
  const [running, setRunning] = useState(false);
  const [profile, setProfile] = useState<Profile>('app');
  const link = async (call: () => Promise<unknown>, detail?: string) => {
    setRunning(true);
    try {
      const folder = (await call()) as ProjectView;
      if (!folder) return;
      await data.updateOverrides((o) => linkToFolder(o, app, folder.id));
      await data.reload();
      data.toast({ kind: 'ok', title: translate('folders.linked', { name: app.name }), detail: detail && translate(detail) });
      // The linked app is now the folder's app: its page is under the folder's id.
      nav.go({ screen: 'app', appId: folder.id, tab: 'releases' });
    } catch (e) {
      data.toast({ kind: 'bad', title: translate('folders.linkFailed'), detail: errorText(e) });
    } finally {
      setRunning(false);
    }
  };
  return (
    <Notice tone="info" icon="cloud">
      <div className="stack">
        <span>
          <strong>{translate('folders.storeOnlyTitle')}</strong> {translate('folders.storeOnlyText')}
        </span>
        <div className="row">
          <button type="button" className="btn btn-sm" disabled={running} onClick={() => void link(() => hostApi.addProject())}>
            <Icon name="folder" />
            {translate('folders.link')}
          </button>
          <ProfileChoice value={profile} onChange={setProfile} />
          <button
            type="button"
            className="btn btn-sm"
            disabled={running}
            onClick={() => void link(() => hostApi.initProject(profile), 'folders.startedDetail')}
          >
            {translate('folders.startHere')}
          </button>
          <button
            type="button"
            className="btn btn-sm"
            disabled={running}
            onClick={() => void link(() => hostApi.importFastlane(profile), 'folders.importedDetail')}
          >
            {translate('folders.fastlane')}
          </button>
        </div>
      </div>
    </Notice>
  );
}
