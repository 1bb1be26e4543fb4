// One hotkey row: shows the binding as chips and records a new one on click.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import type { HotkeyAction, Hotkeys } from '../bridge';
import { modifierSymbol } from '../shared/platform';
import { keyGlyph, recordKeyPress } from './hotkeyRecording';

export interface HotkeyInputProps {
  label: string;
  value: string;
  onChange(binding: string): void;
  index: number;
  allHotkeys: Partial<Hotkeys>;
  hotkeyKey: HotkeyAction;
  recommended: boolean;
}

export function HotkeyInput({ label, value, onChange, index, allHotkeys, hotkeyKey, recommended }: HotkeyInputProps) {
  const [recording, setRecording] = useState(false);
  const [hovered, setHovered] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!recording) return;
    field.current?.focus();
    field.current?.select();
  }, [recording]);

  const stop = () => {
    setRecording(false);
    setError(null);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    e.preventDefault();
    e.stopPropagation();
    if (e.key === 'Escape') return stop();
    if (e.key === 'Enter') {
      if (!error) stop();
      return;
    }
    const recorded = recordKeyPress(e, hotkeyKey, allHotkeys);
    if (!recorded) return;
    if ('error' in recorded) setError(recorded.error);
    else {
      setError(null);
      onChange(recorded.binding);
    }
  };

  const parts = value.split('+');
  return (
    <div className={`hotkey-row${index % 2 === 1 ? ' hotkey-row-odd' : ''}`} data-action={hotkeyKey}>
      <div className="hotkey-row-main">
        <span className="hotkey-label">
          {label}
          {recommended && <span className="hotkey-recommended">recommended</span>}
        </span>
        {recording ? (
          <input
            ref={field}
            className={`hotkey-field${error ? ' hotkey-field-error' : ''}`}
            readOnly
            value={value}
            placeholder="Press keys..."
            aria-label={`${label} hotkey`}
            onKeyDown={onKeyDown}
            onBlur={stop}
          />
        ) : (
          <button
            type="button"
            className={`hotkey-binding${hovered ? ' hotkey-binding-hover' : ''}`}
            title="Click to edit"
            aria-label={`${label}: ${value}`}
            onMouseEnter={() => setHovered(true)}
            onMouseLeave={() => setHovered(false)}
            onClick={() => setRecording(true)}
          >
            {parts.map((p, i) =>
              i < parts.length - 1 ? (
                <span key={i}>
                  <span className="hotkey-chip">{modifierSymbol(p)}</span>
                  <span className="hotkey-plus">+</span>
                </span>
              ) : (
                <span key={i} className="hotkey-key">
                  {keyGlyph(p)}
                </span>
              ),
            )}
          </button>
        )}
      </div>
      {recording && error && (
        <div className="hotkey-error" role="alert">
          {error}
        </div>
      )}
    </div>
  );
}
