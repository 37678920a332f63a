// The growth charts: lines indexed to their own mean with listing-change marks, and keyword ranks.
import { scaleLinear } from 'd3-scale';
import { line as d3line, area as d3area } from 'd3-shape';
import { ChartTip, useChartTooltip } from '../../ds/charts';
import { useElementSize } from '../../ds/size';
import { formatDate, formatNumber } from '../../lib/format';
import { dateTicks, indexScale, indexToMean, rankScale } from './model';

export interface ChartLine {
  label: string;
  values: readonly (number | null)[];
  rate?: boolean;
}

const M = { top: 14, right: 18, bottom: 26, left: 46 };
const R = { top: 12, right: 18, bottom: 26, left: 40 };

const realText = (v: number | null | undefined, rate?: boolean) =>
  typeof v !== 'number' || !Number.isFinite(v) ? '–' : rate ? `${(v * 100).toFixed(1)}%` : formatNumber(v);

function anchor(i: number, n: number): 'start' | 'end' | 'middle' {
  return i === 0 ? 'start' : i === n - 1 ? 'end' : 'middle';
}

export function IndexChart({ dates, lines, events, label, eventsLabel, indexLabel }: {
  dates: readonly string[];
  lines: readonly ChartLine[];
  events: readonly { date: string; subject: string }[];
  label: string;
  eventsLabel: string;
  indexLabel: string;
}) {
  const [ref, { width }] = useElementSize<HTMLDivElement>();
  const n = dates.length;
  const tip = useChartTooltip(n, width, M.left, M.right);
  if (n < 2) return null;
  const height = Math.round(Math.max(180, Math.min(260, 0.3 * width)));
  const indexed = lines.map((l) => indexToMean(l.values));
  const { max, ticks } = indexScale(indexed);
  const x = scaleLinear().domain([0, n - 1]).range([M.left, Math.max(M.left + 1, width - M.right)]);
  const y = scaleLinear().domain([0, max]).range([height - M.bottom, M.top]);
  const path = d3line<number | null>()
    .defined((v) => v !== null)
    .x((_, i) => x(i))
    .y((v) => y(v ?? 0));
  const fill = d3area<number | null>()
    .defined((v) => v !== null)
    .x((_, i) => x(i))
    .y0(y(0))
    .y1((v) => y(v ?? 0));
  const h = tip.hover;
  const hoverEvents = h === null ? [] : events.filter((e) => e.date === dates[h]);
  return (
    <div className="gr-chart" ref={ref}>
      {width > 0 && (
        <svg
          width={width}
          height={height}
          role="img"
          aria-label={label}
          tabIndex={0}
          onPointerMove={tip.onPointerMove}
          onPointerLeave={tip.onPointerLeave}
          onKeyDown={tip.onKeyDown}
          onBlur={tip.onBlur}
        >
          {ticks.map((t) => (
            <g key={t} className="gr-grid">
              <line x1={M.left} x2={width - M.right} y1={y(t)} y2={y(t)} />
              <text x={M.left - 6} y={y(t)} textAnchor="end" dominantBaseline="middle">
                {t}
              </text>
            </g>
          ))}
          <line className="gr-base" x1={M.left} x2={width - M.right} y1={y(100)} y2={y(100)} />
          {indexed[0] && <path className="gr-area" d={fill(indexed[0]) ?? ''} />}
          {indexed.map((l, i) => (
            <path key={i} className={`gr-line l${i}`} d={path(l) ?? ''} />
          ))}
          {events
            .filter((e) => dates.includes(e.date))
            .map((e, i) => {
              const ex = x(dates.indexOf(e.date));
              return (
                <g key={i} className="gr-event">
                  <title>{`${e.date} · ${e.subject}`}</title>
                  <line x1={ex} x2={ex} y1={M.top} y2={height - M.bottom} />
                  <circle cx={ex} cy={M.top} r={4} />
                </g>
              );
            })}
          {dateTicks(n, Math.max(2, Math.floor(width / 110))).map((i, k, all) => (
            <text key={i} className="gr-date" x={x(i)} y={height - 8} textAnchor={anchor(k, all.length)}>
              {formatDate(dates[i])}
            </text>
          ))}
          {h !== null && (
            <g className="gr-hover">
              <line x1={x(h)} x2={x(h)} y1={M.top} y2={height - M.bottom} />
              {indexed.map((l, i) => (l[h] !== null ? <circle key={i} className={`l${i}`} cx={x(h)} cy={y(l[h] ?? 0)} r={3.5} /> : null))}
            </g>
          )}
        </svg>
      )}
      {h !== null && (
        <ChartTip left={tip.tooltipLeft} top={tip.tooltipTop}>
          <strong>{formatDate(dates[h])}</strong>
          {lines.map((l, i) => (
            <div key={i}>
              {l.label}: {realText(l.values[h], l.rate)}
            </div>
          ))}
          {hoverEvents.map((e, i) => (
            <div key={`e${i}`}>{e.subject}</div>
          ))}
        </ChartTip>
      )}
      <div className="gr-legend small muted">
        <span>{indexLabel}</span>
        {h !== null && <strong>{formatDate(dates[h])}</strong>}
        {lines.map((l, i) => (
          <span key={i} className="gr-key">
            <i className={`gr-swatch l${i}`} /> {l.label}
            {h !== null && `: ${realText(l.values[h], l.rate)}`}
          </span>
        ))}
        {events.length > 0 && (
          <span className="gr-key">
            <i className="gr-swatch ev" /> {eventsLabel}
          </span>
        )}
      </div>
    </div>
  );
}

export function RankChart({ dates, lines, label, notRanked }: {
  dates: readonly string[];
  lines: readonly ChartLine[];
  label: string;
  notRanked: string;
}) {
  const [ref, { width }] = useElementSize<HTMLDivElement>();
  const n = dates.length;
  const tip = useChartTooltip(n, width, R.left, R.right);
  if (n < 2 || lines.length === 0) return null;
  const height = Math.round(Math.max(170, Math.min(230, 0.28 * width)));
  const { worst, ticks } = rankScale(lines.map((l) => l.values));
  const x = scaleLinear().domain([0, n - 1]).range([R.left, Math.max(R.left + 1, width - R.right)]);
  const y = scaleLinear().domain([1, worst]).range([R.top, height - R.bottom]);
  const path = d3line<number | null>()
    .defined((v) => v !== null)
    .x((_, i) => x(i))
    .y((v) => y(v ?? 1));
  const h = tip.hover;
  return (
    <div className="gr-chart" ref={ref}>
      {width > 0 && (
        <svg width={width} height={height} role="img" aria-label={label} tabIndex={0} onPointerMove={tip.onPointerMove} onPointerLeave={tip.onPointerLeave} onKeyDown={tip.onKeyDown} onBlur={tip.onBlur}>
          {ticks.map((t) => (
            <g key={t} className="gr-grid">
              <line x1={R.left} x2={width - R.right} y1={y(t)} y2={y(t)} />
              <text x={R.left - 6} y={y(t)} textAnchor="end" dominantBaseline="middle">
                #{t}
              </text>
            </g>
          ))}
          {lines.map((l, i) => (
            <g key={i}>
              <path className={`gr-line l${i}`} d={path(l.values) ?? ''} />
              {l.values.map((v, k) => (v !== null ? <circle key={k} className={`gr-dot l${i}`} cx={x(k)} cy={y(v)} r={2.5} /> : null))}
            </g>
          ))}
          {dateTicks(n, Math.max(2, Math.floor(width / 110))).map((i, k, all) => (
            <text key={i} className="gr-date" x={x(i)} y={height - 8} textAnchor={anchor(k, all.length)}>
              {formatDate(dates[i])}
            </text>
          ))}
          {h !== null && <line className="gr-hover" x1={x(h)} x2={x(h)} y1={R.top} y2={height - R.bottom} />}
        </svg>
      )}
      {h !== null && (
        <ChartTip left={tip.tooltipLeft} top={tip.tooltipTop}>
          <strong>{formatDate(dates[h])}</strong>
          {lines.map((l, i) => (
            <div key={i}>
              {l.label}: {l.values[h] !== null && l.values[h] !== undefined ? `#${l.values[h]}` : notRanked}
            </div>
          ))}
        </ChartTip>
      )}
      <div className="gr-legend small muted">
        {lines.map((l, i) => (
          <span key={i} className="gr-key">
            <i className={`gr-swatch l${i}`} /> {l.label}
          </span>
        ))}
      </div>
    </div>
  );
}
