// The palette as the frame opens it. The commands are built here rather than in the frame, so
// that their builder loads with the palette, when it is first opened.
import { useMemo } from 'react';
import { buildCommands, type CommandInputs } from './commands';
import { CommandPalette } from './CommandPalette';

export interface ShellPaletteProps {
  inputs: CommandInputs;
  onClose: () => void;
}

export function ShellPalette({ inputs, onClose }: ShellPaletteProps) {
  const commands = useMemo(() => buildCommands(inputs), [inputs]);
  return <CommandPalette commands={commands} onClose={onClose} />;
}
