import { describe, expect, it } from 'vitest';
import { codePoints, editKey, EditStore, fieldId, sameValue, type EditOp } from './edit-store';
import { FakeClock } from './fake-clock';

const title = (value: string): EditOp => ({ kind: 'listing', store: 'play', lang: 'en-US', field: 'title', value });

describe('edit keys and values', () => {
  it.each([
    [{ kind: 'config', path: 'apple.bundleId', value: 'x' }, 'config:apple.bundleId'],
    [title('x'), 'listing:play:en-US:title'],
    [{ kind: 'shotsCopy', lang: 'en', scene: 's1', field: 'caption', value: 'x' }, 'shotsCopy:en:s1:caption'],
    [{ kind: 'shotsCopy', lang: 'en', scene: 's1', field: 'caption', line: 2, value: 'x' }, 'shotsCopy:en:s1:caption:2'],
    [{ kind: 'contact', field: 'email', value: 'x' }, 'contact:email'],
  ] as Array<[EditOp, string]>)('%o → %s', (op, key) => expect(editKey(op)).toBe(key));

  it('compares values: blanks are one, others by JSON', () => {
    expect(sameValue(null, '')).toBe(true);
    expect(sameValue(undefined, null)).toBe(true);
    expect(sameValue([1], [1])).toBe(true);
    expect(sameValue('', 'a')).toBe(false);
  });

  it('makes field ids and counts code points', () => {
    expect(fieldId('listing:play:en-US:title')).toBe('ed-listing-play-en-US-title');
    expect(codePoints('a😀é')).toBe(3);
  });
});

describe('EditStore', () => {
  function typed(store: EditStore, clock: FakeClock, text: string, gapMs: number) {
    for (let i = 1; i <= text.length; i++) {
      store.set('f', title(text.slice(0, i)), 'listings', 'Saved');
      clock.advance(gapMs);
    }
  }

  it('makes a burst of typing one undo step and a pause of more than 1.2 s two', () => {
    const clock = new FakeClock();
    const store = new EditStore(clock);
    typed(store, clock, 'Hello', 200);
    expect(store.get('f', 'listing:play:en-US:title')?.op).toMatchObject({ value: 'Hello' });
    store.undo('f');
    expect(store.count('f')).toBe(0);
    store.redo('f');
    store.set('f', title('Hello!'), 'listings', 'Saved');
    clock.advance(1300);
    store.set('f', title('Hello!?'), 'listings', 'Saved');
    store.undo('f');
    expect(store.get('f', 'listing:play:en-US:title')?.op).toMatchObject({ value: 'Hello!' });
  });

  it('drops the pending edit when typed back to the saved value but keeps an undo step', () => {
    const clock = new FakeClock();
    const store = new EditStore(clock);
    store.set('f', title('New'), 'listings', 'Saved');
    clock.advance(2000);
    store.set('f', title('Saved'), 'listings', 'Saved');
    expect(store.count('f')).toBe(0);
    expect(store.canUndo('f')).toBe(true);
    store.undo('f');
    expect(store.count('f')).toBe(1);
  });

  it('brings discarded edits back with undo, clears a save for good, and keeps other areas', () => {
    const store = new EditStore(new FakeClock());
    store.set('f', title('T'), 'listings', '');
    store.set('f', { kind: 'config', path: 'x', value: 1 }, 'appinfo', null);
    store.clear('f', 'listings', { undoable: true });
    expect(store.count('f', 'listings')).toBe(0);
    store.undo('f');
    expect(store.count('f', 'listings')).toBe(1);
    store.clear('f', 'listings', { undoable: false });
    expect(store.count('f')).toBe(1);
    expect(store.canUndo('f')).toBe(false);
    expect(store.dirtyProjects()).toEqual(['f']);
    expect(store.ops('f', 'appinfo')).toEqual([{ kind: 'config', path: 'x', value: 1 }]);
  });

  it('keeps at most 200 undo steps and tells listeners', () => {
    const clock = new FakeClock();
    const store = new EditStore(clock);
    let told = 0;
    store.subscribe(() => told++);
    for (let i = 0; i < 250; i++) {
      store.set('f', title(`v${i}`), 'listings', '');
      clock.advance(1500);
    }
    let steps = 0;
    while (store.canUndo('f')) {
      store.undo('f');
      steps++;
    }
    expect(steps).toBe(200);
    expect(told).toBe(450);
  });
});
