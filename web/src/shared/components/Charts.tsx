import { useId, type ReactNode } from "react";
import { cn } from "../cn";
import { radarGeometry, scoreBarFill, trendPath, trendPoints, type RadarAxis } from "./chart-geometry";

export function ScoreBar({ label, score }: { label: ReactNode; score: number }) {
  return (
    <div className="grid grid-cols-[9.5rem_1fr_2.5rem] items-center gap-3 text-sm" data-score-bar>
      {/* Long axis names wrap in their column rather than lose their end. */}
      <span className="min-w-0 break-words text-muted-foreground" data-score-label>{label}</span>
      <div className="relative h-1.5 overflow-hidden rounded-full bg-surface-3">
        <div
          className={cn("grow-x h-full rounded-full", score >= 50 ? "bg-primary" : "bg-loss")}
          style={{ width: `${scoreBarFill(score)}%` }}
        />
        <span className="absolute inset-y-0 left-1/2 w-px bg-border-strong" />
      </div>
      <span className="num text-right">{Math.round(score)}</span>
    </div>
  );
}

export function TrendCurve({
  values,
  className,
  color = "var(--primary)",
  smoothing = 2,
}: {
  values: readonly number[];
  className?: string;
  color?: string;
  smoothing?: number;
}) {
  const gradient = useId();
  const points = trendPoints(values, smoothing);
  if (points.length < 2) return <div className={className} />;
  const line = trendPath(points);
  const area = `${line} L200,40 L0,40 Z`;
  return (
    <svg viewBox="0 0 200 40" preserveAspectRatio="none" className={className} aria-hidden="true">
      <defs>
        <linearGradient id={gradient} x1="0" x2="0" y1="0" y2="1">
          <stop offset="0%" stopColor={color} stopOpacity={0.28} />
          <stop offset="100%" stopColor={color} stopOpacity={0} />
        </linearGradient>
      </defs>
      <path d={area} fill={`url(#${gradient})`} />
      <path
        d={line}
        fill="none"
        stroke={color}
        strokeWidth={1.6}
        vectorEffect="non-scaling-stroke"
        pathLength={1}
        className="draw-in"
      />
    </svg>
  );
}

export function RadarChart({
  axes,
  size = 220,
  color = "var(--primary)",
}: {
  axes: readonly RadarAxis[];
  size?: number;
  color?: string;
}) {
  const g = radarGeometry(axes, size);
  const polygon = g.scores.map((p) => `${p.x.toFixed(1)},${p.y.toFixed(1)}`).join(" ");
  return (
    <svg viewBox={`0 0 ${size} ${size}`} width={size} height={size} aria-hidden="true">
      {[25, 75, 100].map((ring) => (
        <circle key={ring} cx={g.c} cy={g.c} r={(g.R * ring) / 100} fill="none" stroke="var(--border)" strokeWidth={1} />
      ))}
      <circle cx={g.c} cy={g.c} r={g.R / 2} fill="none" stroke="var(--ice)" strokeWidth={1.2} strokeDasharray="3 3" />
      {g.spokes.map((p, i) => (
        <line key={i} x1={g.c} y1={g.c} x2={p.x} y2={p.y} stroke="var(--border)" strokeWidth={1} />
      ))}
      <polygon
        points={polygon}
        fill={`color-mix(in oklab, ${color} 22%, transparent)`}
        stroke={color}
        strokeWidth={2}
        strokeLinejoin="round"
      />
      {g.scores.map((p, i) => (
        <circle key={i} cx={p.x} cy={p.y} r={3.5} fill={color} />
      ))}
      {axes.map((a, i) => (
        <text key={i} x={g.labels[i].x} y={g.labels[i].y} textAnchor="middle" className="fill-muted-foreground text-[10px]">
          <tspan x={g.labels[i].x}>{a.label}</tspan>
          <tspan x={g.labels[i].x} dy={11} className="num fill-foreground">
            {Math.round(a.score)}
          </tspan>
        </text>
      ))}
    </svg>
  );
}
