import type { CopyState } from './useCopyFeedback';
import { CheckIcon, CopyIcon } from './icons';

interface CopyButtonProps {
  state: CopyState;
  visible: boolean;
  title: string;
  onCopy: () => void;
}

// The small copy button at the top right of a pane: "Copy", then "Copied" or "Error" for 2 s.
export function CopyButton({ state, visible, title, onCopy }: CopyButtonProps) {
  const fill =
    state === 'copied'
      ? 'var(--theme-success)'
      : state === 'error'
        ? 'var(--theme-danger)'
        : 'var(--theme-bg-highlight)';
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      onClick={onCopy}
      style={{
        position: 'absolute',
        top: 4,
        right: 4,
        zIndex: 1,
        display: 'inline-flex',
        alignItems: 'center',
        gap: 4,
        padding: '2px 6px',
        borderRadius: 4,
        border: '1px solid var(--theme-border)',
        background: fill,
        color: state === 'idle' ? 'var(--theme-text)' : 'var(--theme-on-semantic)',
        fontSize: 'var(--fs-2xs)',
        cursor: 'pointer',
        opacity: visible ? 1 : 0,
        pointerEvents: visible ? 'auto' : 'none',
        transition: 'opacity 0.15s ease',
      }}
    >
      {state === 'copied' ? (
        <>
          <CheckIcon /> Copied
        </>
      ) : state === 'error' ? (
        'Error'
      ) : (
        <>
          <CopyIcon /> Copy
        </>
      )}
    </button>
  );
}
