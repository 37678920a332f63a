// Chips and badges: short labelled states.
import type { ReactNode } from 'react';
import { translate } from '../lib/i18n';
import { Icon, isIconName, type IconName } from './icons';
import { StoreMark } from './marks';
import { storeName, type Store } from './names';
import { phaseText, type ReleaseRecord } from './phase';
import { cx, isTone, type ChipTone } from './tone';

export interface ChipProps {
  tone?: ChipTone;
  children?: ReactNode;
  dot?: boolean;
  title?: string;
  icon?: IconName;
}

export function Chip({ tone = 'neutral', children, dot = true, title, icon }: ChipProps) {
  const shown: ChipTone = tone === 'outline' || isTone(tone) ? tone : 'neutral';
  return (
    <span className={cx('chip', shown)} title={title}>
      {isIconName(icon) ? <Icon name={icon} /> : dot && shown !== 'outline' ? <i /> : null}
      {children}
    </span>
  );
}

export function PhaseChip({ r }: { r?: ReleaseRecord | null }) {
  const { text, tone } = phaseText(r);
  return (
    <Chip tone={tone} title={r?.state ?? undefined}>
      {text}
    </Chip>
  );
}

export interface StoreBadgeProps {
  store: Store;
  id?: string | null;
  off?: boolean;
  children?: ReactNode;
}

export function StoreBadge({ store, id, off, children }: StoreBadgeProps) {
  const notSetUp = translate('app.notSetUp');
  return (
    <span className={cx('store-badge', off && 'off')} title={off ? notSetUp : (id ?? undefined)}>
      <StoreMark store={store} className={store === 'ios' ? 'glyph-ios' : 'glyph-play'} />
      {storeName(store)}
      {id && !off && (
        <>
          <span className="tw-sep" aria-hidden="true" />
          <span className="mono-id">{id}</span>
        </>
      )}
      {off && <span className="muted">· {notSetUp}</span>}
      {children !== undefined && children !== null && children !== false && (
        <>
          <span className="tw-sep" aria-hidden="true" />
          {children}
        </>
      )}
    </span>
  );
}

/** Marks an app that exists only on a store account, without an app folder here. */
export function StoreOnlyTag() {
  return (
    <span className="chip outline so-tag" title={translate('apps.storeOnlyHint')}>
      <Icon name="cloud" />
      {translate('apps.storeOnly')}
    </span>
  );
}
