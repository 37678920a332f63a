import { cleanup, render, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost } from '../../data/fake-host';
import { setLanguage } from '../../lib/i18n';
import type { AttentionItem, ReleaseRecord } from '../shell-data';
import { AppHero } from './AppHero';
import { heroCallToAction } from './cta';
import { ReleaseTrack } from './ReleasePipeline';
import { currentReleases, releaseStageOf } from './releases';
import { pickScreenshotFiles } from './screenshots';
import { hueOfPixels } from './tint';

beforeEach(() => setLanguage('en'));
afterEach(cleanup);

function pixels(...colours: [number, number, number, number, number][]): number[] {
  // Each entry: r, g, b, alpha, how many pixels.
  return colours.flatMap(([r, g, b, a, n]) => Array.from({ length: n }, () => [r, g, b, a]).flat());
}

describe('hueOfPixels', () => {
  it.each<[string, number[], number | null]>([
    ['red', pixels([255, 0, 0, 255, 256]), 0],
    ['green', pixels([0, 255, 0, 255, 256]), 120],
    ['blue', pixels([0, 0, 255, 255, 256]), 240],
    ['grey keeps the name hue', pixels([128, 128, 128, 255, 256]), null],
    ['transparent red keeps the name hue', pixels([255, 0, 0, 0, 256]), null],
    ['white with a small orange area', pixels([255, 255, 255, 255, 240], [255, 128, 0, 255, 16]), 30],
    ['magenta wraps below zero', pixels([255, 0, 200, 255, 256]), 313],
  ])('%s', (_, data, hue) => {
    expect(hueOfPixels(data)).toBe(hue);
  });
});

const rel = (store: string, phase: string, version?: string, fraction?: number): ReleaseRecord => ({ store, phase, version, fraction });

describe('heroCallToAction', () => {
  const bad: AttentionItem = { tone: 'bad', tab: 'health' };
  const warn: AttentionItem = { tone: 'warn', tab: null };
  it.each<[string, boolean, AttentionItem[], ReleaseRecord[], string | null, unknown]>([
    ['a blocker beats a rollout', true, [bad], [rel('android', 'rollout', '2.0', 0.5)], null, { text: 'Fix 1 blocker', tab: 'health', icon: 'alertCircle', primary: true }],
    ['rollout', true, [], [rel('android', 'rollout', '2.0', 0.5)], null, { text: 'Roll out (now 50%)', tab: 'releases', icon: 'rocket', primary: true }],
    ['approved', true, [], [rel('ios', 'approved', '1.4')], null, { text: 'Release 1.4', tab: 'releases', icon: 'rocket', primary: true }],
    ['draft', true, [], [rel('ios', 'testing', '1.5')], null, { text: 'Submit 1.5', tab: 'releases', icon: 'send', primary: true }],
    ['review', true, [], [rel('ios', 'review')], null, { text: 'Follow review of ', tab: 'releases', icon: 'clock', primary: false }],
    ['warnings', true, [warn, warn], [rel('ios', 'live', '1')], null, { text: 'Look at 2 warnings', tab: 'checks', icon: 'alert', primary: false }],
    ['upload', true, [], [], null, { text: 'Upload a build', tab: 'releases', icon: 'upload', primary: false }],
    ['open', true, [], [], '1.6', { text: 'Open releases', tab: 'releases', icon: 'arrowRight', primary: false }],
    ['store only', false, [], [], null, { text: 'Open releases', tab: 'releases', icon: 'arrowRight', primary: false }],
  ])('%s', (_, folder, att, releases, next, cta) => {
    expect(heroCallToAction(folder, att, releases, next)).toEqual(cta);
  });
});

describe('releases and tracks', () => {
  it('finds the current and the next release of a store', () => {
    const list = [rel('ios', 'live', '1.9'), rel('ios', 'review', '1.10'), rel('ios', 'draft', '1.8'), rel('android', 'live', '3')];
    expect(currentReleases(list, 'ios')).toEqual({ now: list[0], next: list[1] });
    expect(currentReleases([rel('ios', 'draft', '0.1')], 'ios')).toEqual({ now: null, next: rel('ios', 'draft', '0.1') });
    expect(releaseStageOf('ios', null)).toMatchObject({ at: -1, tone: 'neutral', share: null });
    expect(releaseStageOf('android', rel('android', 'rollout', '2', 0.03))).toMatchObject({ at: 4, tone: 'accent', share: 0.03 });
  });

  it('shows a store that is not set up as off, and a small rollout with the 8 % minimum', () => {
    const { container, rerender } = render(<ReleaseTrack store="ios" releases={[rel('ios', 'live', '1')]} setUp={false} />);
    const track = container.querySelector('.pf-track') as HTMLElement;
    expect(track.className).toBe('pf-track off');
    expect(track.getAttribute('aria-label')).toBe('App Store: Not on this store');
    expect(container.querySelectorAll('.pf-segs b.done, .pf-segs b.at')).toHaveLength(0);
    expect(container.querySelector('.pf-track-v')?.textContent).toBe('\u2013');
    rerender(<ReleaseTrack store="android" releases={[rel('android', 'rollout', '2.0', 0.03)]} setUp />);
    expect(container.querySelectorAll('.pf-segs b.done')).toHaveLength(4);
    expect(container.querySelector('.pf-segs b.at.t-accent i')?.getAttribute('data-pct')).toBe('8');
    expect(container.querySelector('.pf-track-v')?.textContent).toBe('2.0 · 3%');
  });
});

describe('pickScreenshotFiles', () => {
  const tile = (src: string, w = 1290, h = 2796, kind = 'image') => ({ kind, w, h, src });
  const data = {
    variants: [
      { id: 'b', langs: [{ lang: 'en', rows: [{ size: 'x', store: 'apple', tiles: [tile('wrong')] }] }] },
      {
        id: null,
        langs: [
          { lang: 'de-DE', rows: [{ size: 'phone', store: 'play', tiles: [tile('de')] }] },
          {
            lang: 'en-US',
            rows: [
              { size: 'phone', store: 'play', tiles: [tile('play-1')] },
              { size: 'iPad Pro', store: 'apple', tiles: [tile('ipad')] },
              { size: 'iphone-6.7', store: 'apple', tiles: [tile('wide', 2796, 1290), tile('a1'), tile('v', 1, 2, 'video'), tile('a2'), tile('a3')] },
            ],
          },
        ],
      },
    ],
  };
  it('takes upright pictures of the first phone row, App Store first, in English', () => {
    expect(pickScreenshotFiles(data, 2)).toEqual(['a1', 'a2']);
    expect(pickScreenshotFiles(data, 0)).toEqual([]);
    expect(pickScreenshotFiles(null, 3)).toEqual([]);
    expect(pickScreenshotFiles({ variants: 'odd' }, 3)).toEqual([]);
    expect(pickScreenshotFiles({ ...data, dir: 'store/renders/' }, 1)).toEqual(['store/renders/a1']);
  });
});

describe('AppHero', () => {
  it('tints by attribute, never by inline style, and offers the next step', () => {
    const { container } = render(
      <AppHero name="Harbor Lights" all={[rel('ios', 'live', '1.2')]} ios android={false} next="1.3" cta={heroCallToAction(true, [], [], '1.3')} />,
    );
    const hero = container.querySelector('section.ds-hero') as HTMLElement;
    expect(hero.hasAttribute('data-hue')).toBe(true);
    expect(container.querySelector('[style]')).toBeNull();
    expect(hero.getAttribute('aria-label')).toBe('Harbor Lights');
    expect(container.querySelector('.ds-hero-next-v')?.textContent).toBe('1.3');
    expect(container.querySelector('.pf-cta')?.textContent).toBe('Open releases');
    expect(container.querySelectorAll('.pf-track')).toHaveLength(2);
  });
});

describe('AppHero screenshots', () => {
  const tile = (src: string) => ({ kind: 'image', w: 1290, h: 2796, src });
  const renders = { variants: [{ id: null, langs: [{ lang: 'en', rows: [{ size: 'phone', store: 'apple', tiles: [tile('a1'), tile('a2')] }] }] }] };

  it('are drawn in the first frame of a hero shown again, read once', async () => {
    // No canvas to draw them smaller on: the pictures are shown as they came (jsdom has none
    // either, but says so on the console).
    const noCanvas = vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    const host = installFakeHost({
      sidecar_call: (args) =>
        args.method === 'project.renders'
          ? { ok: true, data: renders }
          : { ok: true, data: { dataUrl: `data:image/png;base64,${String((args.params as { args: { file: string } }).args.file)}` } },
    });
    try {
      const hero = () => <AppHero name="Harbor Lights" projectId="p-shots" all={[]} ios android={false} />;
      const first = render(hero());
      expect(first.container.querySelectorAll('.ds-hero-shots img')).toHaveLength(0);
      await waitFor(() => expect(first.container.querySelectorAll('.ds-hero-shots img')).toHaveLength(2));
      first.unmount();
      const again = render(hero());
      expect([...again.container.querySelectorAll('.ds-hero-shots img')].map((i) => i.getAttribute('src'))).toEqual([
        'data:image/png;base64,a1',
        'data:image/png;base64,a2',
      ]);
      expect(host.count('sidecar_call', (a) => a.method === 'project.renders')).toBe(1);
    } finally {
      host.uninstall();
      noCanvas.mockRestore();
    }
  });
});
