// The modal both panels ask with before closing over unsaved edits.
import { useEffect, useImperativeHandle, useRef, type Ref } from 'react';

export interface UnsavedDialogProps {
  text: string;
  onDiscard(): void;
  onStay(): void;
  onSave(): void;
  // The dialog's box, for the panel that keeps the focus inside it.
  boxRef?: Ref<HTMLDivElement | null>;
}

export function UnsavedDialog({ text, onDiscard, onStay, onSave, boxRef }: UnsavedDialogProps) {
  const box = useRef<HTMLDivElement>(null);
  useImperativeHandle<HTMLDivElement | null, HTMLDivElement | null>(boxRef, () => box.current, []);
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
