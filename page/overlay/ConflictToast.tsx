// The status bar sits on the same bottom edge and above it; while a status is shown the toast
// moves up over the bar so that "Fix" stays reachable.
export function ConflictToast({ count, onFix, aboveStatus }: { count: number; onFix(): void; aboveStatus: boolean }) {
  return (
    <div
      className="hotkey-conflict-toast"
      role="status"
      style={{
        position: 'fixed',
        bottom: aboveStatus ? 'calc(0.75rem + 24px)' : '0.75rem',
        left: '50%',
        transform: 'translateX(-50%)',
        zIndex: 50,
        padding: '0.375rem 0.75rem',
        borderRadius: '0.25rem',
        fontSize: '0.75rem',
        whiteSpace: 'nowrap',
        background: 'rgba(127, 29, 29, 0.9)',
        display: 'flex',
        alignItems: 'center',
      }}
    >
      <span style={{ color: '#fca5a5' }}>{`⚠️ ${count} hotkey conflict(s)`}</span>
      <button type="button" className="toast-fix" onClick={onFix}>
        Fix
      </button>
    </div>
  );
}
