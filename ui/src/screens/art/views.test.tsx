import { cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { AppRecord } from '../../data/app-model';
import { renderScreen } from '../test-frame';
import AppInfoView from '../appinfo/AppInfoView';
import ArtView from './ArtView';

const P = 'p-views';
const app = { key: P, target: P, name: 'Harbor Lights', project: { id: P, path: '/x', name: 'Harbor Lights' } } as unknown as AppRecord;
const props = { app, tab: 'art' as const, status: null, live: null, projectId: P, target: P };
const ok = (data: unknown) => ({ ok: true, outcome: 'ok', exitCode: 0, data });

const tiles = (n: number) => Array.from({ length: n }, (_, i) => ({ src: `en-US/phone/0${i + 1}.png`, name: `0${i + 1}.png`, kind: 'image', w: 54, h: 96, bytes: 1000, issues: [] }));
const renders = {
  dir: 'store/renders',
  generated: '2026-01-01T00:00:00Z',
  totals: { images: 3, videos: 0, errors: 1, warnings: 0 },
  variants: [{ id: '', langs: [{ lang: 'en-US', rows: [{ size: 'phone', label: 'Phone', store: 'play', issues: [{ level: 'error', msg: 'wrong count' }], tiles: tiles(3) }] }] }],
};
const live = {
  stores: [{ store: 'play', ok: true, images: 2, version: '1.2' }, { store: 'apple', ok: false, images: 0, error: 'no key' }],
  icons: [{ store: 'play', thumb: 'https://art/icon.png' }],
  sets: [{ store: 'play', locale: 'en-US', type: 'phone', label: 'Phone', lang: 'en-US', size: '1080x1920', tiles: [{ index: 0, thumb: 'https://art/0.png', w: 1080, h: 1920, state: 'differs' }, { index: 1, w: 1080, h: 1920, state: 'missing' }] }],
};

afterEach(cleanup);

describe('the Art tab', () => {
  it('shows both layers, and the lightbox wraps with the arrow keys', async () => {
    renderScreen(<ArtView {...props} />, {
      sidecar_call: (args) => {
        if (args.method === 'project.renders') return ok(renders);
        if (args.method === 'art.live') return ok(live);
        if (args.method === 'project.render') return ok({ dataUrl: 'data:image/png;base64,AA' });
        if (args.method === 'art.thumb') return { ok: false, outcome: 'failed', error: 'gone' };
        return null;
      },
    });
    await screen.findByText('Google Play: 2 images · 1.2 · App Store: could not read');
    expect(screen.getByText('App Store: no key')).toBeTruthy();
    expect(screen.getByText('1 store images are not in the app folder yet, 1 differ from your files. Pull from stores adds the missing ones and keeps yours.')).toBeTruthy();
    await waitFor(() => expect(screen.getAllByText('no preview').length).toBe(3));
    expect(screen.getByText('yours differs')).toBeTruthy();
    await screen.findByText('1 issue');
    fireEvent.click(screen.getByLabelText('Open 01.png'));
    await screen.findByTestId('art-lightbox');
    expect(screen.getByTestId('art-lightbox-facts').textContent).toBe('54×96 · 1 KB · 1 / 3');
    fireEvent.keyDown(window, { key: 'ArrowLeft' });
    expect(screen.getByTestId('art-lightbox-facts').textContent).toMatch(/3 \/ 3$/);
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    expect(screen.getByTestId('art-lightbox-facts').textContent).toMatch(/1 \/ 3$/);
    fireEvent.click(screen.getByText('Next'));
    expect(screen.getByTestId('art-lightbox-facts').textContent).toMatch(/2 \/ 3$/);
  });
});

describe('the App information tab', () => {
  it('shows facts, questions and the cards of both stores', async () => {
    const decl = {
      stores: { apple: true, play: true },
      appInfo: { categories: { primary: 'GAMES', primarySubOne: 'GAMES_PUZZLE' }, free: true, ageRating: [], contentRights: null },
      encryption: null,
      review: { signInRequired: true, contact: '', demoAccount: '', notes: 'x'.repeat(3700), notesBytes: 3700, notesMax: 4000 },
      dataSafety: {
        collectsData: true,
        encryptedInTransit: null,
        accountCreation: ['PSL_ACM_NONE'],
        partialDeletion: true,
        uploaded: { at: '2026-01-01', changes: Array.from({ length: 45 }, (_, i) => ({ question: `PSL_DATA_USAGE_RESPONSES:Q${i}`, response: 'R', from: null, to: 'true' })) },
        types: [{ id: 'PSL_USER_ID', category: 'Personal info', collect: ['account', 'mystery'], shared: false }],
        rows: 7,
        csv: 'a,b\n',
      },
      appPrivacy: { items: [], fromDataSafety: true },
      ask: [{ id: 'e', text: 'Encryption?', fix: 'Set it', url: 'https://example.com', area: 'encryption' }],
    };
    renderScreen(<AppInfoView {...props} tab="appinfo" />, { sidecar_call: (args) => (args.method === 'project.declarations' ? ok(decl) : null) });
    await screen.findByText('1 question only you can answer');
    expect(screen.getAllByText('Games / Puzzle')).toHaveLength(2);
    expect(screen.queryByText('Data deletion without deleting the account')).toBeNull();
    expect(screen.getByText('User ID')).toBeTruthy();
    expect(screen.getAllByText('App functionality').length).toBeGreaterThan(0);
    expect(screen.getByText('No data collected')).toBeTruthy();
    expect(screen.getAllByText('Missing').length).toBe(2);
    expect(screen.getByTestId('ai-notes').dataset.tone).toBe('warn');
    fireEvent.click(screen.getByText('Show'));
    expect(document.querySelectorAll('.ai-changes li').length).toBe(40);
    expect(document.querySelector('.ai-changes li')!.textContent).toBe('Q0 · R: ∅ → true');
  });
});
