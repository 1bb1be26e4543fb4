import type { CSSProperties } from 'react';
import { textRem } from '../render/sizes';
import './answers.css';

const headingBase: CSSProperties = {
  color: 'var(--theme-text)',
  marginBottom: 6,
  borderLeft: '5px solid color-mix(in srgb, var(--theme-accent) 15%, transparent)',
  padding: '4px 8px',
  letterSpacing: '0.01em',
  background: 'color-mix(in srgb, var(--theme-accent) 5%, var(--theme-bg))',
  borderRadius: '0 4px 4px 0',
};

export function CodingHeading({ label, fontSize, isFirst }: { label: string; fontSize: number; isFirst: boolean }) {
  return (
    <h2 style={{ ...headingBase, fontSize: textRem(fontSize, 2), fontWeight: 600, marginTop: isFirst ? 0 : 12 }}>
      {label}
    </h2>
  );
}

export function DesignHeading({
  label,
  fontSize,
  isFirst,
  startsGroup,
}: {
  label: string;
  fontSize: number;
  isFirst: boolean;
  startsGroup: boolean;
}) {
  const heading = (
    <h2 style={{ ...headingBase, fontSize: textRem(fontSize, 4), fontWeight: 700, marginTop: 0 }}>{label}</h2>
  );
  if (isFirst) return heading;
  if (startsGroup) {
    return <div style={{ marginTop: 24, borderTop: '1px solid var(--theme-border)', paddingTop: 24 }}>{heading}</div>;
  }
  return <div style={{ marginTop: 20 }}>{heading}</div>;
}

export function SectionGroupHeader({ label, fontSize }: { label: string; fontSize: number }) {
  return (
    <div
      className="section-group-header"
      style={{
        margin: '32px -20px 24px',
        padding: '6px 20px',
        background: 'color-mix(in srgb, var(--theme-accent) 10%, var(--theme-bg))',
        borderTop: '2px solid color-mix(in srgb, var(--theme-accent) 40%, transparent)',
        borderBottom: '1px solid color-mix(in srgb, var(--theme-accent) 20%, transparent)',
        textAlign: 'center',
        textTransform: 'uppercase',
        letterSpacing: '0.08em',
        color: 'var(--theme-accent)',
        fontWeight: 600,
        fontSize: textRem(fontSize, 2),
      }}
    >
      {label}
    </div>
  );
}

// The code section's cursor: an accent bar near the block's bottom right corner.
export function CodingCursor() {
  return <span className="streaming-cursor" style={{ position: 'absolute', right: 8, bottom: 8 }} aria-hidden="true" />;
}

export function DesignCursor() {
  return (
    <span
      className="design-streaming-cursor"
      aria-hidden="true"
      style={{
        position: 'absolute',
        right: 4,
        bottom: 4,
        width: 1,
        height: 14,
        background: 'var(--theme-text-secondary)',
      }}
    />
  );
}
