// The standard menu of a text field: Cut, Copy, Paste and Select all.
import { commandKeyText } from '../../ds/names';
import { copyText } from '../../lib/clipboard';
import { translate } from '../../lib/i18n';
import { normalizeMenuItems, type Item } from './model';

export { copyText };

type Field = HTMLInputElement | HTMLTextAreaElement;

function isField(element: HTMLElement): element is Field {
  return 'selectionStart' in element;
}

function shortcut(letter: string): string {
  return `${commandKeyText()} ${letter}`;
}

/** The field's menu, its items working on the selection the field has now. */
export function textFieldMenu(element: HTMLElement): (Item | 'sep')[] {
  const field = isField(element) ? element : null;
  const readOnly = field ? field.readOnly || field.disabled : false;
  const password = field?.type === 'password';
  const start = field?.selectionStart ?? null;
  const end = field?.selectionEnd ?? null;
  const selected =
    field && start !== null && end !== null
      ? field.value.slice(start, end)
      : (document.getSelection()?.toString() ?? '');
  const restore = () => {
    element.focus();
    if (field && field.type !== 'number' && field.type !== 'email' && start !== null && end !== null) {
      try {
        field.setSelectionRange(start, end);
      } catch {
        // Some input types have no selection.
      }
    }
  };
  const nothing = selected === '';
  return normalizeMenuItems([
    {
      label: translate('cm.cut'),
      icon: 'edit',
      shortcut: shortcut('X'),
      disabled: readOnly || password || nothing,
      onSelect: () => {
        restore();
        void copyText(selected).then(() => {
          restore();
          document.execCommand('delete');
        });
      },
    },
    {
      label: translate('cm.copy'),
      icon: 'copy',
      shortcut: shortcut('C'),
      disabled: password || nothing,
      onSelect: () => {
        void copyText(selected);
        restore();
      },
    },
    {
      label: translate('cm.paste'),
      icon: 'clipboard',
      shortcut: shortcut('V'),
      disabled: readOnly,
      onSelect: () => {
        restore();
        let reading: Promise<string>;
        try {
          reading = navigator.clipboard.readText();
        } catch {
          return;
        }
        reading.then(
          (text) => {
            restore();
            document.execCommand('insertText', false, text);
          },
          () => {},
        );
      },
    },
    'sep',
    {
      label: translate('cm.selectAll'),
      icon: 'grid',
      shortcut: shortcut('A'),
      onSelect: () => {
        element.focus();
        if (field) field.select();
        else document.execCommand('selectAll');
      },
    },
  ]);
}
