import type { CSSProperties } from 'react';
import type { AppController } from '../workflow/controller';
import { iterationPercent, streamedKilobytes } from '../workflow/progress';
import type { AppState } from '../workflow/state';
import { useStreamedValue } from '../streaming/streamStore';

const lengthOf = (t: string) => t.length;

function levelStyle(state: AppState): CSSProperties {
  const strong = { color: 'var(--theme-on-semantic)', fontWeight: 600, padding: '4px 10px' };
  if (state.statusLevel === 'error') return { ...strong, background: 'var(--theme-danger)' };
  if (state.statusLevel === 'warning') {
    return {
      ...strong,
      background: state.generating && !state.extracting ? 'var(--theme-info)' : 'var(--theme-warning)',
    };
  }
  return {
    background: 'var(--theme-bg-secondary)',
    color: 'var(--theme-text-secondary)',
    fontWeight: 400,
    padding: '3px 8px',
  };
}

// Reads the streamed length itself, so a typewriter step re-renders only this bar and the view.
export function StatusBar({ controller, state }: { controller: AppController; state: AppState }) {
  const streamedLength = useStreamedValue(controller.shell.streamed, lengthOf);
  if (!state.statusText) return null;
  let figure = null;
  if (state.generating && streamedLength > 0) {
    const iteration =
      (state.currentJobType === 'debug' || state.currentJobType === 'enhance') && state.previousAnswerSize > 0;
    figure = iteration ? (
      <>
        (~<b>{iterationPercent(streamedLength, state.previousAnswerSize)}</b>%)
      </>
    ) : (
      <span style={{ opacity: 0.8 }}>({streamedKilobytes(streamedLength)}KB)</span>
    );
  }
  return (
    <div
      className={`status-bar status-${state.statusLevel}`}
      role="status"
      style={{
        position: 'fixed',
        bottom: 9,
        left: '50%',
        transform: 'translateX(-50%)',
        maxWidth: 'calc(100vw - 24px)',
        whiteSpace: 'nowrap',
        overflow: 'hidden',
        textOverflow: 'ellipsis',
        borderRadius: 4,
        fontSize: 'var(--fs-2xs)',
        // Over the content, under the side panels (1000) it would otherwise cover.
        zIndex: 999,
        boxSizing: 'border-box',
        ...levelStyle(state),
      }}
    >
      <span className="status-text">{state.statusText}</span>
      {figure && (
        <span className="status-figure" style={{ marginLeft: 8 }}>
          {figure}
        </span>
      )}
    </div>
  );
}
