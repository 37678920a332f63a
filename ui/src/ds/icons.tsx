// The program's icon vocabulary: each name shows one icon of the Phosphor set.
import type { Icon as PhosphorIcon, IconWeight as PhosphorWeight } from '@phosphor-icons/react';
import {
  ArrowCounterClockwise,
  ArrowLeft,
  ArrowRight,
  ArrowSquareOut,
  ArrowsClockwise,
  Bell,
  Buildings,
  CaretDown,
  CaretRight,
  ChatText,
  Check,
  ClipboardText,
  Clock,
  Cloud,
  Coins,
  Command,
  Copy,
  Cube,
  Database,
  DeviceMobile,
  Dot,
  DotsThree,
  DownloadSimple,
  Export,
  Eye,
  EyeSlash,
  FileText,
  Flask,
  Folder,
  FolderPlus,
  Funnel,
  Gauge,
  GearSix,
  Globe,
  GridFour,
  Image,
  Info,
  Key,
  Keyboard,
  Link,
  LinkBreak,
  Lock,
  MagicWand,
  MagnifyingGlass,
  Moon,
  Package,
  PaperPlaneRight,
  PaperPlaneTilt,
  Pause,
  PencilSimple,
  Play,
  Plus,
  Pulse,
  PushPin,
  PushPinSlash,
  Question,
  RocketLaunch,
  ShieldCheck,
  SlidersHorizontal,
  Sparkle,
  SquaresFour,
  Stack,
  Star,
  Sun,
  Tag,
  TerminalWindow,
  Trash,
  TrendUp,
  UploadSimple,
  Users,
  Warning,
  WarningCircle,
  X,
} from '@phosphor-icons/react';

export const iconMap = {
  portfolio: SquaresFour,
  folder: Folder,
  folderPlus: FolderPlus,
  key: Key,
  package: Package,
  settings: GearSix,
  search: MagnifyingGlass,
  refresh: ArrowsClockwise,
  chevronRight: CaretRight,
  chevronDown: CaretDown,
  plus: Plus,
  x: X,
  check: Check,
  alert: Warning,
  alertCircle: WarningCircle,
  info: Info,
  external: ArrowSquareOut,
  download: DownloadSimple,
  trash: Trash,
  star: Star,
  message: ChatText,
  activity: Pulse,
  tag: Tag,
  text: FileText,
  plane: PaperPlaneTilt,
  rocket: RocketLaunch,
  shield: ShieldCheck,
  clock: Clock,
  command: Command,
  globe: Globe,
  moon: Moon,
  sun: Sun,
  terminal: TerminalWindow,
  copy: Copy,
  image: Image,
  users: Users,
  layers: Stack,
  sparkle: Sparkle,
  pause: Pause,
  cube: Cube,
  arrowRight: ArrowRight,
  arrowLeft: ArrowLeft,
  dot: Dot,
  phone: DeviceMobile,
  keyboard: Keyboard,
  database: Database,
  wand: MagicWand,
  building: Buildings,
  more: DotsThree,
  gauge: Gauge,
  eye: Eye,
  eyeOff: EyeSlash,
  link: Link,
  unlink: LinkBreak,
  bell: Bell,
  filter: Funnel,
  play: Play,
  send: PaperPlaneRight,
  edit: PencilSimple,
  upload: UploadSimple,
  sliders: SlidersHorizontal,
  rotate: ArrowCounterClockwise,
  cloud: Cloud,
  coins: Coins,
  chart: TrendUp,
  flask: Flask,
  grid: GridFour,
  clipboard: ClipboardText,
  share: Export,
  lock: Lock,
  question: Question,
  pin: PushPin,
  pinOff: PushPinSlash,
} satisfies Record<string, PhosphorIcon>;

export type IconName = keyof typeof iconMap;
/**
 * The weights the pages draw. The built pages keep only these drawings of each icon
 * (vite.config.ts, `drawnWeights`), so another weight would draw nothing.
 */
export type IconWeight = Extract<PhosphorWeight, 'regular' | 'bold' | 'fill'>;

export const iconNames = Object.keys(iconMap) as IconName[];

export function isIconName(name: unknown): name is IconName {
  return typeof name === 'string' && Object.hasOwn(iconMap, name);
}

const weights: readonly IconWeight[] = ['regular', 'bold', 'fill'];

export interface IconProps {
  name: IconName;
  className?: string;
  /** When given, the icon is announced as an image with this name; otherwise it is hidden. */
  title?: string;
  weight?: IconWeight;
}

export function Icon({ name, className, title, weight = 'regular' }: IconProps) {
  // Names come from the program's own tables; one that is not in the map draws nothing.
  if (!isIconName(name)) return null;
  const Glyph = iconMap[name];
  const shape = weights.includes(weight) ? weight : 'regular';
  if (title) {
    return <Glyph className={className} weight={shape} role="img" aria-label={title} alt={title} />;
  }
  return <Glyph className={className} weight={shape} aria-hidden="true" />;
}
