import { cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { editStore } from '../../data/edit-store';
import type { AppRecord } from '../../data/app-model';
import { renderScreen } from '../test-frame';
import ArtEditor from '../art/ArtEditor';
import AppInfoEditor from './AppInfoEditor';

const P = 'p-editors';
const app = { key: P, target: P, name: 'Harbor Lights', project: null } as unknown as AppRecord;
const props = (editable: unknown) => ({ app, tab: 'appinfo' as const, status: null, live: null, projectId: P, target: P, editable, refresh: () => undefined });

afterEach(() => {
  cleanup();
  editStore.clear(P);
});

const labelled = (text: string) => screen.queryByLabelText(text, { exact: false });

describe('information editors', () => {
  it('shows the game subcategories only for a saved GAMES, not for a staged one', () => {
    const editable = { config: { apple: { info: { categories: { primary: 'BOOKS', primarySubOne: 'GAMES_PUZZLE' } } } } };
    renderScreen(<AppInfoEditor {...props(editable)} />);
    expect(labelled('Game subcategory 1')).toBeNull();
    fireEvent.change(labelled('Primary category')!, { target: { value: 'GAMES' } });
    expect(labelled('Game subcategory 1')).toBeNull();
    expect(editStore.list(P, 'appinfo').map((e) => e.op)).toEqual([{ kind: 'config', path: 'apple.info.categories.primary', value: 'GAMES' }]);
  });

  it('stores booleans from selects and removes the key with "Not set"; unset questions show their default', () => {
    const editable = { config: { apple: { info: { free: true, ageRating: { gambling: true } } } } };
    renderScreen(<AppInfoEditor {...props({ ...editable, config: { ...editable.config, apple: { ...editable.config.apple, usesNonExemptEncryption: 'odd' } } })} />);
    fireEvent.change(labelled('Export compliance')!, { target: { value: 'false' } });
    fireEvent.change(labelled('Price')!, { target: { value: '' } });
    expect(editStore.ops(P, 'appinfo')).toEqual([
      { kind: 'config', path: 'apple.info.free', remove: true },
      { kind: 'config', path: 'apple.usesNonExemptEncryption', value: false },
    ]);
    expect(screen.getAllByText('Default: No').length).toBeGreaterThan(0);
    expect(screen.getAllByText('Default: None').length).toBeGreaterThan(0);
    expect(screen.getByText('Default: none')).toBeTruthy();
    // A set question shows no default.
    const gambling = document.querySelector('select[data-edit="config:apple.info.ageRating.gambling"]')!.closest('.field')!;
    expect(gambling.textContent).not.toContain('Default');
  });

  it('starts the contact fields empty with the stored value as placeholder, and never shows a password', () => {
    const editable = { config: { apple: {} }, contact: { email: 'm***@tidewarden.invalid', phone: '' }, demoAccount: 'reviewer' };
    renderScreen(<AppInfoEditor {...props(editable)} />);
    const email = labelled('Contact email') as HTMLInputElement;
    expect(email.value).toBe('');
    expect(email.placeholder).toBe('m***@tidewarden.invalid');
    expect((labelled('Contact phone') as HTMLInputElement).placeholder).toBe('Not set');
    expect(screen.getByText('reviewer · ••••••••')).toBeTruthy();
    fireEvent.change(email, { target: { value: 'not-an-address' } });
    expect(screen.getByText('not an email address')).toBeTruthy();
    expect(editStore.ops(P, 'appinfo')).toEqual([{ kind: 'contact', field: 'email', value: 'not-an-address' }]);
  });
});

describe('art editor', () => {
  const editable = {
    languages: [{ id: 'en' }, { id: 'de' }],
    config: { shots: { frames: 'art/frames/', scenes: [{ id: 'intro.v2', frames: [{ src: 'a.png' }] }, { id: 'odd]one', frames: [{ src: 'b.png' }] }, { id: 'end', frames: [] }] } },
  };

  it('edits frames of ids with dots, refuses an id with "]" with a clear text, and moves scenes', () => {
    renderScreen(<ArtEditor {...props(editable)} tab="art" />);
    const frame = document.querySelector('input[data-edit="config:shots.scenes[id=intro.v2].frames[0].src"]') as HTMLInputElement;
    expect(frame.value).toBe('a.png');
    expect(screen.getByText(/The scene id “odd\]one” holds a “\]”/)).toBeTruthy();
    expect(screen.getByLabelText('Move intro.v2 up')).toHaveProperty('disabled', true);
    expect(screen.getByLabelText('Move end down')).toHaveProperty('disabled', true);
    expect(screen.getAllByText('Replace with a file')[0].closest('button')!.title).toBe('art/frames/en/phone/a.png');
    fireEvent.click(screen.getByLabelText('Move odd]one up'));
    expect(editStore.ops(P, 'art')).toEqual([
      { kind: 'config', path: 'shots.scenes', value: [editable.config.shots.scenes[1], editable.config.shots.scenes[0], editable.config.shots.scenes[2]] },
    ]);
    expect([...document.querySelectorAll('[data-testid=art-scene] b')].map((b) => b.textContent)).toEqual(['odd]one', 'intro.v2', 'end']);
  });
});
