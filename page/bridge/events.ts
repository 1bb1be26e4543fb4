// Names of the events the page listens to.

export const EVENTS = {
  hotkeyTriggered: 'hotkey-triggered',
  hotkeyRegistrationResults: 'hotkey-registration-results',
  hotkeyConflicts: 'hotkey-conflicts',
  // The hotkeys reach the overlay only while it has the focus (a Wayland session without the
  // desktop's global shortcuts).
  hotkeysNeedFocus: 'hotkeys-need-focus',
  generateChunk: 'generate:chunk',
  debugChunk: 'debug:chunk',
  enhanceChunk: 'enhance:chunk',
  windowMoved: 'window:moved',
  windowResized: 'window:resized',
  // The core asks the page to end the program (window closed, SIGTERM, SIGINT, session end).
  exitRequested: 'exit-requested',
} as const;

export type EventName = (typeof EVENTS)[keyof typeof EVENTS];

// The chunk event of each streaming command.
export const CHUNK_EVENT = {
  generate: EVENTS.generateChunk,
  debug: EVENTS.debugChunk,
  enhance: EVENTS.enhanceChunk,
} as const;

export interface ChunkPayload {
  content: string;
}

export interface HotkeyTriggeredPayload {
  action: string;
  state: 'pressed' | 'released';
}
