import { useState, type CSSProperties, type ReactNode } from 'react';

const container: CSSProperties = { position: 'relative', display: 'inline-flex' };

// Right-aligned directly under the wrapped element, 4px below it.
export const TOOLTIP_BOX_STYLE: CSSProperties = {
  position: 'absolute',
  top: 'calc(100% + 4px)',
  right: 0,
  width: 220,
  background: 'var(--bg-secondary-effective)',
  border: '1px solid var(--theme-accent)',
  borderRadius: 4,
  padding: '8px 10px',
  fontSize: 'var(--fs-xs)',
  lineHeight: 1.4,
  color: 'var(--theme-text-secondary)',
  overflowWrap: 'anywhere',
  zIndex: 2000,
  pointerEvents: 'none',
  textAlign: 'left',
};

export interface HoverTooltipProps {
  content: ReactNode;
  children: ReactNode;
}

// Shows `content` while the pointer is over the wrapped element or it has the keyboard focus.
export function HoverTooltip({ content, children }: HoverTooltipProps) {
  const [shown, setShown] = useState(false);
  return (
    <span
      style={container}
      onMouseEnter={() => setShown(true)}
      onMouseLeave={() => setShown(false)}
      onFocus={() => setShown(true)}
      onBlur={() => setShown(false)}
    >
      {children}
      {shown && (
        <span role="tooltip" style={TOOLTIP_BOX_STYLE}>
          {content}
        </span>
      )}
    </span>
  );
}
