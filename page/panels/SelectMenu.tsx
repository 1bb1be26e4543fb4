// The drop-down of the settings panel: grouped options, tags, descriptions and a default marker.
import { useEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';

export interface SelectOption {
  value: string;
  label: string;
  tags?: string | null;
  description?: string;
}

export interface SelectGroup {
  label: string;
  textColor: string;
  options: SelectOption[];
}

export interface SelectMenuProps {
  value: string | undefined;
  onChange(value: string): void;
  options?: SelectOption[];
  optionGroups?: SelectGroup[];
  placeholder?: string;
  style?: CSSProperties;
  disabled?: boolean;
  defaultValue?: string;
  ariaLabel?: string;
}

const boldDigits = (text: string): ReactNode[] =>
  text.split(/(\d+)/).map((part, i) => (/^\d+$/.test(part) ? <b key={i}>{part}</b> : part));

export function formatLabel(label: string): ReactNode {
  const at = label.indexOf(': ');
  if (at < 0) return label;
  return (
    <>
      <b>{label.slice(0, at)}</b>
      {': '}
      {boldDigits(label.slice(at + 2))}
    </>
  );
}

export function SelectMenu(props: SelectMenuProps) {
  const {
    value,
    onChange,
    options,
    optionGroups,
    placeholder = 'Select...',
    style,
    disabled = false,
    defaultValue,
  } = props;
  const [open, setOpen] = useState(false);
  const [tip, setTip] = useState<{ text: string; x: number; y: number } | null>(null);
  const box = useRef<HTMLDivElement>(null);
  const groups: SelectGroup[] = optionGroups ?? [{ label: '', textColor: 'var(--theme-text)', options: options ?? [] }];
  const selected = groups.flatMap((g) => g.options).find((o) => o.value === value);

  useEffect(() => {
    if (!open) return;
    const outside = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', outside);
    return () => document.removeEventListener('mousedown', outside);
  }, [open]);

  const choose = (v: string) => {
    onChange(v);
    setOpen(false);
    setTip(null);
  };

  const marker = <i className="select-default-marker">default</i>;
  return (
    <div ref={box} className="select-menu" style={{ position: 'relative', ...style }}>
      <button
        type="button"
        className="select-menu-button"
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-label={props.ariaLabel}
        disabled={disabled}
        style={disabled ? { opacity: 0.5, cursor: 'not-allowed' } : undefined}
        onClick={() => !disabled && setOpen((o) => !o)}
      >
        <span className="select-menu-label">{selected ? formatLabel(selected.label) : placeholder}</span>
        {selected?.tags && <span className="select-tags">{boldDigits(selected.tags)}</span>}
        <span aria-hidden="true">{open ? '▲' : '▼'}</span>
      </button>
      {open && (
        <div className="select-menu-list" role="listbox">
          {groups.map((g) => (
            <div key={g.label || 'all'} role="group" aria-label={g.label || undefined}>
              {optionGroups && <div className="select-group-header">{g.label.toUpperCase()}</div>}
              {g.options.map((o) => {
                const isDefault = defaultValue !== undefined && o.value === defaultValue;
                return (
                  <div
                    key={o.value}
                    role="option"
                    aria-selected={o.value === value}
                    className={`select-option${o.value === value ? ' select-option-selected' : ''}`}
                    style={{ color: g.textColor }}
                    onClick={() => choose(o.value)}
                  >
                    <div className="select-option-line">
                      <span className={isDefault ? 'select-option-default' : undefined}>{formatLabel(o.label)}</span>
                      {o.tags && <span className="select-tags">{boldDigits(o.tags)}</span>}
                      {isDefault && !o.description && marker}
                    </div>
                    {o.description && (
                      <div
                        className="select-option-description"
                        onMouseMove={(e) => setTip({ text: o.description!, x: e.clientX + 14, y: e.clientY + 10 })}
                        onMouseLeave={() => setTip(null)}
                      >
                        <span>{o.description}</span>
                        {isDefault && marker}
                      </div>
                    )}
                  </div>
                );
              })}
            </div>
          ))}
        </div>
      )}
      {tip && (
        <div className="select-tooltip" style={{ position: 'fixed', left: tip.x, top: tip.y, maxWidth: 260 }}>
          {tip.text}
        </div>
      )}
    </div>
  );
}
