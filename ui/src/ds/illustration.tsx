// Empty-state illustrations: a tile with the kind's icon and, for some kinds, a small badge.
import type { Icon as PhosphorIcon } from '@phosphor-icons/react';
import {
  ChartLineUp,
  ChatCircleText,
  ChatText,
  Check,
  CloudArrowDown,
  Cube,
  DeviceMobile,
  FileText,
  Flask,
  Heartbeat,
  Image as ImageSquare,
  Key,
  MagnifyingGlass,
  Package,
  PaperPlaneTilt,
  Plus,
  Pulse,
  Question,
  RocketLaunch,
  ShieldCheck,
  Star,
  Wrench,
} from '@phosphor-icons/react';

export const illustrationKinds = {
  apps: [DeviceMobile, Plus],
  cloud: [CloudArrowDown, null],
  reviews: [ChatText, Star],
  shield: [ShieldCheck, null],
  key: [Key, null],
  plane: [PaperPlaneTilt, null],
  pulse: [Pulse, null],
  catalog: [Package, Check],
  text: [FileText, Check],
  tools: [Cube, Wrench],
  activity: [Heartbeat, null],
  chart: [ChartLineUp, null],
  flask: [Flask, null],
  message: [ChatCircleText, null],
  rocket: [RocketLaunch, null],
  image: [ImageSquare, null],
  search: [MagnifyingGlass, null],
  unknown: [Question, null],
} satisfies Record<string, readonly [PhosphorIcon, PhosphorIcon | null]>;

export type IllustrationKind = keyof typeof illustrationKinds;

/** The kinds a screen may name; `unknown` is only the fallback of a name read from outside. */
export type IllustrationName = Exclude<IllustrationKind, 'unknown'>;

export function Illustration({ name }: { name?: IllustrationName | null }) {
  const known = typeof name === 'string' && Object.hasOwn(illustrationKinds, name);
  const kind = known ? (name as IllustrationKind) : 'unknown';
  const [Main, Badge] = illustrationKinds[kind];
  return (
    <div className="illo" data-illo={kind} aria-hidden="true">
      <span className="illo-tile">
        <Main weight="regular" />
      </span>
      {Badge && (
        <span className="illo-badge">
          <Badge weight="bold" />
        </span>
      )}
    </div>
  );
}
