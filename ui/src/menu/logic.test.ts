import { describe, expect, it } from 'vitest';
import {
  filterMenuItems,
  isPinGesture,
  keepActiveRow,
  resolveMenuPath,
  splitMenuLabel,
  stepEnabled,
  type MenuNodeJson,
  type MenuRow,
} from './logic';

const item = (id: string, label = id, enabled = true): MenuNodeJson => ({ kind: 'item', id, label, enabled });
const model: MenuNodeJson[] = [
  item('tray-open', 'Open tidewarden'),
  { kind: 'sep' },
  { kind: 'sub', key: 'apps', label: 'Apps', items: [item('tray-app:a', 'Moon Tide  ·  App Store: Live'), item('tray-none', 'x', false)] },
  item('tray-quit', 'Quit tidewarden'),
];
const rows = (nodes: MenuNodeJson[]) => nodes.filter((n): n is MenuRow => n.kind !== 'sep');

describe('menu panel rules', () => {
  it.each([
    [[], 'tidewarden', false, 4],
    [['apps'], 'Apps', false, 2],
    [['my-games'], 'my games', true, 0],
  ])('path %j: title %s, gone %s', (path, title, gone, count) => {
    const r = resolveMenuPath(model, path, 'tidewarden');
    expect([r.title, r.gone, r.nodes.length]).toEqual([title, gone, count]);
  });

  it.each([
    ['Name  ·  state', 'Name', 'state'],
    ['·x', '·x', null],
    ['plain ', 'plain', null],
    ['a · ', 'a', null],
  ])('label %j splits into %j and %j', (label, text, value) => expect(splitMenuLabel(label)).toEqual({ text, value }));

  it('filters by every word, dropping separators', () => {
    const nodes = [item('1', 'Mail Settings'), { kind: 'sep' } as MenuNodeJson, item('2', 'Main menu'), item('3', 'Other')];
    expect(filterMenuItems(nodes, 'ma se').map((n) => (n.kind === 'item' ? n.id : '-'))).toEqual(['1']);
    expect(filterMenuItems(nodes, '  ')).toHaveLength(4);
  });

  it('keeps the highlight on the same row and steps over disabled ones', () => {
    const before = rows(model);
    const after = [before[1], before[0]];
    expect(keepActiveRow(before, after, 0)).toBe(1);
    expect(keepActiveRow(before, [before[2]], 2)).toBe(0);
    expect(keepActiveRow(before, [], 1)).toBe(-1);
    const list = [item('a'), item('b', 'b', false), item('c')] as MenuRow[];
    expect(stepEnabled(list, 0, 1)).toBe(2);
    expect(stepEnabled(list, 2, 1)).toBe(0);
    expect(stepEnabled(list, -1, -1)).toBe(2);
  });

  it.each([
    [{ button: 1, ctrlKey: false, metaKey: false }, true],
    [{ button: 0, ctrlKey: true, metaKey: false }, true],
    [{ button: 0, ctrlKey: false, metaKey: true }, true],
    [{ button: 0, ctrlKey: false, metaKey: false }, false],
  ])('pin gesture %j: %s', (event, pin) => expect(isPinGesture(event)).toBe(pin));
});
