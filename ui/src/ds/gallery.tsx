// Every design component in its usual and its odd states, on one page, for the end-to-end
// screenshots. Only test builds contain it (see main.tsx).
import { useState, type ReactNode } from 'react';
import logoMark from '../assets/logo-mark.png';
import {
  AppIcon,
  ChartTip,
  Chip,
  ContentCard,
  EmptyHint,
  EmptyState,
  ErrorFoot,
  ErrorNotice,
  Icon,
  Illustration,
  KpiTile,
  Keys,
  LogoMark,
  MetricTile,
  Notice,
  PageHeader,
  PhaseChip,
  Pill,
  ProgressBar,
  ReadStateLine,
  RoundBar,
  SectionCard,
  SegmentedControl,
  Skeleton,
  Sparkline,
  Stars,
  StoreBadge,
  StoreMark,
  StoreOnlyTag,
  StudioMark,
  Tabs,
  Toolbar,
  commandKeyText,
  iconNames,
  illustrationKinds,
  studioColors,
  tones,
  type ReleaseRecord,
  type TabItem,
  type Tone,
} from './index';

// Deliberately wrong values, typed loosely so that the gallery can show what a slip looks like.
const odd = <T,>(value: unknown) => value as T;

const now = Date.now();
const day = 86_400_000;
const dates = Array.from({ length: 14 }, (_, i) => new Date(now - (13 - i) * day).toISOString());
const crash = [
  0.004, 0.005, 0.0048, 0.006, 0.0072, 0.0069, 0.008, 0.0091, 0.0085, 0.0102, 0.011, 0.0098, 0.0105, 0.012,
];

const releases: [string, ReleaseRecord | null][] = [
  ['none', null],
  ['ios rollout 5%', { store: 'ios', phase: 'rollout', fraction: 0.05 }],
  ['android rollout 100%', { store: 'android', phase: 'rollout', fraction: 1 }],
  ['android halted', { store: 'android', phase: 'halted', fraction: 0.2 }],
  ['ios live', { store: 'ios', phase: 'live', state: 'READY_FOR_SALE' }],
  ['android live, stale page', { store: 'android', phase: 'live', pageStaleAt: now - 3 * 3_600_000 }],
  ['android released', { store: 'android', phase: 'released' }],
  ['android review, live 1.2.0', { store: 'android', phase: 'review', liveVersion: '1.2.0' }],
  ['android review, managed', { store: 'android', phase: 'sent', managed: true }],
  ['ios testing on a track', { store: 'ios', phase: 'testing', track: 'Internal' }],
  ['ios rejected', { store: 'ios', phase: 'rejected' }],
  ['unknown phase', { store: 'ios', phase: 'beta-ish' }],
  ['negative fraction', { store: 'android', phase: 'rollout', fraction: -0.3 }],
];

const tabItems: TabItem[] = [
  { id: 'releases', label: 'Releases', icon: 'rocket', hint: '1' },
  { id: 'testflight', label: 'TestFlight', icon: 'plane', count: 2 },
  { id: 'listings', label: 'Listings', icon: 'text', dot: true, dotTitle: 'Unsaved changes' },
  { id: 'art', label: 'Store art', icon: 'image' },
  { id: 'appinfo', label: 'App info', icon: 'info' },
  { id: 'catalog', label: 'Catalog', icon: 'package', count: 3 },
  { id: 'prices', label: 'Prices', icon: 'coins' },
  { id: 'reviews', label: 'Reviews', icon: 'message', count: 12 },
  { id: 'health', label: 'Health', icon: 'activity' },
  { id: 'growth', label: 'Growth', icon: 'chart' },
  { id: 'checks', label: 'Checks', icon: 'shield', count: 1 },
  { id: 'tools', label: 'More tools', icon: 'cube' },
];

function Section({ name, title, children }: { name: string; title: string; children: ReactNode }) {
  return (
    <SectionCard title={title} id={`gallery-${name}`}>
      <div className="stack" data-gallery={name}>
        {children}
      </div>
    </SectionCard>
  );
}

function TabsDemo({ narrow }: { narrow?: boolean }) {
  const [tab, setTab] = useState(narrow ? 'reviews' : 'releases');
  const strip = <Tabs items={tabItems} value={tab} onChange={setTab} label="App tabs" />;
  // A third of the page is too narrow for every tab: the rest fold into "More".
  return narrow ? (
    <div className="g3">
      <div>{strip}</div>
    </div>
  ) : (
    strip
  );
}

function SegmentDemo() {
  const [value, setValue] = useState('cards');
  return (
    <SegmentedControl
      label="Layout"
      value={value}
      onChange={setValue}
      options={[
        { value: 'cards', label: 'Cards', icon: 'grid' },
        { value: 'table', label: 'Table', icon: 'layers' },
        { value: 'none', label: 'Without icon' },
      ]}
    />
  );
}

export function Gallery() {
  const refresh = () => undefined;
  return (
    <main className="content" id="content" tabIndex={-1}>
      <div className="page">
        <PageHeader
          eyebrow="Design system"
          title="Component gallery"
          subtitle="Every component in its usual and its odd states."
          icon="sparkle"
          actions={
            <button type="button" className="btn btn-primary">
              <Icon name="plus" />
              Primary
            </button>
          }
        />

        <Section name="icons" title="Icons">
          <div className="lg-grid">
            {iconNames.map((name) => (
              <span key={name} className="row">
                <Icon name={name} />
                <span className="micro muted">{name}</span>
              </span>
            ))}
          </div>
          <div className="row">
            <Icon name="star" weight="regular" />
            <Icon name="star" weight="bold" />
            <Icon name="star" weight="fill" />
            <Icon name="star" title="Star with a title" />
            <Icon name={odd('no-such-icon')} />
            <span className="micro muted">(an unknown name draws nothing)</span>
          </div>
        </Section>

        <Section name="marks" title="Marks and app icons">
          <div className="row">
            <LogoMark />
            <StoreMark store="ios" />
            <StoreMark store="android" />
            <StoreMark store={odd('windows')} />
            <AppIcon name="Tidewarden" />
            <AppIcon name="my_cool-game" />
            <AppIcon name="Pixel Quest" src={logoMark} />
            <AppIcon name="" />
            <AppIcon name="😀 Emoji Rush" />
            <AppIcon name={odd(null)} />
          </div>
          <div className="row">
            <StudioMark studio={null} size="sm" />
            <StudioMark studio={null} />
            <StudioMark studio={null} size="lg" />
            {studioColors.map((color) => (
              <StudioMark key={color} studio={{ name: `${color} games`, color }} />
            ))}
            <StudioMark studio={{ name: 'Logo Studio', color: 'teal', logo: logoMark }} size="lg" />
            <StudioMark studio={{ name: 'Odd colour', color: 'chartreuse' }} size="lg" />
            <StudioMark studio={{ name: '' }} size={odd('xl')} />
          </div>
        </Section>

        <Section name="illustrations" title="Illustrations">
          <div className="row">
            {Object.keys(illustrationKinds).map((kind) => (
              <Illustration key={kind} name={odd(kind)} />
            ))}
            <Illustration name={odd('not-a-kind')} />
          </div>
          <EmptyState
            illo="apps"
            title="No apps yet"
            actions={<button className="btn">Add app folder</button>}
          >
            Add an app folder to see its releases on both stores.
          </EmptyState>
          <EmptyState illo={odd('nothing-like-this')} title="Compact, unknown illustration" compact />
        </Section>

        <Section name="chips" title="Chips, phases and badges">
          <div className="row">
            {tones.map((tone) => (
              <Chip key={tone} tone={tone}>
                {tone}
              </Chip>
            ))}
            <Chip tone="outline">outline</Chip>
            <Chip tone="ok" icon="check">
              with icon
            </Chip>
            <Chip tone="warn" dot={false}>
              no dot
            </Chip>
            <Chip tone={odd('purple')}>unknown tone</Chip>
            <StoreOnlyTag />
          </div>
          <div className="row">
            {releases.map(([name, release]) => (
              <span key={name} className="stack gap-2">
                <span className="micro muted">{name}</span>
                <PhaseChip r={release} />
              </span>
            ))}
          </div>
          <div className="row">
            <StoreBadge store="ios" id="1234567890" />
            <StoreBadge store="android" id="com.example.pixelquest" />
            <StoreBadge store="android" off />
            <StoreBadge store="ios" id="6451234567">
              <Chip tone="ok">Live</Chip>
            </StoreBadge>
            <StoreBadge store={odd(undefined)} />
          </div>
        </Section>

        <Section name="figures" title="Tiles, bars and stars">
          <div className="kpis">
            <KpiTile label="Apps" value={12} sub="3 store only" icon="portfolio" />
            <KpiTile label="Live" value={9} tone="ok" icon="rocket" />
            <KpiTile label="Blockers" value={2} tone="bad" icon="alertCircle" sub="Fix first" />
            <KpiTile label="Missing" value={null} icon="question" />
            <KpiTile label="Not a number" value={Number.NaN} tone={odd('weird')} />
          </div>
          <div className="stack">
            {[0, 0.05, 0.33, 0.5, 1, 1.7, -0.4, Number.NaN].map((value, i) => (
              <div key={i} className="row">
                <span className="mini mono">{String(value)}</span>
                <span className="grow">
                  <ProgressBar value={value} label={`Bar ${value}`} />
                </span>
                <span className="grow">
                  <RoundBar value={value} label={`Round bar ${value}`} />
                </span>
              </div>
            ))}
            <div className="row">
              {tones.map((tone) => (
                <span key={tone} className="grow">
                  <ProgressBar value={0.6} tone={tone} thin />
                </span>
              ))}
            </div>
            <div className="row">
              {tones.map((tone) => (
                <span key={tone} className="grow">
                  <RoundBar value={0.6} tone={tone} />
                </span>
              ))}
            </div>
          </div>
          <div className="row">
            <Stars n={0} />
            <Stars n={3.5} />
            <Stars n={5} />
            <Stars n={Number.NaN} />
            <Stars n={4} label="Four stars, own label" />
          </div>
        </Section>

        <Section name="charts" title="Sparklines">
          <div className="g2">
            <Sparkline values={crash} dates={dates} threshold={0.0109} tone="bad" label="Crash rate" />
            <Sparkline values={crash.map((v) => v / 2)} dates={dates} tone="ok" label="ANR rate" />
            <Sparkline values={crash} compact tone="warn" label="Compact" />
            <Sparkline values={[0, 0, 0, 0]} dates={dates.slice(0, 4)} label="All zero" />
            <Sparkline values={[0.01]} dates={dates.slice(0, 1)} label="One value" />
            <Sparkline values={[0.01, Number.NaN, 0.02, 0.015]} label="With a gap" />
            <Sparkline values={[]} label="No values" />
            <Sparkline values={odd(null)} tone={odd('sepia')} label="Not a list" />
          </div>
          <div className="g2">
            <div className="spark">
              <ChartTip left={40} top={10}>
                <div className="vx-row">
                  <i className="sw bad" />A tooltip placed at 40, 10<b className="num">1.09%</b>
                </div>
              </ChartTip>
            </div>
            <div className="spark">
              <ChartTip left={odd('x')} top={odd(undefined)}>
                Odd coordinates
              </ChartTip>
            </div>
          </div>
        </Section>

        <Section name="notices" title="Notices, skeletons, read state">
          {tones.map((tone) => (
            <Notice key={tone} tone={tone}>
              A {tone} notice.
            </Notice>
          ))}
          <Notice tone="info" icon="shield" action={<button className="btn btn-sm">Action</button>}>
            With its own icon and an action.
          </Notice>
          <ErrorNotice error="The App Store Connect key was revoked" />
          <ErrorNotice error="network timeout" keep tone="bad" />
          <ErrorNotice error={odd({ message: 'An error record' })} />
          <ContentCard title="A card with an error foot" foot={null}>
            <Skeleton />
            <ErrorFoot error="Could not read the store" />
          </ContentCard>
          <div className="g2">
            <Skeleton lines={5} block />
            <Skeleton lines={odd(-3)} block />
          </div>
          <div className="stack">
            <ReadStateLine r={{ data: {}, at: now - 5 * 60_000, refresh }} />
            <ReadStateLine r={{ data: {}, justNow: true, refresh }} />
            <ReadStateLine r={{ loading: true, refresh }} label="Read the reviews again" />
            <ReadStateLine r={{ loading: true, pausedUntil: now + 20 * 60_000, refresh }} />
            <ReadStateLine r={{ loading: true, error: 'quota exceeded', refresh }} />
            <ReadStateLine r={{ error: 'network timeout', data: {}, at: now - day, refresh }} />
            <ReadStateLine r={null} />
          </div>
        </Section>

        <Section name="controls" title="Controls and cards">
          <SegmentDemo />
          <div className="row">
            <Keys keys={[commandKeyText(), 'K']} />
            <Keys keys={['↑', '↓']} />
            <Keys keys={[]} />
          </div>
          <div className="g2">
            <ContentCard
              title="Content card"
              icon="folder"
              sub="With a sub line and actions"
              actions={<button className="btn btn-sm">Action</button>}
              foot="A foot line"
            >
              Body text.
            </ContentCard>
            <ContentCard pad={false}>A card without a title or padding.</ContentCard>
          </div>
        </Section>

        <Section name="layout" title="Page layout">
          <div className="ds-grid">
            <MetricTile label="Crash rate" value="0.42%" delta={-3} invert icon="activity" sub="28 days" />
            <MetricTile label="Installs" value="1,204" delta={5} icon="download" />
            <MetricTile label="Flat" value={7} delta={0} />
            <MetricTile label="Clickable" value={3} tone="bad" onClick={() => undefined} sub="Open" />
            <MetricTile label="Missing" value={undefined} delta={Number.NaN} tone="warn" />
            <MetricTile label="Good tone" value={42} tone="ok" />
          </div>
          <div className="row">
            {tones.map((tone) => (
              <Pill key={tone} tone={tone}>
                {tone}
              </Pill>
            ))}
            {tones.map((tone) => (
              <Pill key={`s-${tone}`} tone={tone} solid>
                solid {tone}
              </Pill>
            ))}
            <Pill tone="ok" icon="check" title="With a tooltip">
              icon
            </Pill>
            <Pill tone={odd('odd')}>unknown tone</Pill>
          </div>
          <div className="g3">
            <EmptyHint>Nothing to fix.</EmptyHint>
            <EmptyHint icon="check" tone="ok" action={<button className="btn btn-sm">Read again</button>}>
              All checks pass.
            </EmptyHint>
            <EmptyHint icon={odd('nope')} tone="bad">
              Unknown icon falls back to the sparkle.
            </EmptyHint>
          </div>
          <Toolbar label="Filters">
            <input className="search-input" placeholder="Search" aria-label="Search" />
            <button className="btn btn-sm">Sort</button>
          </Toolbar>
          <TabsDemo />
          <TabsDemo narrow />
          <Tabs items={[]} value="none" onChange={() => undefined} label="No tabs" />
          <SectionCard title="Plain section" plain sub="No frame">
            Plain content.
          </SectionCard>
          <SectionCard pad={false}>A section without a title or padding.</SectionCard>
        </Section>

        <Section name="tones" title="Tone table">
          <div className="row">
            {tones.map((tone: Tone) => (
              <span key={tone} className={`tone-bg-${tone}`}>
                <Icon name="info" />
              </span>
            ))}
          </div>
        </Section>
      </div>
    </main>
  );
}
