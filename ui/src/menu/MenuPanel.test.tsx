import { cleanup, render } from '@testing-library/react';
import { createRef } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MenuPanelView, type MenuBridge } from './MenuPanel';
import type { MenuNodeJson } from './logic';

afterEach(cleanup);

const bridge = new Proxy({}, { get: () => vi.fn(() => () => {}) }) as MenuBridge;
const nodes: MenuNodeJson[] = [
  { kind: 'item', id: 'tray-open', label: 'tidewarden\u2019ı aç', enabled: true },
  { kind: 'sub', key: 'apps', label: 'Uygulamalar', items: [] },
];

describe('the panel title', () => {
  // The title is drawn in upper case in the page's language; Turkish would write the product's
  // name with "İ".
  it.each([
    [[], 'tidewarden', 'en'],
    [['apps'], 'Uygulamalar', null],
  ])('under path %j reads %s with the language %s', (path, text, lang) => {
    render(
      <MenuPanelView lang="tr" bridge={bridge} panelRef={createRef()} nodes={nodes} path={path} focusFirst={false} pinned={false} hasParent={false} />,
    );
    const title = document.querySelector('.tm-title')!;
    expect(title.textContent).toBe(text);
    expect(title.querySelector('[lang]')?.getAttribute('lang') ?? null).toBe(lang);
  });
});
