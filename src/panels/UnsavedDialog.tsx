// The modal both panels ask with before closing over unsaved edits.
import { useEffect, useRef } from 'react';

export interface UnsavedDialogProps {
  text: string;
  onDiscard(): void;
  onStay(): void;
  onSave(): void;
}

export function UnsavedDialog({ text, onDiscard, onStay, onSave }: UnsavedDialogProps) {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => box.current?.focus(), []);
  return (
    <div className="panel-dialog-backdrop" onClick={(e) => e.stopPropagation()}>
      <div
        ref={box}
        className="panel-dialog"
        role="alertdialog"
        aria-modal="true"
        aria-label="Unsaved Changes"
        tabIndex={-1}
        onKeyDown={(e) => {
          if (e.key !== 'Escape') return;
          e.preventDefault();
          e.stopPropagation();
          e.nativeEvent.stopImmediatePropagation();
          onStay();
        }}
      >
        <div className="panel-dialog-title">Unsaved Changes</div>
        <p>{text}</p>
        <div className="panel-dialog-buttons">
          <button type="button" onClick={onDiscard}>
            Discard
          </button>
          <button type="button" onClick={onStay}>
            Stay
          </button>
          <button type="button" className="panel-primary" onClick={onSave}>
            Save
          </button>
        </div>
      </div>
    </div>
  );
}
