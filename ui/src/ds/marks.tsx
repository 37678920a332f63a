// Marks: the logo, the two store marks, app icons and studio marks.
import { Fragment } from 'react';
import logoMark from '../assets/logo-mark.png';
import { hueAttr } from './attrs';
import { initials, nameHue, type Store } from './names';
import { cx } from './tone';

export function LogoMark({ className }: { className?: string }) {
  return (
    <img
      className={className}
      src={logoMark}
      width={24}
      height={24}
      alt=""
      aria-hidden="true"
      draggable={false}
    />
  );
}

/** The store's mark in the current text colour (the stylesheet masks the store's picture). */
export function StoreMark({ store, className }: { store: Store; className?: string }) {
  return (
    <span
      className={cx('store-mark', store === 'ios' ? 'sm-appstore' : 'sm-googleplay', className)}
      aria-hidden="true"
    />
  );
}

export interface AppIconProps {
  name?: string | null;
  src?: string | null;
  className?: string;
}

/** An app's picture, or its initials on a gradient of its name's hue. */
export function AppIcon({ name, src, className = '' }: AppIconProps) {
  if (src) {
    return (
      <span className={cx('app-icon', className)}>
        <img src={src} alt="" draggable={false} />
      </span>
    );
  }
  return (
    <span className={cx('app-icon', 'mono', className)} aria-hidden="true" {...hueAttr(nameHue(name))}>
      {initials(name)}
    </span>
  );
}

export const studioColors = [
  'indigo',
  'violet',
  'rose',
  'amber',
  'emerald',
  'teal',
  'sky',
  'slate',
] as const;
export type StudioColor = (typeof studioColors)[number];

export interface StudioLook {
  name?: string | null;
  color?: string | null;
  logo?: string | null;
}

export type StudioMarkSize = 'sm' | 'md' | 'lg';

export function StudioMark({ studio, size = 'md' }: { studio?: StudioLook | null; size?: StudioMarkSize }) {
  const sized = size === 'sm' || size === 'lg' ? size : 'md';
  if (!studio) return <span className={cx('studio-mark', 'none', sized)} aria-hidden="true" />;
  if (studio.logo) {
    return (
      <span className={cx('studio-mark', sized)} aria-hidden="true">
        <img src={studio.logo} alt="" draggable={false} />
      </span>
    );
  }
  // A colour outside the palette keeps the mark's default (slate).
  const color = (studioColors as readonly unknown[]).includes(studio.color) ? `studio-${studio.color}` : null;
  return (
    <span className={cx('studio-mark', color, sized)} aria-hidden="true">
      {initials(studio.name)}
    </span>
  );
}

/** A store id (bundle id, package name) that wraps only after its dots, never inside a part. */
export function DottedId({ id, className }: { id: string; className?: string }) {
  const parts = id.split('.');
  return (
    <span className={cx('mono-id', 'dotted', className)}>
      {parts.map((part, i) => (
        <Fragment key={i}>
          {part}
          {i < parts.length - 1 && (
            <>
              .<wbr />
            </>
          )}
        </Fragment>
      ))}
    </span>
  );
}
