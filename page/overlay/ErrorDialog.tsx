import type { ErrorDialogState } from '../workflow/state';
import { ModalBackdrop } from './ModalBackdrop';

export function ErrorDialog({ dialog, onClose }: { dialog: ErrorDialogState; onClose(): void }) {
  return (
    <>
      <ModalBackdrop className="error-dialog-backdrop" zIndex={10000} onClick={onClose} />
      <div
        className="error-dialog"
        role="alertdialog"
        aria-modal="true"
        aria-label="Error"
        style={{
          position: 'fixed',
          left: '50%',
          top: '50%',
          transform: 'translate(-50%, -50%)',
          zIndex: 10001,
          background: 'var(--bg-effective)',
          border: '1px solid var(--theme-danger)',
          borderRadius: 8,
          padding: 16,
          maxWidth: 280,
          width: 'calc(100vw - 32px)',
          boxSizing: 'border-box',
          boxShadow: '0 4px 20px var(--theme-shadow-lg)',
          color: 'var(--theme-text)',
          // A long message scrolls inside the box, which never outgrows the window, so "OK" stays reachable.
          maxHeight: 'calc(100vh - 32px)',
          display: 'flex',
          flexDirection: 'column',
        }}
      >
        <div style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
          <span aria-hidden="true" style={{ fontSize: 'var(--fs-2xl)' }}>
            ⚠️
          </span>
          <span style={{ fontSize: '1rem', fontWeight: 600, color: 'var(--theme-danger)' }}>Error</span>
        </div>
        <div className="error-dialog-text" style={{ flex: '0 1 auto', minHeight: 0, overflowY: 'auto' }}>
          <p
            className="error-dialog-message"
            style={{ margin: '12px 0 0', fontSize: 'var(--fs-base)', lineHeight: 1.5, overflowWrap: 'anywhere' }}
          >
            {dialog.message}
          </p>
          {dialog.resolution && (
            <p
              className="error-dialog-resolution"
              style={{
                margin: '8px 0 0',
                fontSize: 'var(--fs-sm)',
                color: 'var(--theme-text-secondary)',
                fontStyle: 'italic',
                overflowWrap: 'anywhere',
              }}
            >
              {`💡 ${dialog.resolution}`}
            </p>
          )}
        </div>
        <button
          type="button"
          autoFocus
          style={{
            marginTop: 12,
            flexShrink: 0,
            width: '100%',
            background: 'var(--theme-danger)',
            color: 'var(--theme-on-semantic)',
            border: 'none',
            borderRadius: 4,
            fontSize: 'var(--fs-base)',
            fontWeight: 500,
            padding: '6px 0',
            cursor: 'pointer',
          }}
          onClick={onClose}
        >
          OK
        </button>
      </div>
    </>
  );
}
