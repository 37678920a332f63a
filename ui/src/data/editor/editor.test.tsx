import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MenuHostContext, type MenuItem } from '../../ds/menu-button';
import { EditStore } from '../edit-store';
import { JumpClock } from '../fake-clock';
import { installFakeHost, type FakeHost, type Handler } from '../fake-host';
import { DataProvider } from '../provider';
import { ListField, NumberField, parseList, TextField } from './fields';
import { SaveBar } from './SaveBar';

vi.mock('../../app/dialogs/DryRunPreview', () => ({ requestDryRunPreview: vi.fn(async () => true) }));

let host: FakeHost | null = null;
afterEach(() => {
  cleanup();
  host?.uninstall();
  host = null;
});

function mount(ui: React.ReactNode, handlers: Record<string, Handler> = {}) {
  host = installFakeHost({ projects_list: () => [], accounts_list: () => [], workspace_get: () => ({}), ...handlers });
  return render(<DataProvider clock={new JumpClock()}>{ui}</DataProvider>);
}

describe('fields', () => {
  it('records a listing text, counts code points, shows what is saved and resets', () => {
    const store = new EditStore();
    mount(<TextField project="f1" area="listings" op={{ kind: 'listing', store: 'play', lang: 'en-US', field: 'title', value: '' }} saved="Harbor" label="Title" limit={5} store={store} />);
    const input = screen.getByLabelText(/Title/) as HTMLInputElement;
    expect(input.id).toBe('ed-listing-play-en-US-title');
    expect(input.getAttribute('data-edit')).toBe('listing:play:en-US:title');
    fireEvent.change(input, { target: { value: 'Häfen😀!' } });
    expect(store.count('f1')).toBe(1);
    expect(screen.getByLabelText('7 of 5 characters').className).toContain('tone-bad');
    expect(screen.getByText('\u201cHarbor\u201d')).toBeTruthy();
    fireEvent.change(input, { target: { value: '' } });
    expect(store.get('f1', 'listing:play:en-US:title')?.op).toMatchObject({ value: '' });
    fireEvent.click(screen.getByRole('button', { name: 'Reset' }));
    expect(store.count('f1')).toBe(0);
  });

  it('removes an emptied config value, stores numbers and lists', () => {
    const store = new EditStore();
    mount(
      <>
        <TextField project="f1" area="appinfo" op={{ kind: 'config', path: 'apple.name' }} saved="X" label="Name" store={store} />
        <NumberField project="f1" area="appinfo" path="play.price" saved={null} label="Price" store={store} />
        <ListField project="f1" area="appinfo" path="regions" saved={[]} label="Regions" upper store={store} />
      </>,
    );
    fireEvent.change(screen.getByLabelText(/Name/), { target: { value: '' } });
    expect(store.get('f1', 'config:apple.name')?.op).toEqual({ kind: 'config', path: 'apple.name', remove: true });
    fireEvent.change(screen.getByLabelText(/Price/), { target: { value: '1e3' } });
    expect(store.get('f1', 'config:play.price')?.op).toMatchObject({ value: 1000 });
    fireEvent.change(screen.getByLabelText(/Price/), { target: { value: '12a' } });
    expect(screen.getByText('Not a number')).toBeTruthy();
    expect(store.get('f1', 'config:play.price')?.op).toMatchObject({ value: 1000 });
    fireEvent.change(screen.getByLabelText(/Regions/), { target: { value: ' a , , b ' } });
    expect(store.get('f1', 'config:regions')?.op).toMatchObject({ value: ['A', 'B'] });
    expect(parseList(' a , , b ')).toEqual(['a', 'b']);
  });
});

describe('field menu', () => {
  it('puts Copy value and Reset above the text-field items, Reset disabled while nothing is pending', () => {
    const store = new EditStore();
    let items: MenuItem[] = [];
    mount(
      <MenuHostContext.Provider value={(_x, _y, list) => (items = list)}>
        <TextField project="f1" area="listings" op={{ kind: 'listing', store: 'play', lang: 'en-US', field: 'title', value: '' }} saved="Harbor" label="Title" store={store} />
      </MenuHostContext.Provider>,
    );
    fireEvent.contextMenu(screen.getByLabelText(/Title/));
    const labels = items.map((i) => (i && typeof i === 'object' ? i.label : i));
    expect(labels.slice(0, 3)).toEqual(['Copy value', 'Reset', 'sep']);
    expect(labels).toContain('Select all');
    expect(items[1]).toMatchObject({ disabled: 'Not changed' });
  });
});

describe('SaveBar', () => {
  const plan = { changes: [{ what: 'Play title (en-US)', from: 'Harbor', to: 'Harbor 2' }], issues: [], files: [{ rel: 'store/play/en-US.json', diff: ['-a', '+b'] }], errors: 0 };

  async function saveWith(outcome: unknown) {
    const store = new EditStore();
    store.set('f1', { kind: 'listing', store: 'play', lang: 'en-US', field: 'title', value: 'Harbor 2' }, 'listings', 'Harbor');
    store.set('f1', { kind: 'config', path: 'x', value: 1 }, 'appinfo', null);
    mount(<SaveBar project="f1" area="listings" data={{ git: { repo: true, dirty: ['store/play'] } }} files={['store/play']} store={store} />, {
      sidecar_call: () => ({ ok: true, exitCode: 0, data: plan }),
      write_with_confirm: () => outcome,
    });
    expect(screen.getByText('1 unsaved change')).toBeTruthy();
    expect(screen.getByText('Uncommitted in git: store/play. tidewarden never commits.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Review and save' }));
    await screen.findByText('Play title (en-US)');
    expect(host!.calls.find((c) => c.cmd === 'sidecar_call')?.args.params).toEqual({ args: { ops: JSON.stringify(store.ops('f1', 'listings')) } });
    fireEvent.click(screen.getByRole('button', { name: 'Save to the app folder' }));
    await waitFor(() => expect(host!.count('write_with_confirm')).toBe(1));
    return store;
  }

  it('clears the saved area for good after a save the store took', async () => {
    const store = await saveWith({ stage: 'done', result: { ok: true, exitCode: 0 } });
    await waitFor(() => expect(store.count('f1', 'listings')).toBe(0));
    expect(store.count('f1', 'appinfo')).toBe(1);
    expect(store.canUndo('f1')).toBe(false);
  });

  it.each([
    ['waiting for the owner', { stage: 'done', result: { ok: true, exitCode: 3 } }],
    ['a cancelled dialog', { stage: 'dialog' }],
    ['a failure', { stage: 'done', result: { ok: false, exitCode: 1 } }],
  ])('keeps every edit and its undo history after %s', async (_name, outcome) => {
    const store = await saveWith(outcome);
    await waitFor(() => expect(screen.getByRole('button', { name: 'Save to the app folder' }).hasAttribute('disabled')).toBe(false));
    expect(store.count('f1', 'listings')).toBe(1);
    expect(store.canUndo('f1')).toBe(true);
  });
});
