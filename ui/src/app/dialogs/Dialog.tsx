// The modal dialog frame: a dimmed scrim with a centred card (title row, scrolling body,
// optional action row). The owner renders it while it should show and removes it on close.
import { useEffect, useId, useRef, type KeyboardEvent, type MouseEvent, type ReactNode } from 'react';
import { Icon, isIconName, type IconName } from '../../ds/icons';
import { cx } from '../../ds/tone';
import { translate } from '../../lib/i18n';

export interface DialogProps {
  title: ReactNode;
  icon?: IconName;
  children?: ReactNode;
  actions?: ReactNode;
  onClose: () => void;
  wide?: boolean;
}

function focusable(element: Element | null): element is HTMLElement {
  return (
    element instanceof HTMLElement &&
    element.isConnected &&
    element !== document.body &&
    !(element as HTMLButtonElement).disabled
  );
}

export function Dialog({ title, icon, children, actions, onClose, wide }: DialogProps) {
  const headingId = useId();
  const box = useRef<HTMLDivElement>(null);

  // Focus moves into the dialog and comes back where it was when the dialog goes.
  useEffect(() => {
    const before = document.activeElement;
    box.current?.focus({ preventScroll: true });
    return () => {
      if (focusable(before)) before.focus({ preventScroll: true });
    };
  }, []);

  const onScrimDown = (event: MouseEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget) onClose();
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'Escape') return;
    event.stopPropagation();
    onClose();
  };

  return (
    <div className="ds-scrim" onMouseDown={onScrimDown}>
      <div
        ref={box}
        className={cx('ds-dialog', wide && 'wide')}
        role="dialog"
        aria-modal="true"
        aria-labelledby={headingId}
        tabIndex={-1}
        onKeyDown={onKeyDown}
      >
        <div className="ds-dialog-h">
          <h2 id={headingId}>
            {isIconName(icon) && (
              <span className="ds-sec-ic">
                <Icon name={icon} />
              </span>
            )}
            {title}
          </h2>
          <button
            type="button"
            className="btn btn-ghost btn-sm ds-x"
            aria-label={translate('common.close')}
            onClick={onClose}
          >
            <Icon name="x" />
          </button>
        </div>
        <div className="ds-dialog-b">{children}</div>
        {actions !== undefined && actions !== null && actions !== false && <div className="ds-dialog-f">{actions}</div>}
      </div>
    </div>
  );
}
