import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { AppRecord } from '../../data/app-model';
import { JumpClock } from '../../data/fake-clock';
import { installFakeHost, type FakeHost } from '../../data/fake-host';
import { DataProvider } from '../../data/provider';
import ReviewsView from './ReviewsView';

let host: FakeHost | null = null;
afterEach(() => {
  cleanup();
  host?.uninstall();
  host = null;
});

const reviews = [
  { store: 'apple', id: 'a/b', rating: 1, title: 'Slash', body: 'one', date: '2026-01-05T00:00:00Z' },
  { store: 'apple', id: 'a\\b', rating: 2, title: 'Backslash', body: 'two', date: '2026-01-04T00:00:00Z' },
  { store: 'play', id: 'ok-1', rating: 5, title: 'Fine', body: 'שלום 𝄞', date: '2026-01-03T00:00:00Z' },
  { store: 'play', id: 'done', rating: 4, body: 'answered', date: '2026-01-02T00:00:00Z', reply: { text: 'thanks', date: '2026-01-02T00:00:00Z' } },
];
const drafts = [
  { file: '.tidewarden/replies/apple-a_b.md', reply: 'shared text', approved: true, issues: [] },
  { file: '.tidewarden/replies/play-ok-1.md', reply: 'Thanks!', approved: false, issues: [] },
];

const app = { key: 'p1', target: 'p1', name: 'Harbor Lights', project: null, ios: null, android: null } as unknown as AppRecord;

function start(list: unknown = reviews) {
  host = installFakeHost({
    projects_list: () => [],
    accounts_list: () => [],
    workspace_get: () => ({ settings: { refresh: { autoRead: true } } }),
    cache_get: () => null,
    sidecar_call: (args) =>
      args.method === 'reviews.list'
        ? { ok: true, exitCode: 0, data: list }
        : args.method === 'reviews.drafts'
          ? { ok: true, exitCode: 0, data: { drafts } }
          : { ok: true, data: null },
  });
  return render(
    <DataProvider clock={new JumpClock()}>
      <ReviewsView app={app} tab="reviews" status={null} live={null} projectId="p1" target="p1" />
    </DataProvider>,
  );
}

const selectedTitle = () => document.querySelector('.rv-entry[aria-selected=true] .rv-title')?.textContent;

describe('ReviewsView', () => {
  it('shows the counts, selects the first unanswered review with a draft and gives a shared draft file to neither review', async () => {
    start();
    await waitFor(() => expect(screen.getByTestId('rv-count').textContent).toBe('4 reviews'));
    expect(screen.getByTestId('rv-unanswered').textContent).toBe('3 without a reply');
    expect(screen.getByTestId('rv-shown').textContent).toBe('4 shown');
    await waitFor(() => expect(selectedTitle()).toBe('Fine'));
    expect((screen.getByRole('textbox', { name: 'Reply' }) as HTMLTextAreaElement).value).toBe('Thanks!');

    fireEvent.click(screen.getByText('Slash'));
    await waitFor(() => expect(screen.getByTestId('rv-shared')).toBeTruthy());
    expect(screen.queryByRole('textbox', { name: 'Reply' })).toBeNull();
    for (const name of ['Save draft', 'Approve', 'Remove approval', 'Send reply']) expect(screen.queryByRole('button', { name })).toBeNull();
    expect(document.querySelector('.rv-entry[aria-selected=true]')?.textContent).toContain('Unanswered');
  });

  it('moves with J and K, stops at the ends and ignores keys typed into a field', async () => {
    start();
    await waitFor(() => expect(selectedTitle()).toBe('Fine'));
    fireEvent.keyDown(window, { key: 'k' });
    fireEvent.keyDown(window, { key: 'k' });
    fireEvent.keyDown(window, { key: 'k' });
    expect(selectedTitle()).toBe('Slash');
    fireEvent.keyDown(window, { key: 'j', ctrlKey: true });
    expect(selectedTitle()).toBe('Slash');
    const search = screen.getByRole('searchbox', { name: 'Search reviews' });
    fireEvent.keyDown(search, { key: 'j' });
    expect(selectedTitle()).toBe('Slash');
    for (let i = 0; i < 6; i += 1) fireEvent.keyDown(window, { key: 'j' });
    expect(document.querySelector('.rv-entry[aria-selected=true]')?.textContent).toContain('answered');
  });

  it('counts stars before filtering and toggles them as pressed buttons', async () => {
    start();
    await waitFor(() => expect(screen.getByTestId('rv-shown').textContent).toBe('4 shown'));
    const one = document.querySelectorAll('.rv-star-row')[4] as HTMLButtonElement;
    fireEvent.click(one);
    expect(one.getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByTestId('rv-shown').textContent).toBe('1 shown');
    expect(screen.getByTestId('rv-count').textContent).toBe('4 reviews');
  });

  it('draws only the entries near the viewport and still draws entries after a filter shortens a scrolled list', async () => {
    const many = Array.from({ length: 400 }, (_, i) => ({
      store: i % 2 ? 'play' : 'apple',
      id: `r${i}`,
      rating: 1 + (i % 5),
      title: `T${i}`,
      body: 'b',
      date: new Date(Date.UTC(2026, 0, 1, 0, 0, 400 - i)).toISOString(),
    }));
    start(many);
    await waitFor(() => expect(screen.getByTestId('rv-shown').textContent).toBe('400 shown'));
    const box = document.querySelector('.rv-inbox') as HTMLElement;
    expect(document.querySelectorAll('.rv-entry').length).toBeLessThan(40);
    box.scrollTop = 300 * 92;
    fireEvent.scroll(box);
    // Six entries above the first in view.
    await waitFor(() => expect(document.querySelector('.rv-entry .rv-title')?.textContent).toBe('T294'));
    fireEvent.click(document.querySelectorAll('.rv-star-row')[4]);
    expect(screen.getByTestId('rv-shown').textContent).toBe('80 shown');
    expect(document.querySelectorAll('.rv-entry').length).toBeGreaterThan(0);
  });

  it('shows the empty state when the answer holds no list', async () => {
    start({ not: 'a list' });
    await waitFor(() => expect(screen.getByTestId('rv-count').textContent).toBe('0 reviews'));
    expect(screen.getByText('Pick a review')).toBeTruthy();
  });
});
