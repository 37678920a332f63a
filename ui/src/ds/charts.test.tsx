import { act, cleanup, fireEvent, render, renderHook } from '@testing-library/react';
import type { PointerEvent } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { formatDate, formatPercent } from '../lib/format';
import { ChartTip, Sparkline, placeTip, sparkGeometry, useChartTooltip } from './charts';
import { fakeBoxes } from './test-utils';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('sparkGeometry', () => {
  it.each([
    ['values only', [0.01, 0.02, 0.05], undefined, 0.05 * 1.08],
    ['a threshold above the values', [0.001, 0.002], 0.0109, 0.0109 * 1.25 * 1.08],
    ['a threshold below the values', [0.02, 0.05], 0.01, 0.05 * 1.08],
    ['all zero', [0, 0, 0], undefined, 1],
    ['only negative values', [-5, -1], null, 1],
    ['not-a-number values', [Number.NaN, 0.5], undefined, 0.5 * 1.08],
  ])('has the right top with %s', (_, values, threshold, top) => {
    expect(sparkGeometry(values, threshold, 100, 72).top).toBeCloseTo(top, 10);
  });

  it('maps the values between the paddings and the points across the width', () => {
    const normal = sparkGeometry([0, 0.5, 1], undefined, 200, 72);
    expect(normal.y(0)).toBe(68);
    expect(normal.y(normal.top)).toBe(4);
    expect([0, 1, 2].map(normal.x)).toEqual([0, 100, 200]);
    const compact = sparkGeometry([0, 1], undefined, 100, 28, true);
    expect(compact.y(0)).toBe(26);
    expect(compact.y(compact.top)).toBe(2);
  });

  it('draws a single value in the middle', () => {
    expect(sparkGeometry([3], undefined, 120, 72).x(0)).toBe(60);
  });
});

describe('placeTip', () => {
  const own = { width: 50, height: 20 };
  const box = { width: 200, height: 100 };
  it.each([
    ['below and to the right', 10, 10, own, box, { x: 22, y: 18 }],
    ['flipped left near the right edge', 180, 10, own, box, { x: 118, y: 18 }],
    ['flipped up near the bottom', 10, 90, own, box, { x: 22, y: 62 }],
    ['not flipped when the other side is worse', 40, 10, { width: 190, height: 20 }, box, { x: 52, y: 18 }],
    ['kept as is in an unmeasured box', 180, 90, own, { width: 0, height: 0 }, { x: 192, y: 98 }],
  ])('places the tip %s', (_, left, top, size, parent, at) => {
    expect(placeTip(left, top, size, parent)).toEqual(at);
  });
});

describe('useChartTooltip', () => {
  const pointer = (x: number, y = 30) => {
    const target = document.createElement('div');
    target.getBoundingClientRect = () => ({ left: 10, top: 5 }) as DOMRect;
    return { currentTarget: target, clientX: 10 + x, clientY: 5 + y } as unknown as PointerEvent<Element>;
  };
  const key = (name: string) => {
    const event = { key: name, preventDefault: vi.fn() };
    return event as unknown as React.KeyboardEvent<Element> & { preventDefault: ReturnType<typeof vi.fn> };
  };

  it.each([
    // count, width, margins, pointer x → index, left
    [5, 240, 20, 20, 120, 2, 120],
    [5, 240, 20, 20, 0, 0, 20],
    [5, 240, 20, 20, 500, 4, 220],
    [1, 100, 0, 0, 80, 0, 0],
    [3, 10, 5, 5, 9, 2, 5],
  ])('%i points over %i px (margins %i, %i): x %i shows point %i at %i', (count, width, ml, mr, x, i, at) => {
    const { result } = renderHook(() => useChartTooltip(count, width, ml, mr));
    act(() => result.current.onPointerMove(pointer(x)));
    expect(result.current.hover).toBe(i);
    expect(result.current.tooltipLeft).toBe(at);
    expect(result.current.tooltipTop).toBe(30);
  });

  it('does nothing without points', () => {
    const { result } = renderHook(() => useChartTooltip(0, 100, 0, 0));
    act(() => result.current.onPointerMove(pointer(50)));
    act(() => result.current.onKeyDown(key('ArrowRight')));
    expect(result.current.hover).toBeNull();
  });

  it('steps with the arrow keys and hides on Escape, pointer leave and blur', () => {
    const { result } = renderHook(() => useChartTooltip(3, 100, 0, 0));
    const right = key('ArrowRight');
    act(() => result.current.onKeyDown(right));
    expect(right.preventDefault).toHaveBeenCalled();
    expect([result.current.hover, result.current.tooltipLeft, result.current.tooltipTop]).toEqual([0, 0, 12]);
    act(() => result.current.onKeyDown(key('ArrowRight')));
    act(() => result.current.onKeyDown(key('ArrowRight')));
    act(() => result.current.onKeyDown(key('ArrowRight')));
    expect([result.current.hover, result.current.tooltipLeft]).toEqual([2, 100]);
    act(() => result.current.onKeyDown(key('Escape')));
    expect(result.current.hover).toBeNull();
    act(() => result.current.onKeyDown(key('ArrowLeft')));
    expect(result.current.hover).toBe(2);
    act(() => result.current.onKeyDown(key('ArrowLeft')));
    act(() => result.current.onKeyDown(key('ArrowLeft')));
    act(() => result.current.onKeyDown(key('ArrowLeft')));
    expect(result.current.hover).toBe(0);
    act(() => result.current.onPointerLeave());
    expect(result.current.hover).toBeNull();
    act(() => result.current.onKeyDown(key('ArrowLeft')));
    act(() => result.current.onBlur());
    expect(result.current.hover).toBeNull();
    const other = key('Enter');
    act(() => result.current.onKeyDown(other));
    expect(other.preventDefault).not.toHaveBeenCalled();
  });
});

describe('Sparkline', () => {
  const values = [0.004, 0.006, 0.012, 0.008];
  const dates = ['2026-03-01', '2026-03-02', '2026-03-03', '2026-03-04'];

  it('draws only an empty box without values', () => {
    for (const none of [[], null, undefined]) {
      const { container } = render(<Sparkline values={none} tone="bad" compact label="None" />);
      expect(container.innerHTML).toBe('<div class="spark bad"></div>');
      cleanup();
    }
  });

  it('draws area, threshold and line in a labelled image', () => {
    fakeBoxes(300, 72);
    const { container, getByRole } = render(
      <Sparkline values={values} dates={dates} threshold={0.0109} tone="warn" label="Crash rate" />,
    );
    expect(container.firstElementChild!.className).toBe('spark warn');
    const svg = getByRole('img', { name: 'Crash rate' });
    expect(svg.getAttribute('width')).toBe('300');
    expect(svg.getAttribute('tabindex')).toBe('0');
    const gradient = svg.querySelector('linearGradient')!;
    expect(gradient.id).toMatch(/^sg[^:]+$/);
    expect([...gradient.querySelectorAll('stop')].map((stop) => stop.getAttribute('stop-opacity'))).toEqual([
      '0.28',
      '0',
    ]);
    expect(svg.querySelector('path.area')!.getAttribute('fill')).toBe(`url(#${gradient.id})`);
    const { y } = sparkGeometry(values, 0.0109, 300, 72);
    const thr = svg.querySelector('line.thr')!;
    expect(Number(thr.getAttribute('y1'))).toBeCloseTo(y(0.0109));
    expect(thr.getAttribute('x2')).toBe('300');
    expect(svg.querySelector('path.line')!.getAttribute('d')).toMatch(/^M0,/);
    expect(svg.querySelector('rect[fill="transparent"]')).not.toBeNull();
    expect(svg.querySelector('.hov')).toBeNull();
  });

  it('draws all-zero values as a flat line on the bottom padding', () => {
    fakeBoxes(120, 72);
    const { getByRole } = render(<Sparkline values={[0, 0, 0]} label="Zero" />);
    const d = getByRole('img').querySelector('path.line')!.getAttribute('d')!;
    const ys = [...d.matchAll(/-?[\d.]+,(-?[\d.]+)/g)].map((m) => Number(m[1]));
    expect(ys.length).toBeGreaterThan(0);
    expect(new Set(ys)).toEqual(new Set([68]));
  });

  it('is a still picture when compact or without a date per value', () => {
    fakeBoxes(120, 28);
    for (const props of [{ compact: true, dates }, { dates: dates.slice(1) }]) {
      const { getByRole, container } = render(<Sparkline values={values} label="Still" {...props} />);
      const svg = getByRole('img');
      expect(svg.hasAttribute('tabindex')).toBe(false);
      expect(svg.querySelector('rect')).toBeNull();
      fireEvent.keyDown(svg, { key: 'ArrowRight' });
      expect(container.querySelector('.hov, .vx-tip')).toBeNull();
      cleanup();
    }
    const { container } = render(<Sparkline values={values} compact label="c" />);
    expect(container.firstElementChild!.className).toBe('spark neutral compact');
  });

  it('shows the hovered day with its value', () => {
    fakeBoxes(300, 72);
    const { getByRole, container } = render(
      <Sparkline values={values} dates={dates} tone="ok" label="ANR" />,
    );
    const svg = getByRole('img');
    fireEvent.keyDown(svg, { key: 'ArrowLeft' });
    const hover = svg.querySelector('g.hov')!;
    expect(hover.querySelector('line')!.getAttribute('x1')).toBe('300');
    expect(hover.querySelector('line')!.getAttribute('y2')).toBe('72');
    expect(hover.querySelector('circle')!.getAttribute('r')).toBe('3.5');
    const row = container.querySelector('.vx-tip-layer foreignObject .vx-tip .vx-row')!;
    expect(row.querySelector('i')!.className).toBe('sw ok');
    expect(row.textContent).toBe(formatDate(dates[3]) + formatPercent(values[3]));
    expect(row.querySelector('b.num')!.textContent).toBe(formatPercent(values[3]));
    fireEvent.blur(svg);
    expect(container.querySelector('.hov, .vx-tip')).toBeNull();
  });

  it('tolerates a missing value inside the series', () => {
    fakeBoxes(300, 72);
    const { getByRole, container } = render(
      <Sparkline
        values={[0.1, Number.NaN, 0.2]}
        dates={dates.slice(0, 3)}
        tone={'odd' as 'ok'}
        label="Gap"
      />,
    );
    const svg = getByRole('img');
    expect(container.firstElementChild!.className).toBe('spark neutral');
    fireEvent.keyDown(svg, { key: 'ArrowRight' });
    fireEvent.keyDown(svg, { key: 'ArrowRight' });
    expect(svg.querySelector('g.hov circle')).toBeNull();
    expect(container.querySelector('.vx-row b')!.textContent).toBe('–');
  });
});

describe('ChartTip', () => {
  it('places its box by attributes, never by style', () => {
    const { container } = render(
      <ChartTip left={40} top={10}>
        <span>Tip</span>
      </ChartTip>,
    );
    const layer = container.querySelector('svg.vx-tip-layer')!;
    const box = layer.querySelector('foreignObject')!;
    expect(box.getAttribute('x')).toBe('52');
    expect(box.getAttribute('y')).toBe('18');
    expect(box.querySelector('div.vx-tip')!.textContent).toBe('Tip');
    expect(container.querySelector('[style]')).toBeNull();
  });
});
