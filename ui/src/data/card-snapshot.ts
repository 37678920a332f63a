// The status card's snapshot: what needs the user across all store apps, built in the main
// window from the data layer and pushed to the host whenever its JSON text changes.
import { useEffect, useMemo, useRef, useState } from 'react';
import { nameHue } from '../ds/names';
import { cardHost, insideShell } from '../lib/card-api';
import { appStoreConnectPage, playDashboardPage } from '../lib/links';
import { healthAlertKinds, releaseEntries, type StatusRecord } from './tray-publisher';

export interface CardRejection {
  app: string;
  name: string;
  hue: number;
  store: string;
  version: string;
  reason: string | null;
}

export interface CardRelease {
  app: string;
  name: string;
  hue: number;
  store: string;
  version: string;
  phase: 'review' | 'rollout' | 'approved' | 'halted';
  fraction: number | null;
}

export interface CardReview {
  app: string;
  name: string;
  store: string;
  rating: number;
  text: string;
  date: string;
}

export interface CardHealth {
  app: string;
  name: string;
  hue: number;
  kinds: ('crash' | 'anr')[];
}

export interface CardLink {
  key: string;
  name: string;
  hue: number;
  asc: string | null;
  play: string | null;
}

export interface CardSnapshot {
  at: string | null;
  busy: boolean;
  muted: boolean;
  apps: number;
  rejections: CardRejection[];
  releases: CardRelease[];
  reviews: { recent: number; low: CardReview[] };
  health: CardHealth[];
  links: CardLink[];
  build: { version: string; channel: string } | null;
}

export interface CardApp {
  key: string;
  name: string;
  hue: number;
  status: StatusRecord | null | undefined;
  reviews: unknown[] | null;
  health: unknown;
  asc: string | null;
  play: string | null;
}

export interface CardOptions {
  at: string | null;
  busy: boolean;
  muted: boolean;
  build: { version: string; channel: string } | null;
}

const DAY = 86_400_000;

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** White space runs made one space and trimmed; longer than n UTF-16 units: cut with "…". */
export function clipText(value: string, n: number): string {
  const clean = value.replace(/\s+/gu, ' ').trim();
  return clean.length > n ? `${clean.slice(0, n - 1)}…` : clean;
}

const releasePhases: Readonly<Record<string, CardRelease['phase']>> = {
  review: 'review',
  sent: 'review',
  rollout: 'rollout',
  approved: 'approved',
  halted: 'halted',
};
const phaseOrder: Readonly<Record<CardRelease['phase'], number>> = { halted: 0, review: 1, approved: 2, rollout: 3 };

export function buildCardSnapshot(apps: readonly CardApp[], options: CardOptions, now: number = Date.now()): CardSnapshot {
  const rejections: CardRejection[] = [];
  const releases: CardRelease[] = [];
  const low: CardReview[] = [];
  const health: CardHealth[] = [];
  const marked = new Set<string>();
  let recent = 0;
  for (const app of apps) {
    for (const entry of releaseEntries(app.status)) {
      const phase = text(entry.phase);
      const base = { app: app.key, name: app.name, hue: app.hue, store: text(entry.store), version: text(entry.version) };
      if (phase === 'rejected') {
        const reason = typeof entry.reason === 'string' && entry.reason.trim() !== '' ? clipText(entry.reason, 140) : null;
        rejections.push({ ...base, reason });
        marked.add(app.key);
      } else if (Object.hasOwn(releasePhases, phase)) {
        const shown = releasePhases[phase];
        const fraction = shown === 'rollout' && typeof entry.fraction === 'number' ? entry.fraction : null;
        releases.push({ ...base, phase: shown, fraction });
        marked.add(app.key);
      }
    }
    for (const review of app.reviews ?? []) {
      if (!isRecord(review)) continue;
      const date = text(review.date);
      const time = Date.parse(date);
      if (!Number.isFinite(time)) continue;
      const age = now - time;
      if (age <= -DAY) continue;
      if (age <= 7 * DAY) recent += 1;
      const rating = review.rating;
      if (typeof rating === 'number' && rating <= 2 && age <= 14 * DAY) {
        const joined = [text(review.title), text(review.body)].filter((t) => t !== '').join(' · ');
        low.push({ app: app.key, name: app.name, store: text(review.store), rating, text: clipText(joined, 110), date });
        marked.add(app.key);
      }
    }
    const kinds = healthAlertKinds(app.health);
    if (kinds.length > 0) {
      health.push({ app: app.key, name: app.name, hue: app.hue, kinds });
      marked.add(app.key);
    }
  }
  releases.sort((a, b) => phaseOrder[a.phase] - phaseOrder[b.phase] || a.name.localeCompare(b.name));
  low.sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0));
  return {
    at: options.at,
    busy: options.busy,
    muted: options.muted,
    apps: apps.length,
    rejections: rejections.slice(0, 6),
    releases: releases.slice(0, 6),
    reviews: { recent, low: low.slice(0, 3) },
    health: health.slice(0, 6),
    links: apps
      .filter((a) => marked.has(a.key))
      .map((a) => ({ key: a.key, name: a.name, hue: a.hue, asc: a.asc, play: a.play })),
    build: options.build,
  };
}

// ---- Console links ----------------------------------------------------------------------

function platform(status: StatusRecord | null | undefined, store: 'ios' | 'android'): Record<string, unknown> | null {
  const app = isRecord(status) ? status.app : undefined;
  const platforms = isRecord(app) ? app.platforms : undefined;
  const side = isRecord(platforms) ? platforms[store] : undefined;
  return isRecord(side) ? side : null;
}

/** The App Store Connect page of the app's releases, or null for an app not on the App Store. */
export function ascDistributionLink(status: StatusRecord | null | undefined, iosAppId: string | null,
  hasIos: boolean): string | null {
  const ios = platform(status, 'ios');
  if (!ios && !hasIos) return null;
  return appStoreConnectPage(text(ios?.ascAppId) || iosAppId || null);
}

/** The Play Console dashboard of the app, or null for an app not on Google Play. */
export function playDashboardLink(status: StatusRecord | null | undefined, hasAndroid: boolean,
  accountDeveloperId: string | null): string | null {
  const android = platform(status, 'android');
  if (!android && !hasAndroid) return null;
  const developer = [text(android?.developerId), accountDeveloperId ?? ''].find((d) => /^\d{1,25}$/.test(d.trim()));
  return playDashboardPage({ developerId: developer ?? null, appId: text(android?.appId) || null });
}

// ---- Publisher --------------------------------------------------------------------------

/** One app as the data layer hands it to the publisher. */
export interface PublisherApp {
  key: string;
  name: string;
  status: StatusRecord | null | undefined;
  iosAppId: string | null;
  hasIos: boolean;
  hasAndroid: boolean;
  playDeveloperId: string | null;
}

export interface CardPublisherInput {
  ready: boolean;
  apps: readonly PublisherApp[];
  at: string | null;
  busy: boolean;
  muted: boolean;
  build: { version: string; channel: string } | null;
  /** Cached reads: answers from the reads cache, without a store call. */
  cached: (method: string, target: string, params: Record<string, unknown>) => Promise<unknown>;
  push?: (snapshot: CardSnapshot) => Promise<unknown>;
  onRequest?: (handler: () => void) => () => void;
}

interface AppReads {
  reviews: unknown[] | null;
  health: unknown;
}

/**
 * What the card can still show of a reviews read: the reviews of the last 14 days (an older one
 * never counts again), each with only the members the card reads. A long list is not kept whole
 * for the card beside the copy the screens hold.
 */
export function cardReviews(reviews: readonly unknown[], now: number = Date.now()): Record<string, unknown>[] {
  const kept: Record<string, unknown>[] = [];
  for (const review of reviews) {
    if (!isRecord(review)) continue;
    const time = Date.parse(text(review.date));
    if (!Number.isFinite(time) || now - time > 14 * DAY) continue;
    const low = typeof review.rating === 'number' && review.rating <= 2;
    kept.push(low
      ? { date: review.date, rating: review.rating, store: review.store, title: review.title, body: review.body }
      : { date: review.date, rating: review.rating });
  }
  return kept;
}

function readData(value: unknown): unknown {
  return isRecord(value) && Object.hasOwn(value, 'data') ? value.data : null;
}

/**
 * Builds the card snapshot from the data layer and pushes it when its text changed; the card's
 * request (`card-request`) and the end of a read of every app read the cached reviews and
 * health again. Mount once, inside the data provider; renders nothing.
 */
export function useCardPublisher(input: CardPublisherInput): void {
  const { ready, apps, at, busy, muted, build, cached } = input;
  const push = input.push ?? cardHost.push;
  const onRequest = input.onRequest ?? cardHost.onRequest;
  const enabled = input.push !== undefined || insideShell();
  const [counter, setCounter] = useState(0);
  const [reads, setReads] = useState<Map<string, AppReads>>(() => new Map());
  const lastPushed = useRef('');
  const batch = useRef(0);
  const wasBusy = useRef(busy);
  const cachedRef = useRef(cached);
  cachedRef.current = cached;

  useEffect(() => {
    if (!enabled) return undefined;
    return onRequest(() => setCounter((c) => c + 1));
  }, [enabled, onRequest]);

  useEffect(() => {
    if (wasBusy.current && !busy) setCounter((c) => c + 1);
    wasBusy.current = busy;
  }, [busy]);

  // The cached reads follow the list of apps, not every change of their statuses.
  const appKeys = apps.map((app) => app.key).join('\u0000');
  const latestApps = useRef(apps);
  latestApps.current = apps;
  useEffect(() => {
    if (!enabled || !ready) return;
    const apps = latestApps.current;
    const mine = ++batch.current;
    const read = (method: string, key: string, params: Record<string, unknown>) =>
      cachedRef.current(method, key, params).then(readData, () => null);
    Promise.all(
      apps.map((app) =>
        Promise.all([read('reviews.list', app.key, { days: 30 }), read('health', app.key, {})]).then(
          ([reviews, health]) => [app.key, { reviews: Array.isArray(reviews) ? cardReviews(reviews) : null, health: health ?? null }] as const,
        ),
      ),
    ).then((entries) => {
      if (batch.current === mine) setReads(new Map(entries));
    });
  }, [enabled, ready, appKeys, counter]);

  const snapshot = useMemo(
    () =>
      buildCardSnapshot(
        apps.map((app) => ({
          key: app.key,
          name: app.name,
          hue: nameHue(app.name),
          status: app.status,
          reviews: reads.get(app.key)?.reviews ?? null,
          health: reads.get(app.key)?.health ?? null,
          asc: ascDistributionLink(app.status, app.iosAppId, app.hasIos),
          play: playDashboardLink(app.status, app.hasAndroid, app.playDeveloperId),
        })),
        { at, busy, muted, build },
      ),
    [apps, reads, at, busy, muted, build],
  );

  useEffect(() => {
    if (!enabled || !ready) return;
    const textForm = JSON.stringify(snapshot);
    if (textForm === lastPushed.current) return;
    lastPushed.current = textForm;
    // Test builds keep the last pushed snapshot, for the end-to-end checks of the card's data.
    if (__TEST_HOOKS__ && typeof window !== 'undefined') {
      (window as unknown as { __tidewardenCardSnapshot?: CardSnapshot }).__tidewardenCardSnapshot = snapshot;
    }
    push(snapshot).catch(() => {});
  }, [enabled, ready, snapshot, push, counter]);
}
