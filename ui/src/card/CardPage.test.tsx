import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeBoxes } from '../ds/test-utils';
import type { CardSnapshot } from '../data/card-snapshot';
import { CardPage, cardInitials, cardRoute, type CardBridge } from './CardPage';
import { readAgo } from './texts';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const NOW = Date.parse('2026-03-10T12:00:00Z');

function snapshot(over: Partial<CardSnapshot> = {}): CardSnapshot {
  return {
    at: '2026-03-10T11:55:00Z', busy: false, muted: false, apps: 1, rejections: [], releases: [],
    reviews: { recent: 0, low: [] }, health: [], links: [], build: null, ...over,
  };
}

function bridge(initial: unknown) {
  const actions: [string, string | null][] = [];
  let push: (s: unknown) => void = () => {};
  const b: CardBridge = {
    get: () => Promise.resolve(initial),
    onSnapshot: (h) => { push = h; return () => {}; },
    onShown: () => () => {},
    action: (name, arg) => { actions.push([name, arg ?? null]); return Promise.resolve(); },
  };
  return { b, actions, push: (s: unknown) => act(() => push(s)) };
}

async function show(initial: unknown, lang: 'en' | 'tr' = 'en') {
  const h = bridge(initial);
  render(<CardPage lang={lang} bridge={h.b} now={() => NOW} />);
  await act(async () => {});
  return h;
}

describe('card page', () => {
  it('asks for a snapshot when ready and shows the empty texts', async () => {
    const h = await show(null);
    expect(h.actions[0]).toEqual(['ready', null]);
    expect(screen.getByText('No store read yet. Refresh reads every app.')).toBeTruthy();
    h.push(snapshot());
    expect(screen.getByText('All quiet: nothing in review, rolling out or waiting on you.')).toBeTruthy();
    expect(screen.getByText('No new reviews in the last 7 days')).toBeTruthy();
    expect(screen.getByText('Read 5 min ago')).toBeTruthy();
  });

  it('writes rollouts with their share and a bar of at least 2 percent', async () => {
    await show(snapshot({ releases: [
      { app: 'a', name: 'Alpha Beta', hue: 5, store: 'android', version: '1.2', phase: 'rollout', fraction: 0.004 },
      { app: 'b', name: 'B', hue: 5, store: 'ios', version: '2', phase: 'rollout', fraction: 1 },
    ] }));
    expect(screen.getByText('Rolling out 0% · Play 1.2')).toBeTruthy();
    expect(screen.getByText('Rolling out · App Store 2')).toBeTruthy();
    const bars = document.querySelectorAll('.tc-bar > span');
    expect([...bars].map((b) => b.getAttribute('data-pct'))).toEqual(['2']);
    expect(screen.getByText('AB')).toBeTruthy();
  });

  it('routes rows and opens consoles only where there is a link', async () => {
    const h = await show(snapshot({
      rejections: [{ app: 'a', name: 'A', hue: 1, store: 'ios', version: '1', reason: 'Guideline' }],
      health: [{ app: 'b', name: 'B', hue: 1, kinds: ['crash', 'anr'] }],
      links: [{ key: 'a', name: 'A', hue: 1, asc: 'https://appstoreconnect.apple.com/apps/1/distribution', play: null }],
    }));
    fireEvent.click(screen.getByLabelText('Open A'));
    fireEvent.click(screen.getByLabelText('App Store Connect'));
    expect(screen.queryByLabelText('Play Console')).toBeNull();
    expect(screen.getByText('Crash and ANR rates over the bad behavior threshold')).toBeTruthy();
    expect(h.actions.slice(-2)).toEqual([
      ['route', '{"screen":"app","appId":"a","tab":"releases"}'],
      ['external', 'https://appstoreconnect.apple.com/apps/1/distribution'],
    ]);
  });

  it('Escape closes the More menu first, then hides the card', async () => {
    const h = await show(snapshot({ muted: true }));
    fireEvent.click(screen.getByLabelText('More'));
    expect(screen.getByText('Unmute notifications')).toBeTruthy();
    const card = document.querySelector('.tc') as HTMLElement;
    fireEvent.keyDown(card, { key: 'Escape' });
    expect(screen.queryByText('Unmute notifications')).toBeNull();
    expect(h.actions.some(([a]) => a === 'hide')).toBe(false);
    fireEvent.keyDown(card, { key: 'Escape' });
    expect(h.actions.at(-1)).toEqual(['hide', null]);
  });

  it('reports its height once per change, as whole pixels', async () => {
    const spy = fakeBoxes(360, 210.2);
    const h = await show(null);
    expect(h.actions.filter(([a]) => a === 'size')).toEqual([['size', '211']]);
    spy.mockRestore();
  });

  it('speaks Turkish', async () => {
    await show(snapshot({ busy: true, build: { version: '0.8.77', channel: 'beta' } }), 'tr');
    expect(screen.getByText('Okunuyor…')).toBeTruthy();
    expect(screen.getByText('tidewarden 0.8.77 · beta kanalı')).toBeTruthy();
  });

  it.each([
    [null, 'never'], ['2026-03-10T11:59:30Z', 'just now'], ['2026-03-10T11:01:00Z', '59 min ago'],
    ['2026-03-08T12:01:00Z', '47 h ago'], ['2026-03-08T12:00:00Z', '2 d ago'],
  ])('read time %s is %s', (at, text) => expect(readAgo('en', at, NOW)).toBe(text));

  it('initials and route texts', () => {
    expect(cardInitials('  moon tide solitaire')).toBe('MT');
    expect(cardInitials('')).toBe('?');
    expect(cardRoute('x"y', 'health')).toBe('{"screen":"app","appId":"x\\"y","tab":"health"}');
  });
});
