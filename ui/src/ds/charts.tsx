// Small charts: the chart tooltip hook, the bounded tooltip and the sparkline.
import {
  useId,
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEvent,
  type PointerEvent,
  type ReactNode,
} from 'react';
import { curveMonotoneX } from '@visx/curve';
import { scaleLinear } from '@visx/scale';
import { AreaClosed, LinePath } from '@visx/shape';
import { useTooltip } from '@visx/tooltip';
import { formatDate, formatPercent } from '../lib/format';
import { useElementSize, type Size } from './size';
import { cx, toneOr, type Tone } from './tone';

export interface Point {
  x: number;
  y: number;
}

/** The pointer's position inside the element that handles the event (its SVG, for SVG shapes). */
export function localPoint(event: PointerEvent<Element>): Point | null {
  const target = event.currentTarget as Element | null;
  if (!target) return null;
  const frame = target instanceof SVGElement && target.ownerSVGElement ? target.ownerSVGElement : target;
  const box = frame.getBoundingClientRect();
  return { x: event.clientX - box.left - frame.clientLeft, y: event.clientY - box.top - frame.clientTop };
}

/** Where point `index` of `count` lies across a chart's inner width. */
function pointLeft(index: number, count: number, width: number, left: number, right: number): number {
  return left + (count < 2 ? 0 : (index / (count - 1)) * (width - left - right));
}

/**
 * Tooltip state for a chart of `count` points spread across `width` between two margins, with the
 * pointer and keyboard handlers that move it; `hover` is the shown point's index, or null.
 */
export function useChartTooltip(count: number, width: number, marginLeft: number, marginRight: number) {
  const tip = useTooltip<number>();
  const { tooltipOpen, tooltipData, showTooltip, hideTooltip } = tip;
  const hover = tooltipOpen && typeof tooltipData === 'number' ? tooltipData : null;

  const showAt = (index: number, top: number) =>
    showTooltip({
      tooltipData: index,
      tooltipLeft: pointLeft(index, count, width, marginLeft, marginRight),
      tooltipTop: top,
    });

  const onPointerMove = (event: PointerEvent<Element>) => {
    const point = localPoint(event);
    if (!point || count < 1) return;
    const inner = Math.max(1, width - marginLeft - marginRight);
    const index = Math.round(((point.x - marginLeft) / inner) * (count - 1));
    showAt(Math.min(count - 1, Math.max(0, index)), point.y);
  };

  const onKeyDown = (event: KeyboardEvent<Element>) => {
    if (event.key === 'ArrowRight' || event.key === 'ArrowLeft') {
      event.preventDefault();
      if (count < 1) return;
      const index =
        event.key === 'ArrowRight'
          ? Math.min(count - 1, hover === null ? 0 : hover + 1)
          : Math.max(0, hover === null ? count - 1 : hover - 1);
      showAt(index, 12);
    } else if (event.key === 'Escape') {
      hideTooltip();
    }
  };

  return { ...tip, hover, onPointerMove, onPointerLeave: hideTooltip, onKeyDown, onBlur: hideTooltip };
}

const TIP_OFFSET_LEFT = 12;
const TIP_OFFSET_TOP = 8;

/**
 * Where a tooltip box goes: below and right of the point, flipped to the other side where it
 * would overflow its chart's box more than it would there.
 */
export function placeTip(left: number, top: number, own: Size, parent: Size): Point {
  let x = left + TIP_OFFSET_LEFT;
  let y = top + TIP_OFFSET_TOP;
  if (parent.width > 0) {
    const clippedRight = x + own.width - parent.width;
    if (clippedRight > 0 && clippedRight > own.width - x) x = left - own.width - TIP_OFFSET_LEFT;
  }
  if (parent.height > 0) {
    const clippedBottom = y + own.height - parent.height;
    if (clippedBottom > 0 && clippedBottom > own.height - y) y = top - own.height - TIP_OFFSET_TOP;
  }
  return { x: Math.round(x), y: Math.round(y) };
}

interface TipRects {
  own: Size;
  parent: Size;
}

const noSize: Size = { width: 0, height: 0 };

/**
 * A tooltip kept inside its chart's box. The page may not position elements by inline style, so
 * the box sits in an SVG layer over the chart and is placed by the attributes of a foreign object.
 */
export function ChartTip({ left, top, children }: { left?: number; top?: number; children?: ReactNode }) {
  const layerRef = useRef<SVGSVGElement>(null);
  const boxRef = useRef<HTMLDivElement>(null);
  const [rects, setRects] = useState<TipRects>({ own: noSize, parent: noSize });

  useLayoutEffect(() => {
    const layer = layerRef.current;
    const box = boxRef.current;
    if (!layer || !box) return;
    const frame = layer.getBoundingClientRect();
    const next: TipRects = {
      own: { width: box.offsetWidth, height: box.offsetHeight },
      parent: { width: frame.width, height: frame.height },
    };
    setRects((old) =>
      old.own.width === next.own.width &&
      old.own.height === next.own.height &&
      old.parent.width === next.parent.width &&
      old.parent.height === next.parent.height
        ? old
        : next,
    );
  });

  const at = placeTip(Number(left) || 0, Number(top) || 0, rects.own, rects.parent);
  return (
    <svg ref={layerRef} className="vx-tip-layer">
      <foreignObject
        x={at.x}
        y={at.y}
        width={Math.max(1, rects.own.width)}
        height={Math.max(1, rects.own.height)}
      >
        <div ref={boxRef} className="vx-tip">
          {children}
        </div>
      </foreignObject>
    </svg>
  );
}

export interface SparkGeometry {
  top: number;
  x: (index: number) => number;
  y: ReturnType<typeof scaleLinear<number>>;
}

/** The scales of a sparkline of `count` values in a box of `width` by `height`. */
export function sparkGeometry(
  values: readonly number[],
  threshold: number | null | undefined,
  width: number,
  height: number,
  compact = false,
): SparkGeometry {
  const padding = compact ? 2 : 4;
  let peak = typeof threshold === 'number' && Number.isFinite(threshold) ? threshold * 1.25 : 0;
  for (const value of values) if (Number.isFinite(value) && value > peak) peak = value;
  const top = peak * 1.08 || 1;
  const count = values.length;
  const xScale = scaleLinear<number>({ domain: [0, Math.max(1, count - 1)], range: [0, width] });
  const yScale = scaleLinear<number>({ domain: [0, top], range: [height - padding, padding] });
  return {
    top,
    x: (index) => (count === 1 ? width / 2 : xScale(index)),
    y: yScale,
  };
}

export interface SparklineProps {
  values?: readonly number[] | null;
  dates?: readonly (string | number)[] | null;
  threshold?: number | null;
  tone?: Tone;
  label?: string;
  compact?: boolean;
}

const isFiniteNumber = (value: unknown): value is number =>
  typeof value === 'number' && Number.isFinite(value);

export function Sparkline({ values, dates, threshold, tone = 'neutral', label, compact }: SparklineProps) {
  const gradient = `sg${useId().replace(/:/g, '')}`;
  const [ref, { width, height }] = useElementSize<HTMLDivElement>();
  const list = Array.isArray(values) ? values : [];
  const count = list.length;
  const interactive = !compact && Array.isArray(dates) && dates.length === count;
  const tip = useChartTooltip(count, width, 0, 0);
  const shown = toneOr(tone);

  if (count === 0) return <div ref={ref} className={cx('spark', shown)} />;

  const { x, y } = sparkGeometry(list, threshold, width, height, compact);
  const indexes = list.map((_, i) => i);
  const defined = (i: number) => isFiniteNumber(list[i]);
  const hover = interactive ? tip.hover : null;
  const hoverValue = hover === null ? undefined : list[hover];
  const drawn = width > 0 && height > 0;

  return (
    <div ref={ref} className={cx('spark', shown, compact && 'compact')}>
      {drawn && (
        <svg
          width={width}
          height={height}
          role="img"
          aria-label={label}
          {...(interactive
            ? {
                tabIndex: 0,
                onPointerMove: tip.onPointerMove,
                onPointerLeave: tip.onPointerLeave,
                onKeyDown: tip.onKeyDown,
                onBlur: tip.onBlur,
              }
            : {})}
        >
          <defs>
            <linearGradient id={gradient} x1={0} y1={0} x2={0} y2={1}>
              <stop offset="0%" stopOpacity={0.28} />
              <stop offset="100%" stopOpacity={0} />
            </linearGradient>
          </defs>
          <AreaClosed<number>
            className="area"
            data={indexes}
            x={x}
            y={(i) => y(list[i])}
            yScale={y}
            defined={defined}
            curve={curveMonotoneX}
            fill={`url(#${gradient})`}
          />
          {isFiniteNumber(threshold) && (
            <line className="thr" x1={0} x2={width} y1={y(threshold)} y2={y(threshold)} />
          )}
          <LinePath<number>
            className="line"
            data={indexes}
            x={x}
            y={(i) => y(list[i])}
            defined={defined}
            curve={curveMonotoneX}
          />
          {hover !== null && (
            <g className="hov">
              <line x1={x(hover)} x2={x(hover)} y1={0} y2={height} />
              {isFiniteNumber(hoverValue) && <circle cx={x(hover)} cy={y(hoverValue)} r={3.5} />}
            </g>
          )}
          {interactive && <rect width={width} height={height} fill="transparent" />}
        </svg>
      )}
      {hover !== null && tip.tooltipOpen && dates && (
        <ChartTip left={tip.tooltipLeft} top={tip.tooltipTop}>
          <div className="vx-row">
            <i className={cx('sw', shown)} />
            {formatDate(dates[hover])}
            <b className="num">{formatPercent(hoverValue)}</b>
          </div>
        </ChartTip>
      )}
    </div>
  );
}
