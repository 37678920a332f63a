import { cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  EmptyHint,
  MetricTile,
  PageHeader,
  Pill,
  SectionCard,
  Toolbar,
  deltaText,
  deltaTone,
} from './layout';
import type { IconName } from './icons';
import type { Tone } from './tone';

afterEach(cleanup);

const first = (container: HTMLElement) => container.firstElementChild as HTMLElement;

describe('PageHeader', () => {
  it('draws eyebrow, title with icon, subtitle and actions', () => {
    const header = first(
      render(
        <PageHeader
          eyebrow="Workspace"
          title="Settings"
          subtitle="How it looks"
          icon="settings"
          actions={<button type="button">Save</button>}
        />,
      ).container,
    );
    expect(header.tagName).toBe('HEADER');
    expect(header.className).toBe('ds-ph');
    const text = header.querySelector(':scope > .ds-ph-t')!;
    expect([...text.children].map((el) => `${el.tagName}.${el.className}`)).toEqual([
      'P.ds-eyebrow',
      'H1.ds-h1',
      'P.ds-sub',
    ]);
    expect(text.querySelector('h1 > .ds-ph-ic > svg')).not.toBeNull();
    expect(text.querySelector('h1')!.textContent).toBe('Settings');
    expect(header.querySelector(':scope > .actions')).not.toBeNull();
  });

  it('leaves out what is not given', () => {
    const header = first(render(<PageHeader title="Plain" />).container);
    expect(header.querySelector('.ds-eyebrow, .ds-sub, .ds-ph-ic, .actions')).toBeNull();
  });
});

describe('SectionCard', () => {
  it('is labelled by its heading', () => {
    const { getByRole } = render(
      <SectionCard
        title="Releases"
        icon="rocket"
        sub="Both stores"
        actions={<button type="button">A</button>}
        id="s1"
      >
        Body
      </SectionCard>,
    );
    const section = getByRole('region', { name: 'Releases' });
    expect(section.className).toBe('ds-sec');
    expect(section.id).toBe('s1');
    expect(section.querySelector('.ds-sec-h h2 > .ds-sec-ic > svg')).not.toBeNull();
    expect(section.querySelector('.ds-sec-h p.ds-sec-sub')!.textContent).toBe('Both stores');
    expect(section.querySelector('.ds-sec-h > .actions')).not.toBeNull();
    expect(section.querySelector(':scope > .ds-sec-b')!.textContent).toBe('Body');
  });

  it('plain, untitled and unpadded holds the children directly', () => {
    const section = first(
      render(
        <SectionCard plain pad={false} className="x">
          <i>Body</i>
        </SectionCard>,
      ).container,
    );
    expect(section.className).toBe('ds-sec plain x');
    expect(section.hasAttribute('aria-labelledby')).toBe(false);
    expect(section.innerHTML).toBe('<i>Body</i>');
  });
});

describe('MetricTile', () => {
  it.each<[number | undefined, boolean | undefined, 'up' | 'down' | null, string]>([
    [-3, true, 'up', '-3'],
    [5, undefined, 'up', '+5'],
    [5, true, 'down', '+5'],
    [-2, false, 'down', '-2'],
    [0, undefined, null, '0'],
    [0, true, null, '0'],
    [0.5, undefined, 'up', '+0.5'],
  ])('a delta of %j (invert %j) is %j and reads %j', (delta, invert, tone, text) => {
    expect(deltaTone(delta, invert)).toBe(tone);
    expect(deltaText(delta!)).toBe(text);
    const tile = first(render(<MetricTile label="L" value={1} delta={delta} invert={invert} />).container);
    const span = tile.querySelector('.ds-stat-s > .ds-delta')!;
    expect(span.className).toBe(tone ? `ds-delta ${tone}` : 'ds-delta');
    expect(span.textContent).toBe(text);
  });

  it('shows label, value and sub line, and no delta span without a delta', () => {
    const { container } = render(
      <MetricTile label="Crash rate" value="0.4%" sub="28 days" icon="activity" tone="bad" />,
    );
    const tile = first(container);
    expect(tile.tagName).toBe('DIV');
    expect(tile.className).toBe('ds-stat tone-bad');
    expect(tile.querySelector('.ds-stat-l')!.textContent).toBe('Crash rate');
    expect(tile.querySelector('.ds-stat-l svg')).not.toBeNull();
    expect(tile.querySelector('.ds-stat-v')!.className).toBe('ds-stat-v num');
    expect(tile.querySelector('.ds-stat-v')!.textContent).toBe('0.4%');
    expect(tile.querySelector('.ds-stat-s')!.textContent).toBe('28 days');
    expect(tile.querySelector('.ds-delta')).toBeNull();
  });

  it.each([
    [undefined, undefined],
    [null, ''],
    [Number.NaN, undefined],
  ])('has no sub line for delta %j and sub %j; a missing value is a dash', (delta, sub) => {
    const tile = first(render(<MetricTile label="L" value={null} delta={delta} sub={sub} />).container);
    expect(tile.querySelector('.ds-stat-s')).toBeNull();
    expect(tile.querySelector('.ds-stat-v')!.textContent).toBe('–');
  });

  it('is a button when it can be clicked', () => {
    const onClick = vi.fn();
    const { getByRole } = render(
      <MetricTile label="Open" value={3} onClick={onClick} delta={2} sub="more" />,
    );
    const button = getByRole('button');
    expect(button.className).toBe('ds-stat clickable');
    expect(button.getAttribute('type')).toBe('button');
    expect(button.querySelector('.ds-stat-s')!.textContent).toBe('+2 more');
    fireEvent.click(button);
    expect(onClick).toHaveBeenCalledTimes(1);
  });
});

describe('Pill', () => {
  it.each<[Tone | undefined, boolean | undefined, string]>([
    [undefined, undefined, 'ds-pill neutral'],
    ['ok', undefined, 'ds-pill ok'],
    ['accent', true, 'ds-pill accent solid'],
    ['rainbow' as Tone, undefined, 'ds-pill neutral'],
  ])('of tone %j (solid %j) has the classes %j and a dot', (tone, solid, classes) => {
    const pill = first(render(<Pill tone={tone} solid={solid} title="Tip">Text</Pill>).container);
    expect(pill.className).toBe(classes);
    expect(pill.title).toBe('Tip');
    expect(pill.firstElementChild!.tagName).toBe('I');
    expect(pill.textContent).toBe('Text');
  });

  it('shows its icon instead of the dot', () => {
    const pill = first(render(<Pill icon="check">Ok</Pill>).container);
    expect(pill.firstElementChild!.tagName.toLowerCase()).toBe('svg');
    expect(pill.querySelector('i')).toBeNull();
  });
});

describe('EmptyHint', () => {
  it('is a status with the sparkle icon by default', () => {
    const { getByRole } = render(<EmptyHint>Nothing here</EmptyHint>);
    const hint = getByRole('status');
    expect(hint.className).toBe('ds-empty');
    expect(hint.querySelector(':scope > .ds-empty-ic > svg')).not.toBeNull();
    expect(hint.querySelector(':scope > p')!.textContent).toBe('Nothing here');
    const sparkle = hint.querySelector('svg')!.innerHTML;
    cleanup();
    const unknown = render(<EmptyHint icon={'nope' as IconName} />).container.querySelector('svg')!.innerHTML;
    expect(unknown).toBe(sparkle);
  });

  it('takes a tone, its own icon and an action', () => {
    const { getByRole } = render(
      <EmptyHint icon="check" tone="ok" action={<button type="button">Again</button>}>
        All good
      </EmptyHint>,
    );
    const hint = getByRole('status');
    expect(hint.className).toBe('ds-empty tone-ok');
    expect(hint.lastElementChild!.textContent).toBe('Again');
  });
});

describe('Toolbar', () => {
  it('is a labelled toolbar', () => {
    const { getByRole } = render(
      <Toolbar label="Filters">
        <button type="button">A</button>
      </Toolbar>,
    );
    const bar = getByRole('toolbar', { name: 'Filters' });
    expect(bar.className).toBe('ds-toolbar');
    expect(bar.children).toHaveLength(1);
  });
});
