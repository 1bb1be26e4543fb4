// Everything the window shows, drawn from App's state.
import { useCallback, useState, type CSSProperties, type ReactNode } from 'react';
import type { AppController } from '../workflow/controller';
import type { AppState } from '../workflow/state';
import { frameModifierClass } from '../workflow/frameState';
import { UPDATE_BANNER_HEIGHT, UpdateBanner, shouldShowUpdateBanner } from '../shared';
import { useStreamedValue } from '../streaming/streamStore';
import type { OverlayActions } from './actions';
import { ConflictToast } from './ConflictToast';
import { CONTENT_GAP, HomeLogo, HomeLogoSpacer, StatePanel, isStreamedViewShown } from './Content';
import { Controls } from './Controls';
import { ErrorDialog } from './ErrorDialog';
import { Header } from './Header';
import { PrivacyOverlay } from './PrivacyOverlay';
import { StatusBar } from './StatusBar';
import { WindowPicker } from './WindowPicker';
import './overlay.css';

const hasText = (t: string) => t !== '';

export function contentInsets(state: AppState, streaming: boolean, bannerShown: boolean) {
  const solution = state.workflowState === 'Solution';
  const side = solution || streaming ? 15 : 50;
  return {
    top: (solution ? 44 : 48) + (bannerShown ? UPDATE_BANNER_HEIGHT : 0),
    left: side,
    right: side,
    bottom: solution ? 35 : 50,
  };
}

export interface OverlayProps {
  controller: AppController;
  state: AppState;
  actions: OverlayActions;
  // The settings and quick-reference panels.
  panels?: ReactNode;
}

export function Overlay({ controller, state, actions, panels }: OverlayProps) {
  const { shell, flows } = controller;
  const anyStreamed = useStreamedValue(shell.streamed, hasText);
  const streaming = isStreamedViewShown(state, anyStreamed);
  // Dismissed until the program restarts.
  const [bannerDismissed, setBannerDismissed] = useState(false);
  const bannerShown = shouldShowUpdateBanner(state.appVersion ?? '', state.latestVersion ?? '', bannerDismissed);
  const insets = contentInsets(state, streaming, bannerShown);
  const hasInput = state.capturedImage !== null || state.clipboardText !== null;
  const packedTop = hasInput || state.workflowState !== 'Capture';
  const home = state.workflowState === 'Capture' && !hasInput;

  const highlight = useCallback((i: number) => shell.store.set({ highlightedIndex: i }), [shell]);
  const reportFilteredCount = useCallback((n: number) => shell.store.set({ filteredCount: n }), [shell]);

  const modifier = frameModifierClass(state);
  const frame: CSSProperties = {
    position: 'absolute',
    inset: 0,
    // A colour alone: the frame's glow is its style sheet's background image.
    backgroundColor: 'var(--bg-secondary-effective)',
    color: 'var(--theme-text)',
    overflow: 'hidden',
  };
  const hotkeys = state.settings?.hotkeys;

  return (
    <div
      className={modifier ? `workflow-border ${modifier}` : 'workflow-border'}
      data-workflow-state={state.workflowState}
      style={frame}
    >
      <Header state={state} actions={actions} />
      {bannerShown && (
        <div
          style={{
            position: 'absolute',
            top: 'var(--header-height)',
            left: 0,
            right: 0,
            height: UPDATE_BANNER_HEIGHT,
            zIndex: 9,
          }}
        >
          <UpdateBanner
            appVersion={state.appVersion ?? ''}
            latestVersion={state.latestVersion ?? ''}
            dismissed={bannerDismissed}
            onDismiss={() => setBannerDismissed(true)}
          />
        </div>
      )}
      <main
        className="app-content"
        style={{
          position: 'absolute',
          ...insets,
          display: 'flex',
          flexDirection: 'column',
          alignItems: 'center',
          gap: CONTENT_GAP,
          // On the home screen the logo and the space under the controls centre them; should they
          // still not fit, they start at the top rather than run under the header.
          justifyContent: packedTop || home ? 'flex-start' : 'center',
          pointerEvents: 'none',
          minHeight: 0,
        }}
      >
        {home && <HomeLogo state={state} areaHeight={`(100vh - ${insets.top + insets.bottom}px)`} />}
        <div style={{ display: 'contents', pointerEvents: 'auto' }}>
          <StatePanel controller={controller} state={state} streaming={streaming} />
        </div>
        <Controls controller={controller} state={state} actions={actions} />
        {home && <HomeLogoSpacer />}
      </main>
      <StatusBar controller={controller} state={state} />
      {state.errorDialog && <ErrorDialog dialog={state.errorDialog} onClose={() => shell.closeErrorDialog()} />}
      {state.showConflictToast && state.hotkeyConflicts.length > 0 && (
        <ConflictToast
          count={state.hotkeyConflicts.length}
          onFix={actions.fixConflicts}
          aboveStatus={state.statusText !== ''}
        />
      )}
      {panels}
      {state.privacyOn && !state.nativeAntiCapture && !state.screenshotMode && (
        <PrivacyOverlay binding={hotkeys?.privacyToggle ?? ''} onToggle={actions.togglePrivacy} />
      )}
      {state.isWindowPickerOpen && (
        <WindowPicker
          windows={state.windowList}
          selectedIndex={state.highlightedIndex}
          onSelectedIndexChange={highlight}
          onFilteredCountChange={reportFilteredCount}
          onSelect={(w) => flows.selectWindow(w)}
          onClose={() => flows.closeWindowPicker()}
          confirmTrigger={state.pickerConfirmCount}
          scrollUpLabel={hotkeys?.scrollUp}
          scrollDownLabel={hotkeys?.scrollDown}
          confirmLabel={hotkeys?.captureWindow}
        />
      )}
    </div>
  );
}
