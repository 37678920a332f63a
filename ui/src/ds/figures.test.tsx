import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { KpiTile, ProgressBar, RoundBar, Stars } from './figures';
import type { Tone } from './tone';
import { fakeBoxes } from './test-utils';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

// value → aria-valuenow (and the fill's whole percentage)
const meterCases: [number, number][] = [
  [0, 0],
  [0.005, 1],
  [0.333, 33],
  [0.5, 50],
  [0.999, 100],
  [1, 100],
  [1.5, 100],
  [-0.2, 0],
  [Number.NaN, 0],
  [Number.POSITIVE_INFINITY, 0],
];

describe('ProgressBar', () => {
  it.each(meterCases)('of %j is a meter at %i', (value, now) => {
    const { getByRole } = render(<ProgressBar value={value} label="Done" />);
    const meter = getByRole('meter', { name: 'Done' });
    expect(meter.getAttribute('aria-valuemin')).toBe('0');
    expect(meter.getAttribute('aria-valuemax')).toBe('100');
    expect(meter.getAttribute('aria-valuenow')).toBe(String(now));
    expect(meter.querySelector('span')!.getAttribute('data-pct')).toBe(String(now));
  });

  it.each<[Tone | undefined, boolean | undefined, string]>([
    [undefined, undefined, 'bar'],
    ['accent', undefined, 'bar'],
    ['ok', undefined, 'bar ok'],
    ['bad', true, 'bar bad thin'],
    [undefined, true, 'bar thin'],
    ['mauve' as Tone, undefined, 'bar neutral'],
  ])('with tone %j and thin %j has the classes %j', (tone, thin, classes) => {
    const { getByRole } = render(<ProgressBar value={0.4} tone={tone} thin={thin} />);
    expect(getByRole('meter').className).toBe(classes);
  });
});

describe('RoundBar', () => {
  it.each(meterCases)('of %j is a meter at %i', (value, now) => {
    const { getByRole } = render(<RoundBar value={value} label="Share" />);
    expect(getByRole('meter', { name: 'Share' }).getAttribute('aria-valuenow')).toBe(String(now));
  });

  it('draws nothing until its size is known', () => {
    const { getByRole } = render(<RoundBar value={0.5} />);
    expect(getByRole('meter').className).toBe('rbar accent');
    expect(getByRole('meter').querySelector('svg')).toBeNull();
  });

  it.each([
    [0, null],
    [0.01, 8],
    [0.5, 100],
    [1, 200],
    [3, 200],
  ])('of %j in a 200 by 8 box fills %j pixels', (value, fill) => {
    fakeBoxes(200, 8);
    const { getByRole } = render(<RoundBar value={value} tone="ok" />);
    const meter = getByRole('meter');
    expect(meter.className).toBe('rbar ok');
    const track = meter.querySelector('rect.track')!;
    expect(track.getAttribute('width')).toBe('200');
    expect(track.getAttribute('rx')).toBe('4');
    const bar = meter.querySelector('rect.fill');
    expect(bar === null ? null : Number(bar.getAttribute('width'))).toBe(fill);
  });
});

describe('Stars', () => {
  it.each([
    [3.5, 2, '3.5 of 5 stars'],
    [0, 5, '0 of 5 stars'],
    [5, 0, '5 of 5 stars'],
    [Number.NaN, 5, '– of 5 stars'],
    [9, 0, '9 of 5 stars'],
  ])('with %j shows %i stars off and reads %j', (n, off, label) => {
    const { getByRole } = render(<Stars n={n} />);
    const stars = getByRole('img', { name: label });
    expect(stars.className).toBe('stars');
    expect(stars.querySelectorAll('svg')).toHaveLength(5);
    expect(stars.querySelectorAll('svg.off')).toHaveLength(off);
    stars.querySelectorAll('svg').forEach((svg) => expect(svg.getAttribute('aria-hidden')).toBe('true'));
  });

  it('takes its own label', () => {
    const { getByRole } = render(<Stars n={4} label="Four" />);
    expect(getByRole('img').getAttribute('aria-label')).toBe('Four');
  });
});

describe('KpiTile', () => {
  it('shows label, value and sub line', () => {
    const { container } = render(
      <KpiTile label="Apps" value={12} sub="3 store only" icon="portfolio" tone="ok" />,
    );
    const tile = container.firstElementChild!;
    expect(tile.className).toBe('kpi tone-ok');
    expect(tile.querySelector('.k-label')!.textContent).toBe('Apps');
    expect(tile.querySelector('.k-label svg')).not.toBeNull();
    expect(tile.querySelector('.k-value')!.textContent).toBe('12');
    expect(tile.querySelector('.k-sub')!.textContent).toBe('3 store only');
  });

  it.each([
    [null, '–'],
    [undefined, '–'],
    [Number.NaN, '–'],
    ['', '–'],
    [0, '0'],
  ])('shows the value %j as %j', (value, text) => {
    const { container } = render(<KpiTile label="X" value={value} />);
    expect(container.querySelector('.kpi')!.className).toBe('kpi');
    expect(container.querySelector('.k-value')!.textContent).toBe(text);
    expect(container.querySelector('.k-sub')).toBeNull();
  });

  it('keeps an empty sub line and maps an unknown tone to neutral', () => {
    const { container } = render(<KpiTile label="X" value={1} sub="" tone={'odd' as Tone} />);
    expect(container.querySelector('.k-sub')).not.toBeNull();
    expect(container.firstElementChild!.className).toBe('kpi tone-neutral');
  });
});
