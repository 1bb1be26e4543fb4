import type { CSSProperties } from 'react';

export interface AppMarkProps {
  size?: number | string;
  style?: CSSProperties;
}

// The two-part mark: a pair of code brackets (coding) and a small node graph (system design),
// each in the colour the mode gives it.
export function AppMark({ size = '1em', style }: AppMarkProps) {
  return (
    <svg viewBox="0 0 500 500" width={size} height={size} style={style} aria-hidden="true" focusable="false">
      <path
        style={{ fill: 'var(--icon-code-color, currentColor)' }}
        d="M150 110 40 250l110 140 44-35-82-105 82-105zM262 70h52L238 430h-52z"
      />
      <path
        style={{ fill: 'var(--icon-system-color, currentColor)' }}
        d="M400 90a50 50 0 1 1-47 67l-52 30 1 6v14l52 30a50 50 0 1 1-14 33l-57-33a50 50 0 0 1 0-60l57-33a50 50 0 0 1 60-54zm-40 250a50 50 0 1 1 0 100 50 50 0 0 1 0-100z"
      />
    </svg>
  );
}
