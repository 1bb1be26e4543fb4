// What the overlay's controls call. The workflow, the hotkey actions and the panels supply them.
export interface OverlayActions {
  startDragging(): void;
  openSite(): void;
  togglePrivacy(): void;
  toggleQuickReference(): void;
  toggleSettings(): void;
  startDemo(): void;
  toggleMode(): void;
  // The toast's "Fix": opens the settings panel and hides the toast.
  fixConflicts(): void;
  resetSession(): void;
}
