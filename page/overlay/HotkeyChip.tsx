import type { CSSProperties } from 'react';
import type { HotkeyAction, Settings } from '../bridge';
import { bindingOf, chipKey } from './hotkeys';

const plain: CSSProperties = { fontFamily: 'var(--font-mono)', fontSize: 'var(--fs-2xs)', fontWeight: 600 };
const boxed: CSSProperties = {
  fontFamily: 'var(--font-mono)',
  fontSize: 'var(--fs-2xs)',
  color: 'var(--theme-accent)',
  background: 'color-mix(in srgb, var(--theme-accent) 10%, transparent)',
  border: '1px solid color-mix(in srgb, var(--theme-accent) 40%, transparent)',
  borderRadius: 'var(--radius-sm)',
  padding: '0 3px',
};

export interface HotkeyChipProps {
  settings: Settings | null;
  action: HotkeyAction;
  boxed?: boolean;
  color?: string;
}

// Inside buttons the chip is a hint only: it stays out of the button's accessible name.
export function HotkeyChip({ settings, action, boxed: isBoxed = false, color }: HotkeyChipProps) {
  const style = isBoxed ? boxed : { ...plain, color: color ?? 'var(--theme-accent)' };
  return (
    <span className="hotkey-chip" data-action={action} aria-hidden="true" style={style}>
      {chipKey(bindingOf(settings, action))}
    </span>
  );
}
