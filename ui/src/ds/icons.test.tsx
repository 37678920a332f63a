import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { Icon, iconMap, iconNames, isIconName, type IconName } from './icons';
import { Illustration, illustrationKinds, type IllustrationName } from './illustration';

afterEach(cleanup);

describe('icon map', () => {
  it('has the 73 names of the vocabulary, each drawing an icon', () => {
    expect(iconNames).toHaveLength(73);
    for (const name of iconNames) {
      expect(iconMap[name], name).toBeTruthy();
      const { container, unmount } = render(<Icon name={name} />);
      const svg = container.querySelector('svg');
      expect(svg, name).not.toBeNull();
      expect(svg!.querySelector('path, circle, rect, line, polyline, polygon'), name).not.toBeNull();
      unmount();
    }
  });

  it.each<[IconName, string]>([
    ['portfolio', 'SquaresFourIcon'],
    ['settings', 'GearSixIcon'],
    ['layers', 'StackIcon'],
    ['share', 'ExportIcon'],
    ['chart', 'TrendUpIcon'],
    ['pinOff', 'PushPinSlashIcon'],
  ])('shows %s as the Phosphor icon %s', (name, displayName) => {
    expect((iconMap[name] as { displayName?: string }).displayName).toBe(displayName);
  });

  it('knows only its own names', () => {
    expect(isIconName('refresh')).toBe(true);
    expect(isIconName('Refresh')).toBe(false);
    expect(isIconName('toString')).toBe(false);
    expect(isIconName(undefined)).toBe(false);
  });
});

describe('Icon', () => {
  it('is hidden from assistive technology without a title', () => {
    const { container } = render(<Icon name="check" className="x-test" />);
    const svg = container.querySelector('svg')!;
    expect(svg.getAttribute('aria-hidden')).toBe('true');
    expect(svg.getAttribute('role')).toBeNull();
    expect(svg.getAttribute('class')).toBe('x-test');
    expect(svg.querySelector('title')).toBeNull();
  });

  it('is an image named by its title, with a title child', () => {
    const { getByRole } = render(<Icon name="alert" title="Warning" />);
    const svg = getByRole('img', { name: 'Warning' });
    expect(svg.getAttribute('aria-hidden')).toBeNull();
    expect(svg.querySelector('title')?.textContent).toBe('Warning');
  });

  it('draws each weight differently and falls back to regular for an unknown one', () => {
    const paths = (weight: string) =>
      render(<Icon name="star" weight={weight as 'regular'} />).container.innerHTML;
    const regular = paths('regular');
    expect(paths('fill')).not.toBe(regular);
    expect(paths('bold')).not.toBe(regular);
    cleanup();
    expect(paths('heavy')).toBe(regular);
  });

  it('draws nothing for a name outside the map', () => {
    const { container } = render(<Icon name={'nope' as IconName} title="Nope" />);
    expect(container.innerHTML).toBe('');
  });
});

describe('Illustration', () => {
  it('has the 18 kinds, five of them with a badge icon', () => {
    expect(Object.keys(illustrationKinds)).toEqual([
      'apps',
      'cloud',
      'reviews',
      'shield',
      'key',
      'plane',
      'pulse',
      'catalog',
      'text',
      'tools',
      'activity',
      'chart',
      'flask',
      'message',
      'rocket',
      'image',
      'search',
      'unknown',
    ]);
  });

  it.each([
    ['apps', true],
    ['cloud', false],
    ['reviews', true],
    ['catalog', true],
    ['text', true],
    ['tools', true],
    ['activity', false],
    ['chart', false],
    ['flask', false],
    ['message', false],
    ['rocket', false],
    ['unknown', false],
  ])('draws %s (badge: %s)', (kind, badge) => {
    const { container } = render(<Illustration name={kind as IllustrationName} />);
    const illo = container.firstElementChild!;
    expect(illo.className).toBe('illo');
    expect(illo.getAttribute('data-illo')).toBe(kind);
    expect(illo.getAttribute('aria-hidden')).toBe('true');
    expect(illo.querySelector('.illo-tile > svg')).not.toBeNull();
    expect(illo.querySelector('.illo-badge > svg') !== null).toBe(badge);
  });

  it.each(['nothing', '', undefined, 'toString'])('draws the unknown kind for %j', (kind) => {
    const { container } = render(<Illustration name={kind as IllustrationName} />);
    expect(container.firstElementChild!.getAttribute('data-illo')).toBe('unknown');
  });
});
