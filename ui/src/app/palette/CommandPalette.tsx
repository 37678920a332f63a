// The keyboard launcher: every app, screen, tab and action, filtered by a fuzzy match.
import { Fragment, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { Keys } from '../../ds/controls';
import { Icon } from '../../ds/icons';
import { AppIcon } from '../../ds/marks';
import { commandKeyText } from '../../ds/names';
import { translate } from '../../lib/i18n';
import { rankCommands, type PaletteCommand } from './commands';

export interface CommandPaletteProps {
  commands: readonly PaletteCommand[];
  onClose: () => void;
}

export function CommandPalette({ commands, onClose }: CommandPaletteProps) {
  const [query, setQuery] = useState('');
  const [active, setActive] = useState(0);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    const before = document.activeElement;
    field.current?.focus();
    return () => {
      if (before instanceof HTMLElement && before.isConnected && before !== document.body) before.focus();
    };
  }, []);

  const rows = rankCommands(commands, query);
  const grouped = query.trim() === '';
  const shown = Math.min(active, Math.max(0, rows.length - 1));

  useEffect(() => {
    document.getElementById(`pi-${shown}`)?.scrollIntoView?.({ block: 'nearest' });
  }, [shown]);

  const runRow = (command: PaletteCommand | undefined) => {
    if (!command) return;
    onClose();
    command.run();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    switch (event.key) {
      case 'ArrowDown':
        event.preventDefault();
        setActive(Math.min(rows.length - 1, shown + 1));
        break;
      case 'ArrowUp':
        event.preventDefault();
        setActive(Math.max(0, shown - 1));
        break;
      case 'Enter':
        event.preventDefault();
        runRow(rows[shown]);
        break;
      case 'Escape':
        event.preventDefault();
        onClose();
        break;
      case 'Tab':
        event.preventDefault();
        break;
      default:
        break;
    }
  };

  return (
    <div
      className="scrim"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div className="palette" role="dialog" aria-modal="true" aria-label={translate('palette.title')} onKeyDown={onKeyDown}>
        <div className="palette-in">
          <Icon name="search" />
          <input
            ref={field}
            value={query}
            placeholder={translate('palette.placeholder')}
            role="combobox"
            aria-expanded="true"
            aria-controls="palette-list"
            aria-activedescendant={rows.length > 0 ? `pi-${shown}` : undefined}
            aria-autocomplete="list"
            spellCheck={false}
            onChange={(event) => {
              setQuery(event.target.value);
              setActive(0);
            }}
          />
          <Keys keys={['Esc']} />
        </div>
        <div className="palette-list" id="palette-list" role="listbox" aria-label={translate('palette.results')}>
          {rows.length === 0 && <div className="palette-empty">{translate('palette.none', { q: query })}</div>}
          {rows.map((command, i) => (
            <Fragment key={command.id}>
              {grouped && (i === 0 || rows[i - 1].group !== command.group) && (
                <div className="palette-group" role="presentation">
                  {command.group}
                </div>
              )}
              <div
                id={`pi-${i}`}
                role="option"
                aria-selected={i === shown}
                className="palette-item"
                onMouseMove={() => {
                  if (i !== shown) setActive(i);
                }}
                onClick={() => runRow(command)}
              >
                {command.app ? (
                  <AppIcon name={command.app.name} src={command.app.icon ?? null} />
                ) : (
                  <Icon name={command.icon ?? 'arrowRight'} />
                )}
                <span>{command.title}</span>
                {command.hint && <span className="hint">{command.hint}</span>}
              </div>
            </Fragment>
          ))}
        </div>
        <div className="palette-foot">
          <span>
            <Keys keys={['↑', '↓']} />
            {translate('palette.move')}
          </span>
          <span>
            <Keys keys={['↵']} />
            {translate('palette.open')}
          </span>
          <span>
            <Keys keys={[commandKeyText(), 'K']} />
            {translate('palette.toggle')}
          </span>
        </div>
      </div>
    </div>
  );
}
