// The eight studio colours as a radio group of swatches.
import { Icon } from '../ds/icons';
import { studioColors, type StudioColor } from '../ds/marks';
import { translate } from '../lib/i18n';

export interface StudioColorSwatchesProps {
  value: string;
  onChange: (color: StudioColor) => void;
  name: string;
}

export function StudioColorSwatches({ value, onChange, name }: StudioColorSwatchesProps) {
  return (
    <div className="swatches" role="radiogroup" aria-label={`${translate('studio.color')} · ${name}`}>
      {studioColors.map((color) => (
        <button
          key={color}
          type="button"
          role="radio"
          aria-checked={value === color}
          className={`swatch studio-${color}`}
          title={translate(`color.${color}`)}
          aria-label={translate(`color.${color}`)}
          onClick={() => onChange(color)}
        >
          {value === color && <Icon name="check" />}
        </button>
      ))}
    </div>
  );
}
