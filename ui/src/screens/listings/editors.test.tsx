import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AppRecord } from '../../data/app-model';
import { editStore } from '../../data/edit-store';
import { useData } from '../../data/provider';
import AppView from '../app/AppView';
import { renderScreen, type Frame } from '../test-frame';
import ListingsEditor from './ListingsEditor';
import StoreOnlyEditor from './StoreOnlyEditor';

vi.mock('../../app/dialogs/DryRunPreview', () => ({ requestDryRunPreview: vi.fn(async () => true) }));

let frame: Frame | null = null;
afterEach(() => {
  cleanup();
  frame?.host.uninstall();
  frame = null;
  editStore.clear('f1');
  editStore.clear('store:ios:a:1:x');
});

const app = (over: Partial<AppRecord> = {}): AppRecord =>
  ({ key: 'f1', target: 'f1', name: 'Harbor Lights', project: null, ios: null, android: null, studio: null, pairing: 'folder', ignoreKeys: [], ignored: false, ignoredStores: [], sideKeys: { ios: null, android: null }, storeIcon: null, ...over }) as AppRecord;

const entry = (language: string, lang: string, values: Record<string, string>, exists = true) => ({ language, lang, exists, codes: [lang], values, ...(exists ? {} : { status: 'untranslated' }) });

const editable = {
  languages: [
    { id: 'en', apple: 'en-US', play: ['en-US', 'en-GB'], rtl: false },
    { id: 'de', apple: 'de-DE', play: ['de-DE'], rtl: false },
    { id: 'ar', apple: 'ar-SA', play: ['ar'], rtl: true },
    { id: 'ja', apple: null, play: [] },
  ],
  play: [
    entry('en', 'en-US', { title: 'Harbor Lights', short: 'Guide the ships home in calm harbor puzzles.', full: 'Light the way.' }),
    entry('en', 'en-GB', { title: 'Harbour Lights', short: 'Guide the ships home.', full: 'Light the way.' }),
    entry('de', 'de-DE', {}, false),
    entry('ar', 'ar', { title: 'أضواء الميناء', short: 'ألغاز', full: 'نص' }),
  ],
  apple: [
    entry('en', 'en-US', { name: 'Harbor Lights', subtitle: 'Guide the ships home', keywords: 'puzzle', description: 'Light the way.' }),
    entry('de', 'de-DE', {}, false),
    entry('ar', 'ar-SA', { name: 'أضواء' }),
  ],
  limits: { play: { title: 30, short: 80, full: 4000, whatsNew: 500 }, apple: { name: 30, subtitle: 30, promotionalText: 170, keywords: 100, description: 4000, whatsNew: 4000 } },
  appName: 'Harbor Lights',
  appleName: 'Harbor Lights',
  files: { play: 'store/play', apple: 'store/apple', config: 'tidewarden.config.json' },
  config: { app: { supportUrl: 'http://harbor.example' } },
};

function mountEditor() {
  return renderScreen(
    <ListingsEditor app={app({ android: {} as never, ios: {} as never })} tab="listings" status={null} live={null} projectId="f1" target="f1" editable={editable} refresh={() => undefined} />,
  );
}

const field = (key: string) => document.querySelector(`.field[data-edit="${key}"]`) as HTMLElement;
const issues = (key: string) => [...field(key).querySelectorAll('.issues li')].map((li) => li.textContent);

describe('listing editor', () => {
  it('checks both columns as you type, marks the language tab and blocks the apply panels', () => {
    mountEditor();
    expect(issues('config:app.supportUrl')).toEqual(['use https (the stores want a secure page)']);
    expect(screen.getByRole('group', { name: 'Play language' })).toBeTruthy();
    fireEvent.change(within(field('listing:apple:en-US:subtitle')).getByRole('textbox'), { target: { value: 'Only $5 today' } });
    expect(issues('listing:apple:en-US:subtitle')).toContain('"$5": prices and claims do not belong in the subtitle (2.3.7)');
    expect(screen.getByRole('tab', { name: /en/ }).querySelector('.ed-dot')?.getAttribute('title')).toBe('1 unsaved change');
    expect(screen.getByText('Save your edits first: the store gets what the files hold.')).toBeTruthy();
    expect(screen.getByText('You have unsaved edits: they stay pending on top of the pulled text.')).toBeTruthy();

    // The second Play code of the language, then a version the App Store takes.
    fireEvent.click(screen.getByRole('button', { name: 'en-GB' }));
    expect(field('listing:play:en-GB:title')).toBeTruthy();
    const apply = () => screen.getByRole('button', { name: /^App Store .*: preview$/ }) as HTMLButtonElement;
    expect(apply().disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Version'), { target: { value: ' 2.4 ' } });
    expect(apply().textContent).toBe('App Store 2.4: preview');
    expect(apply().disabled).toBe(false);
    fireEvent.change(screen.getByLabelText('Version'), { target: { value: '2.4.0.1' } });
    expect(apply().disabled).toBe(true);
  });

  it('shows a new language without findings until something is typed, and lays out RTL', () => {
    mountEditor();
    fireEvent.click(screen.getByRole('tab', { name: /de/ }));
    expect(screen.getAllByText('de-DE has no section in the listing file yet. Fill in the required fields; saving adds the section.')).toHaveLength(2);
    expect(document.querySelectorAll('.lst-col .issues li')).toHaveLength(0);
    expect(screen.getAllByText('Not translated yet').length).toBeGreaterThan(0);
    fireEvent.change(within(field('listing:apple:de-DE:subtitle')).getByRole('textbox'), { target: { value: 'Bestätigte Rätsel' } });
    expect(issues('listing:apple:de-DE:description')).toEqual(['de-DE: description is required']);
    expect(issues('listing:apple:de-DE:subtitle')).toEqual([]);

    fireEvent.click(screen.getByRole('tab', { name: /ar/ }));
    expect(screen.getByText('Right-to-left language.')).toBeTruthy();
    expect(document.querySelector('.lst-cols')?.getAttribute('dir')).toBe('rtl');
    fireEvent.click(screen.getByRole('tab', { name: /ja/ }));
    expect(screen.getByText('ja is on neither store in the config.')).toBeTruthy();
  });
});

describe('typing on the app page while reads land', { timeout: 30000 }, () => {
  function Page() {
    const data = useData();
    const found = data.apps.find((a) => a.key === 'f1');
    return found ? <AppView app={found} tab="listings" /> : null;
  }

  it('keeps the typed text, the element and the caret of the version and a listing field', async () => {
    let reads = 0;
    frame = renderScreen(<Page />, {
      projects_list: () => [{ id: 'f1', name: 'Harbor Lights', path: '/home/u/games/harbor' }],
      sidecar_call: (args) => {
        if (args.method !== 'project.editable') return { ok: true, exitCode: 0, data: {} };
        reads += 1;
        // Each read brings other saved texts, as a pull from the store would.
        const apple = editable.apple.map((a) => ({ ...a, values: { ...a.values, subtitle: `Read ${reads}` } }));
        return { ok: true, exitCode: 0, data: { ...editable, apple } };
      },
    });
    const version = (await screen.findByLabelText('Version', undefined, { timeout: 20000 })) as HTMLInputElement;
    const subtitle = within(field('listing:apple:en-US:subtitle')).getByRole('textbox') as HTMLInputElement;
    fireEvent.change(version, { target: { value: '2.4.1' } });
    fireEvent.change(subtitle, { target: { value: 'Calm harbor puzzles' } });
    version.setSelectionRange(2, 2);
    subtitle.setSelectionRange(4, 4);
    const before = reads;

    const data = frame.data();
    await act(async () => {
      data.invalidate('f1');
      await data.reload();
      await data.refreshPortfolio(false);
    });
    await waitFor(() => expect(reads).toBeGreaterThan(before));
    await act(async () => {});

    expect(screen.getByLabelText('Version')).toBe(version);
    expect(within(field('listing:apple:en-US:subtitle')).getByRole('textbox')).toBe(subtitle);
    expect([version.value, version.selectionStart]).toEqual(['2.4.1', 2]);
    expect([subtitle.value, subtitle.selectionStart]).toEqual(['Calm harbor puzzles', 4]);
    expect(screen.getByText(`\u201cRead ${reads}\u201d`)).toBeTruthy();
  });
});

describe('store-only editor', () => {
  const target = 'store:ios:a:1:x';
  const live = {
    play: [{ language: 'en-US', title: 'Harbor Lights', short: 'Guide the ships home in calm harbor puzzles.', full: 'Light the way.' }],
    apple: { locales: [{ locale: 'en-US', values: { name: 'Harbor Lights', subtitle: 'Guide the ships home', promotionalText: 'New', keywords: 'puzzle', description: 'Light the way.' } }], editable: false },
    errors: {},
  };

  it('takes only name, subtitle and promotional text while no version is prepared, and applies staged texts as JSON', async () => {
    const calls: unknown[] = [];
    renderScreen(<StoreOnlyEditor app={app({ key: target, target })} tab="listings" status={null} live={null} projectId={null} target={target} />, {
      cache_get: () => null,
      sidecar_call: (args) => {
        calls.push(args);
        return args.method === 'listing.live' ? { ok: true, exitCode: 0, data: live } : { ok: true, exitCode: 0, output: 'plan: name', data: {} };
      },
    });
    await waitFor(() => expect(document.querySelector('.lst-col-apple')).toBeTruthy());
    expect(screen.getByText(/No App Store version is being prepared/)).toBeTruthy();
    const disabled = Object.fromEntries(
      [...document.querySelectorAll('.lst-col-apple .field')].map((f) => [(f as HTMLElement).dataset.edit?.split(':').pop(), (f.querySelector('input, textarea') as HTMLInputElement).disabled]),
    );
    expect(disabled).toEqual({ name: false, subtitle: false, promotionalText: false, keywords: true, description: true, whatsNew: true });

    const preview = () => screen.getByRole('button', { name: 'App Store en-US: preview' }) as HTMLButtonElement;
    expect(preview().disabled).toBe(true);
    fireEvent.change(within(field('listing:apple:en-US:name')).getByRole('textbox'), { target: { value: 'x'.repeat(31) } });
    expect(preview().disabled).toBe(true);
    expect(preview().title).toBe('Fix the errors first');
    fireEvent.change(within(field('listing:apple:en-US:name')).getByRole('textbox'), { target: { value: 'Harbor Lights Deluxe' } });
    expect(preview().disabled).toBe(false);
    fireEvent.click(preview());
    await waitFor(() => expect(calls.some((c) => (c as { method: string }).method === 'listing.set')).toBe(true));
    const set = calls.find((c) => (c as { method: string }).method === 'listing.set') as { params: { args: Record<string, unknown> } };
    expect(set.params.args).toEqual({ store: 'apple', lang: 'en-US', fields: '{"name":"Harbor Lights Deluxe"}' });
  });
});
