import { useEffect, useMemo, useRef, useState } from 'react';
import type { WindowInfo } from '../bridge';
import { ModalBackdrop } from './ModalBackdrop';

export interface WindowPickerProps {
  windows: WindowInfo[];
  onSelect(window: WindowInfo): void;
  onClose(): void;
  selectedIndex: number;
  onSelectedIndexChange(index: number): void;
  onFilteredCountChange(count: number): void;
  confirmTrigger: number;
  scrollUpLabel?: string;
  scrollDownLabel?: string;
  confirmLabel?: string;
}

export function filterWindows(windows: WindowInfo[], filter: string): WindowInfo[] {
  const needle = filter.trim().toLowerCase();
  if (!needle) return windows;
  return windows.filter(
    (w) => w.title.toLowerCase().includes(needle) || (w.app_name ?? '').toLowerCase().includes(needle),
  );
}

export function pickerCountText(shown: number, total: number, filtered: boolean): string {
  return `${shown} of ${total} window${total === 1 ? '' : 's'}${filtered ? ' (filtered)' : ''}`;
}

export function pickerNavigationText(up?: string, down?: string, confirm?: string): string {
  const nav = up && down ? `${up}/${down} to navigate` : 'Scroll Up/Down to navigate';
  return `${nav}, ${confirm ? `${confirm} to select` : 'Capture Window to select'}`;
}

export function WindowPicker(props: WindowPickerProps) {
  const { windows, selectedIndex, onSelectedIndexChange, onFilteredCountChange, onSelect, onClose, confirmTrigger } =
    props;
  const [filter, setFilter] = useState('');
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const filtering = filter.trim() !== '';
  const shown = useMemo(() => filterWindows(windows, filter), [windows, filter]);

  useEffect(() => input.current?.focus(), []);
  useEffect(() => onFilteredCountChange(shown.length), [shown.length, onFilteredCountChange]);
  useEffect(() => {
    if (shown.length > 0 && selectedIndex >= shown.length) onSelectedIndexChange(shown.length - 1);
  }, [shown.length, selectedIndex, onSelectedIndexChange]);
  useEffect(() => {
    list.current?.querySelector<HTMLElement>('[aria-selected="true"]')?.scrollIntoView?.({ block: 'nearest' });
  }, [selectedIndex, shown]);

  // Only a new count means a new confirm; the value the picker opened with is not one.
  const seen = useRef(new Set([confirmTrigger]));
  const latest = useRef({ shown, selectedIndex, onSelect });
  latest.current = { shown, selectedIndex, onSelect };
  useEffect(() => {
    if (seen.current.has(confirmTrigger)) return;
    seen.current.add(confirmTrigger);
    const { shown: now, selectedIndex: i, onSelect: choose } = latest.current;
    if (i >= 0 && i < now.length) choose(now[i]);
  }, [confirmTrigger]);

  return (
    <>
      <ModalBackdrop className="window-picker-backdrop" zIndex={1000} onClick={onClose} />
      <div
        className="window-picker"
        role="dialog"
        aria-modal="true"
        aria-label="Select Window to Capture"
        style={{
          position: 'fixed',
          left: '50%',
          top: '50%',
          transform: 'translate(-50%, -50%)',
          zIndex: 1001,
          background: 'var(--theme-bg)',
          color: 'var(--theme-text)',
          border: '1px solid var(--theme-border)',
          borderRadius: 8,
          padding: 16,
          width: 380,
          maxWidth: 'calc(100vw - 16px)',
          maxHeight: 420,
          boxSizing: 'border-box',
          boxShadow: '0 8px 32px var(--theme-shadow-md)',
          display: 'flex',
          flexDirection: 'column',
        }}
      >
        <div
          style={{
            display: 'flex',
            justifyContent: 'space-between',
            alignItems: 'center',
            fontSize: 'var(--fs-base)',
            fontWeight: 600,
          }}
        >
          <span>Select Window</span>
          <button
            type="button"
            aria-label="Close"
            onClick={onClose}
            style={{
              background: 'transparent',
              border: 'none',
              color: 'var(--theme-text-secondary)',
              cursor: 'pointer',
              fontSize: 'var(--fs-base)',
            }}
          >
            ✕
          </button>
        </div>
        <input
          ref={input}
          className="window-picker-filter"
          placeholder="Filter windows..."
          value={filter}
          spellCheck={false}
          autoComplete="off"
          onChange={(e) => {
            setFilter(e.target.value);
            onSelectedIndexChange(0);
          }}
        />
        <div
          ref={list}
          role="listbox"
          aria-label="Available windows"
          style={{
            overflowY: 'auto',
            flex: '1 1 auto',
            minHeight: 0,
            display: 'flex',
            flexDirection: 'column',
            gap: 2,
          }}
        >
          {shown.length === 0 && (
            <div
              style={{
                padding: 12,
                textAlign: 'center',
                color: 'var(--theme-text-secondary)',
                fontSize: 'var(--fs-sm)',
              }}
            >
              {filtering ? 'No matching windows found' : 'No windows available'}
            </div>
          )}
          {shown.map((w, i) => {
            const on = i === selectedIndex;
            return (
              <button
                key={w.id}
                type="button"
                role="option"
                aria-selected={on}
                onMouseEnter={() => onSelectedIndexChange(i)}
                onClick={() => onSelect(w)}
                style={{
                  display: 'block',
                  width: '100%',
                  textAlign: 'left',
                  padding: '6px 8px',
                  borderRadius: 4,
                  cursor: 'pointer',
                  color: 'var(--theme-text)',
                  boxSizing: 'border-box',
                  background: on ? 'var(--theme-bg-secondary)' : 'transparent',
                  border: on ? '1px solid var(--theme-border)' : '1px solid transparent',
                }}
              >
                <span
                  className="window-title"
                  style={{
                    display: 'block',
                    fontSize: 'var(--fs-sm)',
                    fontWeight: 500,
                    whiteSpace: 'nowrap',
                    overflow: 'hidden',
                    textOverflow: 'ellipsis',
                  }}
                >
                  {w.title}
                </span>
                <span
                  style={{ display: 'flex', gap: 8, fontSize: 'var(--fs-2xs)', color: 'var(--theme-text-secondary)' }}
                >
                  {w.app_name && <span className="window-app">{w.app_name}</span>}
                  <span className="window-size">{`${w.width}x${w.height}`}</span>
                </span>
              </button>
            );
          })}
        </div>
        <div
          className="window-picker-footer-row"
          style={{
            borderTop: '1px solid var(--theme-border)',
            marginTop: 8,
            paddingTop: 6,
            fontSize: 'var(--fs-2xs)',
            color: 'var(--theme-text-secondary)',
            textAlign: 'center',
          }}
        >
          <span className="window-picker-footer">{pickerCountText(shown.length, windows.length, filtering)}</span>
          <span className="window-picker-nav" style={{ opacity: 0.7, marginLeft: 8 }}>
            {pickerNavigationText(props.scrollUpLabel, props.scrollDownLabel, props.confirmLabel)}
          </span>
        </div>
      </div>
    </>
  );
}
