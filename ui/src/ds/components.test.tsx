import { cleanup, fireEvent, render, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { setLanguage, translate } from '../lib/i18n';
import { Chip, PhaseChip, StoreBadge, StoreOnlyTag } from './chips';
import { ContentCard, Keys, ReadStateLine, SegmentedControl, type ReadState } from './controls';
import { setErrorHintLookup } from './error-hint';
import { AppIcon, LogoMark, StoreMark, StudioMark } from './marks';
import { EmptyState, ErrorFoot, ErrorNotice, Notice, Skeleton } from './notices';
import type { IllustrationName } from './illustration';
import type { Store } from './names';
import type { ChipTone, Tone } from './tone';

afterEach(() => {
  cleanup();
  setLanguage('en');
  setErrorHintLookup(() => null);
  vi.useRealTimers();
});

const first = (container: HTMLElement) => container.firstElementChild as HTMLElement;

describe('Chip', () => {
  it.each<[ChipTone | undefined, string, boolean]>([
    [undefined, 'chip neutral', true],
    ['ok', 'chip ok', true],
    ['accent', 'chip accent', true],
    ['outline', 'chip outline', false],
    ['tangerine' as ChipTone, 'chip neutral', true],
  ])('of tone %j has the classes %j (dot: %s)', (tone, classes, dot) => {
    const chip = first(render(<Chip tone={tone}>Label</Chip>).container);
    expect(chip.className).toBe(classes);
    expect(chip.querySelector(':scope > i') !== null).toBe(dot);
    expect(chip.textContent).toBe('Label');
  });

  it('shows the icon instead of the dot, or neither', () => {
    const withIcon = first(render(<Chip tone="ok" icon="check" title="Tip" />).container);
    expect(withIcon.querySelector('svg')).not.toBeNull();
    expect(withIcon.querySelector('i')).toBeNull();
    expect(withIcon.title).toBe('Tip');
    const bare = first(render(<Chip tone="warn" dot={false} />).container);
    expect(bare.children).toHaveLength(0);
  });
});

describe('PhaseChip', () => {
  it('shows the phase text and tone with the store state as tooltip', () => {
    const release = { phase: 'rejected', store: 'ios', state: 'REJECTED' };
    const chip = first(render(<PhaseChip r={release} />).container);
    expect(chip.className).toBe('chip bad');
    expect(chip.textContent).toBe('Rejected');
    expect(chip.title).toBe('REJECTED');
  });

  it('shows "not on this store" without a release', () => {
    const chip = first(render(<PhaseChip r={null} />).container);
    expect(chip.className).toBe('chip neutral');
    expect(chip.textContent).toBe('Not on this store');
    expect(chip.hasAttribute('title')).toBe(false);
  });
});

describe('StoreBadge', () => {
  it('shows the store mark, name and id', () => {
    const badge = first(render(<StoreBadge store="ios" id="123456" />).container);
    expect(badge.className).toBe('store-badge');
    expect(badge.title).toBe('123456');
    expect(badge.querySelector('.store-mark')!.className).toBe('store-mark sm-appstore glyph-ios');
    expect(badge.textContent).toBe('App Store123456');
    expect(badge.querySelector('.tw-sep + .mono-id')!.textContent).toBe('123456');
  });

  it('says when the store is not set up', () => {
    const badge = first(render(<StoreBadge store="android" off />).container);
    expect(badge.className).toBe('store-badge off');
    expect(badge.title).toBe('not set up');
    expect(badge.querySelector('.store-mark')!.className).toBe('store-mark sm-googleplay glyph-play');
    expect(badge.querySelector('.muted')!.textContent).toBe('· not set up');
    expect(badge.querySelector('.mono-id')).toBeNull();
  });

  it('adds its children after a separator', () => {
    const badge = first(
      render(
        <StoreBadge store="android" id="com.example">
          <b>Live</b>
        </StoreBadge>,
      ).container,
    );
    expect(badge.querySelectorAll('.tw-sep')).toHaveLength(2);
    expect(badge.lastElementChild!.outerHTML).toBe('<b>Live</b>');
  });

  it('reads an unknown store as Google Play', () => {
    const badge = first(render(<StoreBadge store={undefined as unknown as Store} />).container);
    expect(badge.textContent).toBe('Google Play');
    expect(badge.hasAttribute('title')).toBe(false);
  });
});

describe('StoreOnlyTag', () => {
  it('is an outlined chip with the cloud icon and its hint', () => {
    const tag = first(render(<StoreOnlyTag />).container);
    expect(tag.className).toBe('chip outline so-tag');
    expect(tag.textContent).toBe('Store only');
    expect(tag.title).toMatch(/^On a store account, no local project/);
    expect(tag.querySelector('svg')).not.toBeNull();
  });
});

describe('marks', () => {
  it('draws the logo mark as a 24 pixel image hidden from assistive technology', () => {
    const img = first(render(<LogoMark className="brand-mark" />).container) as HTMLImageElement;
    expect(img.tagName).toBe('IMG');
    expect(img.className).toBe('brand-mark');
    expect(img.getAttribute('width')).toBe('24');
    expect(img.getAttribute('height')).toBe('24');
    expect(img.alt).toBe('');
    expect(img.getAttribute('aria-hidden')).toBe('true');
    expect(img.getAttribute('draggable')).toBe('false');
  });

  it.each([
    ['ios', 'store-mark sm-appstore x'],
    ['android', 'store-mark sm-googleplay x'],
    ['web', 'store-mark sm-googleplay x'],
  ])('draws the %s store mark', (store, classes) => {
    const mark = first(render(<StoreMark store={store as Store} className="x" />).container);
    expect(mark.className).toBe(classes);
    expect(mark.getAttribute('aria-hidden')).toBe('true');
  });

  it('shows an app picture when there is one', () => {
    const src = 'data:image/png;base64,AA==';
    const icon = first(render(<AppIcon name="Pixel" src={src} className="big" />).container);
    expect(icon.className).toBe('app-icon big');
    const img = icon.querySelector('img')!;
    expect(img.getAttribute('src')).toBe('data:image/png;base64,AA==');
    expect(img.alt).toBe('');
    expect(img.getAttribute('draggable')).toBe('false');
  });

  it.each([
    ['my_cool-game', 'MC'],
    ['ab', 'AB'],
    ['', '?'],
    [null, '?'],
    ['😀 Rush', '😀R'],
  ])('shows the initials of %j on its hue', (name, letters) => {
    const icon = first(render(<AppIcon name={name} />).container);
    expect(icon.className).toBe('app-icon mono');
    expect(icon.getAttribute('aria-hidden')).toBe('true');
    expect(icon.textContent).toBe(letters);
    const hue = Number(icon.getAttribute('data-hue'));
    expect(Number.isInteger(hue) && hue >= 0 && hue < 360).toBe(true);
    expect(icon.hasAttribute('style')).toBe(false);
  });

  it('tints by the name hue', () => {
    expect(first(render(<AppIcon name="ab" />).container).getAttribute('data-hue')).toBe('225');
  });

  it.each([
    [null, undefined, 'studio-mark none md', ''],
    [null, 'sm', 'studio-mark none sm', ''],
    [{ name: 'Tide Games', color: 'rose' }, 'lg', 'studio-mark studio-rose lg', 'TG'],
    [{ name: 'Tide Games', color: 'chartreuse' }, 'md', 'studio-mark md', 'TG'],
    [{ name: '', color: 'teal' }, 'xl', 'studio-mark studio-teal md', '?'],
  ])('draws the studio %j at size %j', (studio, size, classes, text) => {
    const mark = first(render(<StudioMark studio={studio} size={size as 'sm'} />).container);
    expect(mark.className).toBe(classes);
    expect(mark.textContent).toBe(text);
    expect(mark.getAttribute('aria-hidden')).toBe('true');
  });

  it("draws a studio's logo", () => {
    const studio = { name: 'L', color: 'sky', logo: 'data:x' };
    const mark = first(render(<StudioMark studio={studio} size="sm" />).container);
    expect(mark.className).toBe('studio-mark sm');
    expect(mark.querySelector('img')!.getAttribute('src')).toBe('data:x');
  });
});

describe('Notice', () => {
  it.each<[Tone | undefined, string, string, string]>([
    ['bad', 'notice bad', 'alert', 'WarningCircle'],
    ['warn', 'notice warn', 'status', 'Warning'],
    ['ok', 'notice ok', 'status', 'Check'],
    ['info', 'notice info', 'status', 'Info'],
    ['accent', 'notice accent', 'status', 'Info'],
    ['weird' as Tone, 'notice neutral', 'status', 'Info'],
  ])('of tone %j has the classes %j and role %j', (tone, classes, role) => {
    const { getByRole } = render(<Notice tone={tone}>Text</Notice>);
    const notice = getByRole(role);
    expect(notice.className).toBe(classes);
    expect(notice.querySelector(':scope > svg')).not.toBeNull();
    expect(notice.querySelector('.grow')!.textContent).toBe('Text');
  });

  it('puts the action last and takes its own icon', () => {
    const { getByRole } = render(
      <Notice tone="info" icon="shield" action={<button type="button">Go</button>}>
        Text
      </Notice>,
    );
    const notice = getByRole('status');
    expect(notice.lastElementChild!.textContent).toBe('Go');
    const plain = render(<Notice tone="info">T</Notice>).container.querySelector('svg')!.innerHTML;
    expect(notice.querySelector('svg')!.innerHTML).not.toBe(plain);
  });
});

describe('ErrorNotice and ErrorFoot', () => {
  it('shows the error as a warning', () => {
    const { getByRole } = render(<ErrorNotice error="network timeout" />);
    const notice = getByRole('status');
    expect(notice.className).toBe('notice warn');
    expect(notice.querySelector('.stack.gap-4')!.textContent).toBe('network timeout');
    expect(notice.querySelector('.fix-hint')).toBeNull();
  });

  it('says the previous data is kept, and adds the fix hint', () => {
    setErrorHintLookup((error) => (error.includes('timeout') ? 'hint.network' : null));
    const { getByRole } = render(<ErrorNotice error="network timeout" keep tone="bad" />);
    const notice = getByRole('alert');
    expect(notice.textContent).toContain(
      'The last read failed, so this shows the previous one: network timeout',
    );
    const hint = notice.querySelector('.fix-hint')!;
    expect(hint.querySelector('svg')).not.toBeNull();
    expect(hint.textContent).toBe(translate('hint.network'));
  });

  it('reads the message of an error record and survives a hint lookup that throws', () => {
    setErrorHintLookup(() => {
      throw new Error('broken table');
    });
    const { getByRole } = render(<ErrorNotice error={{ message: 'quota exceeded' }} />);
    expect(getByRole('status').textContent).toBe('quota exceeded');
  });

  it('draws the foot of a card', () => {
    setErrorHintLookup(() => 'hint.keys');
    const foot = first(render(<ErrorFoot error="no key" />).container);
    expect(foot.className).toBe('card-foot err-foot');
    expect(foot.querySelector(':scope > svg')).not.toBeNull();
    const text = foot.querySelector('span.grow')!;
    expect(text.firstChild!.textContent).toBe('no key');
    expect(text.querySelector('.fix-hint')).not.toBeNull();
  });
});

describe('Skeleton', () => {
  it('draws three lines by default, busy and labelled', () => {
    const skeleton = first(render(<Skeleton />).container);
    expect(skeleton.className).toBe('stack');
    expect(skeleton.getAttribute('aria-busy')).toBe('true');
    expect(skeleton.getAttribute('aria-label')).toBe('Loading');
    expect([...skeleton.children].map((line) => line.className)).toEqual([
      'sk sk-line',
      'sk sk-line',
      'sk sk-line',
    ]);
  });

  it('puts the block first and repeats the line widths', () => {
    const skeleton = first(render(<Skeleton lines={7} block />).container);
    expect(skeleton.firstElementChild!.className).toBe('sk sk-block');
    expect([...skeleton.querySelectorAll('.sk-line')].map((line) => line.getAttribute('data-w'))).toEqual([
      '92',
      '76',
      '84',
      '58',
      '70',
      '92',
      '76',
    ]);
  });

  it.each([-2, Number.NaN, 0])('draws no lines for %j', (lines) => {
    expect(first(render(<Skeleton lines={lines} />).container).children).toHaveLength(0);
  });
});

describe('EmptyState', () => {
  it('shows the illustration, title, text and actions', () => {
    const empty = first(
      render(
        <EmptyState illo="reviews" title="No reviews" actions={<button type="button">Read</button>}>
          Nothing yet.
        </EmptyState>,
      ).container,
    );
    expect(empty.className).toBe('empty');
    expect(empty.querySelector('.illo')!.getAttribute('data-illo')).toBe('reviews');
    expect(empty.querySelector('h3')!.textContent).toBe('No reviews');
    expect(empty.querySelector('p')!.textContent).toBe('Nothing yet.');
    expect(empty.querySelector('.actions button')).not.toBeNull();
  });

  it('leaves out what is not given', () => {
    const empty = first(render(<EmptyState illo={"odd" as IllustrationName} title="T" compact />).container);
    expect(empty.className).toBe('empty compact');
    expect(empty.querySelector('.illo')!.getAttribute('data-illo')).toBe('unknown');
    expect(empty.querySelector('p')).toBeNull();
    expect(empty.querySelector('.actions')).toBeNull();
  });
});

describe('SegmentedControl', () => {
  it('presses the chosen option and reports clicks', () => {
    const onChange = vi.fn();
    const { getByRole } = render(
      <SegmentedControl
        label="Layout"
        value="table"
        onChange={onChange}
        options={[
          { value: 'cards', label: 'Cards', icon: 'grid' },
          { value: 'table', label: 'Table' },
        ]}
      />,
    );
    const group = getByRole('group', { name: 'Layout' });
    expect(group.className).toBe('seg');
    const [cards, table] = within(group).getAllByRole('button');
    expect(cards.getAttribute('aria-pressed')).toBe('false');
    expect(table.getAttribute('aria-pressed')).toBe('true');
    expect(cards.querySelector('svg')).not.toBeNull();
    expect(table.querySelector('svg')).toBeNull();
    fireEvent.click(cards);
    expect(onChange).toHaveBeenCalledWith('cards');
  });

  it('draws an empty group without options', () => {
    const { getByRole } = render(
      <SegmentedControl label="None" value="x" onChange={() => {}} options={[]} />,
    );
    expect(getByRole('group').children).toHaveLength(0);
  });
});

describe('ContentCard', () => {
  it('has a head, a padded body and a foot', () => {
    const card = first(
      render(
        <ContentCard
          title="Title"
          icon="folder"
          sub="Sub"
          actions={<button type="button">A</button>}
          foot="Foot"
          id="c1"
          className="extra"
        >
          Body
        </ContentCard>,
      ).container,
    );
    expect(card.tagName).toBe('SECTION');
    expect(card.className).toBe('card extra');
    expect(card.id).toBe('c1');
    const head = card.querySelector(':scope > .card-head')!;
    expect(head.querySelector('.stack.gap-2 > h2')!.textContent).toBe('Title');
    expect(head.querySelector('h2 svg')).not.toBeNull();
    expect(head.querySelector('.stack > .sub')!.textContent).toBe('Sub');
    expect(head.querySelector(':scope > .actions')).not.toBeNull();
    expect(card.querySelector(':scope > .card-body')!.textContent).toBe('Body');
    expect(card.querySelector(':scope > .card-foot')!.textContent).toBe('Foot');
  });

  it('without a title and padding holds the children directly', () => {
    const card = first(
      render(
        <ContentCard pad={false}>
          <p>Body</p>
        </ContentCard>,
      ).container,
    );
    expect(card.className).toBe('card');
    expect(card.innerHTML).toBe('<p>Body</p>');
  });
});

describe('Keys', () => {
  it('draws one key cap per key', () => {
    const { container } = render(<Keys keys={['Ctrl', 'K']} />);
    expect(container.innerHTML).toBe('<span class="kbd">Ctrl</span><span class="kbd">K</span>');
  });
});

describe('ReadStateLine', () => {
  const line = (r: ReadState | null, label?: string) => {
    const { container } = render(<ReadStateLine r={r} label={label} />);
    const root = first(container);
    return {
      root,
      state: root.getAttribute('data-read-state'),
      paused: root.getAttribute('data-read-paused'),
      stamp: root.querySelector('.read-stamp') as HTMLElement | null,
      button: root.querySelector('button')!,
    };
  };

  it.each<[string, ReadState, string, string]>([
    ['nothing yet', {}, 'none', ''],
    ['loading', { loading: true }, 'loading', 'Reading…'],
    ['read just now', { data: 1, justNow: true }, 'ok', 'read just now'],
    ['an error', { data: 1, error: 'quota exceeded' }, 'error', "couldn't refresh: quota exceeded"],
    ['an error while loading', { loading: true, error: 'offline' }, 'loading', "couldn't refresh: offline"],
  ])('%s', (_, r, state, text) => {
    const got = line(r);
    expect(got.state).toBe(state);
    expect(got.stamp?.textContent ?? '').toBe(text);
    expect(got.root.className).toBe('read-ctl');
  });

  it('tells when the copy was read', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2026-06-15T12:00:00Z'));
    const got = line({ data: 1, at: '2026-06-15T11:55:00Z' });
    expect(got.stamp!.textContent).toBe('read 5 min. ago');
    expect(got.stamp!.className).toBe('read-stamp');
  });

  it('shows the store pause while loading', () => {
    const until = new Date(2026, 5, 15, 14, 5).getTime();
    const got = line({ loading: true, pausedUntil: until, data: 1 });
    expect(got.paused).toBe('true');
    expect(got.stamp!.textContent).toBe('store limit: waits until 02:05 PM');
    expect(got.stamp!.title).toBe('store limit: waits until 02:05 PM');
  });

  it('marks an error stamp and names it in the tooltip', () => {
    const got = line({ error: 'offline', pausedUntil: 0 });
    expect(got.stamp!.className).toBe('read-stamp read-err');
    expect(got.stamp!.title).toBe('offline');
    expect(got.paused).toBe('true');
  });

  it('has a refresh button that spins and waits while loading', () => {
    const refresh = vi.fn();
    const idle = line({ data: 1, refresh });
    expect(idle.button.className).toBe('btn btn-sm btn-icon');
    expect(idle.button.getAttribute('aria-label')).toBe('Refresh');
    expect(idle.button.title).toBe('Refresh');
    fireEvent.click(idle.button);
    expect(refresh).toHaveBeenCalledTimes(1);
    cleanup();
    const busy = line({ loading: true, refresh }, 'Read the reviews again');
    expect(busy.button.disabled).toBe(true);
    expect(busy.button.getAttribute('aria-busy')).toBe('true');
    expect(busy.button.getAttribute('aria-label')).toBe('Read the reviews again');
    expect(busy.button.querySelector('svg')!.getAttribute('class')).toBe('spin');
  });

  it('draws without a read state and ignores a click', () => {
    const got = line(null);
    expect(got.state).toBe('none');
    expect(got.stamp).toBeNull();
    fireEvent.click(got.button);
  });
});
