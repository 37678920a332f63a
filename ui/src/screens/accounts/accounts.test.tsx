import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { renderScreen, type Frame } from '../test-frame';
import AccountsScreen from './AccountsScreen';
import { accountsWithoutStudio, canAddApple, canAddStudio, keyIdInput, showsNoStudioCard } from './model';

let frame: Frame | null = null;
afterEach(() => {
  cleanup();
  frame?.host.uninstall();
  frame = null;
});

describe('no-studio card rule', () => {
  const acct = (id: string, studio?: string | null) => ({ id, kind: 'play', studio });
  it.each([
    ['no accounts', [], ['s1'], false, []],
    ['no accounts, no studios', [], [], false, []],
    ['accounts and no studios', [acct('a', 's1')], [], true, ['a']],
    ['all assigned', [acct('a', 's1')], ['s1'], false, []],
    ['one without a studio', [acct('a', 's1'), acct('b', null)], ['s1'], true, ['b']],
    ['a removed studio', [acct('a', 'gone')], ['s1'], true, ['a']],
  ])('%s', (_, accounts, studios, shown, listed) => {
    expect(showsNoStudioCard(accounts, studios)).toBe(shown);
    expect(accountsWithoutStudio(accounts, studios).map((a) => a.id)).toEqual(listed);
  });
});

describe('form enable rules', () => {
  const issuer = 'x'.repeat(36);
  it.each([
    ['complete', 'Key', 'ABC123DEFG', issuer, false, true],
    ['blank name', '   ', 'ABC123DEFG', issuer, false, false],
    ['9-character key id', 'Key', 'ABC123DEF', issuer, false, false],
    ['35-character issuer', 'Key', 'ABC123DEFG', issuer.slice(1), false, false],
    ['another action runs', 'Key', 'ABC123DEFG', issuer, true, false],
  ])('App Store Connect: %s', (_, name, keyId, issuerId, busy, enabled) => {
    expect(canAddApple(name, keyId, issuerId, busy)).toBe(enabled);
  });
  it('studio names: spaces only are blank; key ids are upper-cased as typed', () => {
    expect(canAddStudio('  ', false)).toBe(false);
    expect(canAddStudio(' A ', false)).toBe(true);
    expect(keyIdInput('abc123defgh')).toBe('ABC123DEFG');
  });
});

describe('AccountsScreen', { timeout: 30000 }, () => {
  it('with nothing shows the empty hint, the add area and no tiles or cards', async () => {
    frame = renderScreen(<AccountsScreen />);
    expect(await screen.findByText('No store accounts yet')).toBeTruthy();
    expect(document.querySelector('.acct-add')).toBeTruthy();
    expect(document.querySelector('.studio-card')).toBeNull();
    expect(screen.queryByText('Keys working')).toBeNull();
  });

  it('a cancelled key dialog keeps the fields, shows no toast and still reloads; a refusal shows in the add area', async () => {
    frame = renderScreen(<AccountsScreen />, {
      workspace_get: () => ({ studios: [{ id: 's1', name: 'Reef', color: 'teal' }] }),
      accounts_list: () => [{ id: 'x', label: 'Lost', kind: 'play', studio: 'gone' }],
      account_add_play: () => null,
    });
    // The account of a removed studio is in the no-studio card.
    const none = await screen.findByRole('region', { name: 'No studio' });
    await waitFor(() => expect(within(none).getByText('Lost')).toBeTruthy());
    const name = screen.getByPlaceholderText('Studio Play account');
    fireEvent.change(name, { target: { value: 'My Play' } });
    const reads = frame.host.count('workspace_get');
    const toasts = frame.data().toasts.length;
    fireEvent.click(screen.getByRole('button', { name: 'Choose the JSON key' }));
    await waitFor(() => expect(frame!.host.count('workspace_get')).toBe(reads + 1));
    expect((name as HTMLInputElement).value).toBe('My Play');
    expect(frame.data().toasts.length).toBe(toasts);
    frame.host.handlers.account_add_play = () => Promise.reject({ message: 'name: 1 to 60 characters' });
    await waitFor(() => expect(screen.getByRole('button', { name: 'Choose the JSON key' })).toHaveProperty('disabled', false));
    fireEvent.click(screen.getByRole('button', { name: 'Choose the JSON key' }));
    expect(await screen.findByText('name: 1 to 60 characters')).toBeTruthy();
    expect((name as HTMLInputElement).value).toBe('My Play');
  });

  it('a saved key shows its toast and clears the name; the studio card counts one account', async () => {
    frame = renderScreen(<AccountsScreen />, {
      workspace_get: () => ({ studios: [{ id: 's1', name: 'Reef', color: 'teal' }] }),
      accounts_list: () => [{ id: 'a', label: 'Team key', kind: 'apple', studio: 's1' }],
      account_add_apple: (args) => ({ id: 'b', label: args.label, kind: 'apple' }),
    });
    expect(await screen.findByText('1 account · 0 apps · 0 store only')).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText('Studio App Store key'), { target: { value: 'Key two' } });
    fireEvent.change(screen.getByPlaceholderText('ABC123DEFG'), { target: { value: 'abc123defg' } });
    expect((screen.getByPlaceholderText('ABC123DEFG') as HTMLInputElement).value).toBe('ABC123DEFG');
    const choose = screen.getByRole('button', { name: 'Choose the .p8 key' });
    expect(choose).toHaveProperty('disabled', true);
    fireEvent.change(screen.getByPlaceholderText('UUID'), { target: { value: '0'.repeat(36) } });
    fireEvent.click(choose);
    await waitFor(() =>
      expect(frame!.data().toasts.at(-1)).toMatchObject({
        kind: 'ok',
        title: '"Key two" saved',
        detail: 'The key is in a credential profile in ~/.tidewarden (the CLI uses it too).',
      }),
    );
    expect((screen.getByPlaceholderText('Studio App Store key') as HTMLInputElement).value).toBe('');
    expect(frame.host.calls.find((c) => c.cmd === 'account_add_apple')!.args).toEqual({
      label: 'Key two',
      keyId: 'ABC123DEFG',
      issuerId: '0'.repeat(36),
      studio: null,
    });
  });

  it('disables the More items while a studio action runs and shows its failure in the card', async () => {
    let finish: (v: unknown) => void = () => undefined;
    frame = renderScreen(<AccountsScreen />, {
      workspace_get: () => ({ studios: [{ id: 's1', name: 'Reef', color: 'teal' }] }),
      studio_save: () => new Promise((_, reject) => (finish = reject)),
    });
    const card = await screen.findByRole('region', { name: 'Reef' });
    fireEvent.click(within(card).getByRole('button', { name: 'Edit' }));
    const field = within(card).getByDisplayValue('Reef');
    fireEvent.change(field, { target: { value: '   ' } });
    expect(within(card).getByRole('button', { name: 'Save' })).toHaveProperty('disabled', true);
    fireEvent.change(field, { target: { value: 'Reef Two' } });
    fireEvent.click(within(card).getByRole('button', { name: 'Save' }));
    fireEvent.click(within(card).getByRole('button', { name: 'More actions' }));
    const items = await screen.findAllByRole('menuitem');
    expect(items.map((i) => i.getAttribute('aria-disabled'))).toEqual(['true', 'true']);
    expect(screen.queryByText('Remove logo')).toBeNull();
    fireEvent.keyDown(items[0], { key: 'Escape' });
    finish({ message: 'studio name: 1 to 48 characters' });
    expect(await within(card).findByText('studio name: 1 to 48 characters')).toBeTruthy();
    expect(within(card).getByDisplayValue('Reef Two')).toBeTruthy();
  });

  it('a Play key test lists its permissions with the enabled APIs as the tooltip', async () => {
    frame = renderScreen(<AccountsScreen />, {
      accounts_list: () => [{ id: 'p', label: 'Play key', kind: 'play', profile: 'studio-a' }],
      account_check: () => ({
        status: 'ok',
        message: 'The service account reaches 2 apps.',
        grants: [
          {
            packageName: 'com.demo.harbor',
            registered: true,
            missing: [],
            grants: ['VIEW_APP_INFORMATION', 'REPLY_TO_REVIEWS'],
            enabledApis: ['androidpublisher.googleapis.com', 'playdeveloperreporting.googleapis.com'],
          },
          { packageName: 'com.demo.kelp', registered: true, missing: ['MANAGE_STORE_PRESENCE'], grants: ['VIEW_APP_INFORMATION'], enabledApis: 'odd' },
          { packageName: 'com.demo.moon', registered: false },
        ],
      }),
    });
    const row = (await screen.findByText('Play key')).closest('[data-testid="acct"]') as HTMLElement;
    fireEvent.click(within(row).getByRole('button', { name: 'Test' }));
    const granted = await within(row).findByText('VIEW_APP_INFORMATION, REPLY_TO_REVIEWS');
    expect(granted.getAttribute('title')).toBe('androidpublisher.googleapis.com, playdeveloperreporting.googleapis.com');
    // An answer without a list of APIs gives no empty tooltip.
    expect(within(row).getByText('VIEW_APP_INFORMATION').hasAttribute('title')).toBe(false);
    expect(within(row).getByText('missing: MANAGE_STORE_PRESENCE')).toBeTruthy();
    expect(within(row).getByText('com.demo.moon').parentElement?.textContent).toContain('not registered');
  });
});
