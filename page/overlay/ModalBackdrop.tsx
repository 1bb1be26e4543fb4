// The dimmed layer behind a modal dialog of the overlay; a click on it closes the dialog.
export function ModalBackdrop({ className, zIndex, onClick }: { className: string; zIndex: number; onClick(): void }) {
  return (
    <div
      className={className}
      style={{ position: 'fixed', inset: 0, background: 'var(--theme-backdrop)', zIndex }}
      onClick={onClick}
    />
  );
}
