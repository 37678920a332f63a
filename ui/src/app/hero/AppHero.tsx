// The large tinted header at the top of an app's pages: icon, name, badges, ids and links, the
// release pipeline with the next version and the next step, and store screenshots.
import type { MouseEvent, ReactNode } from 'react';
import { Icon } from '../../ds/icons';
import { AppIcon } from '../../ds/marks';
import { cx } from '../../ds/tone';
import { MISSING } from '../../lib/format';
import { translate } from '../../lib/i18n';
import type { ReleaseRecord } from '../shell-data';
import type { CallToAction } from './cta';
import { ReleasePipeline } from './ReleasePipeline';
import { useHeroScreenshots } from './screenshots';
import { tintStyle, useAppTint } from './tint';

export interface AppHeroProps {
  name: string;
  icon?: string | null;
  projectId?: string | null;
  ids?: ReactNode;
  badges?: ReactNode;
  links?: ReactNode;
  all: readonly ReleaseRecord[];
  ios: boolean;
  android: boolean;
  cta?: CallToAction | null;
  onCta?: (tab: string) => void;
  next?: string | null;
  children?: ReactNode;
  onContextMenu?: (event: MouseEvent<HTMLElement>) => void;
  compact?: boolean;
}

const given = (node: ReactNode) => node !== undefined && node !== null && node !== false;

export function AppHero(props: AppHeroProps) {
  const { name, icon, projectId, ids, badges, links, all, ios, android, cta, onCta, next, children, onContextMenu, compact } = props;
  const hue = useAppTint(icon, name);
  const shots = useHeroScreenshots(compact ? null : projectId, 4);
  const button = cta && (
    <button type="button" className={cx('btn', cta.primary && 'btn-primary', 'pf-cta')} onClick={() => onCta?.(cta.tab)}>
      <Icon name={cta.icon} />
      {cta.text}
    </button>
  );
  return (
    <section className={cx('ds-hero', compact && 'compact')} {...tintStyle(hue)} aria-label={name} onContextMenu={onContextMenu}>
      <div className="ds-hero-main">
        <div className="ds-hero-id">
          <AppIcon name={name} src={icon ?? null} className="ds-hero-icon" />
          <div className="ds-hero-t">
            <div className="ds-hero-row">
              <h1 className="ds-hero-name">{name}</h1>
              {badges}
            </div>
            {given(ids) && <div className="ds-hero-ids">{ids}</div>}
            {given(links) && <div className="ds-hero-links">{links}</div>}
          </div>
          {compact && button && <div className="ds-hero-cta">{button}</div>}
        </div>
        {!compact && (
          <div className="ds-hero-pipe">
            <ReleasePipeline releases={all} ios={ios} android={android} size="lg" />
            <div className="ds-hero-foot">
              <div className="ds-hero-next">
                <span className="pf-next-l">{translate('pf.next')}</span>
                <span className="ds-hero-next-v num">{next || MISSING}</span>
              </div>
              {button}
            </div>
          </div>
        )}
        {children}
      </div>
      {!compact && shots.length > 0 && (
        <div className="ds-hero-shots" aria-hidden="true">
          {shots.map((url, i) => (
            <img key={i} src={url} alt="" draggable={false} />
          ))}
        </div>
      )}
    </section>
  );
}
