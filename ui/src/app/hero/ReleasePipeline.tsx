// The release pipeline: the five stages and one track per store showing where its release is.
import { pctAttr } from '../../ds/attrs';
import { StoreMark } from '../../ds/marks';
import { cx } from '../../ds/tone';
import { formatShare, MISSING } from '../../lib/format';
import { translate } from '../../lib/i18n';
import type { ReleaseRecord } from '../shell-data';
import { currentReleases, releaseStageOf, releaseStages } from './releases';

export function ReleaseTrack({ store, releases, setUp }: { store: 'ios' | 'android'; releases: readonly ReleaseRecord[]; setUp: boolean }) {
  const { now, next } = currentReleases(releases, store);
  const release = setUp ? (next ?? now) : null;
  const stage = releaseStageOf(store, release);
  const share = stage.share;
  const partial = typeof share === 'number' && share < 1;
  const summary = !setUp
    ? translate('app.notOnStore')
    : !release
      ? translate('portfolio.noVersion')
      : `${release.version ?? ''} · ${translate(`phase.${release.phase}`)}${partial ? ` ${formatShare(share as number)}` : ''}`;
  const storeName = store === 'ios' ? 'App Store' : 'Google Play';
  const shown = !setUp || !release ? MISSING : `${release.version ?? ''}${partial ? ` · ${formatShare(share as number)}` : ''}`;
  return (
    <div className={cx('pf-track', !setUp && 'off')} role="img" aria-label={`${storeName}: ${summary}`}>
      <span className="pf-track-name">
        <StoreMark store={store} className="ic13" />
        {store === 'ios' ? 'App Store' : 'Play'}
      </span>
      <span className="pf-segs" aria-hidden="true">
        {releaseStages.map((name, i) => (
          <b key={name} className={cx(i < stage.at && 'done', i === stage.at && `at t-${stage.tone}`) || undefined}>
            {name === 'rollout' && i === stage.at && partial && <i {...pctAttr(Math.max(8, (share as number) * 100))} />}
          </b>
        ))}
      </span>
      <span className="pf-track-v num" title={summary}>
        {shown}
      </span>
    </div>
  );
}

export function ReleasePipeline({
  releases,
  ios,
  android,
  size = 'md',
}: {
  releases: readonly ReleaseRecord[];
  ios: boolean;
  android: boolean;
  size?: 'md' | 'lg';
}) {
  return (
    <div className={cx('pf-pipe', size === 'lg' && 'ds-pipe-lg')}>
      <div className="pf-stages" aria-hidden="true">
        <span />
        {releaseStages.map((name) => (
          <span key={name}>{translate(`stage.${name}`)}</span>
        ))}
        <span />
      </div>
      <ReleaseTrack store="ios" releases={releases} setUp={ios} />
      <ReleaseTrack store="android" releases={releases} setUp={android} />
    </div>
  );
}
