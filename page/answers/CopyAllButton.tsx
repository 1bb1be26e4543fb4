import { useCallback } from 'react';
import { useCopyFeedback, type CopyState } from '../render/useCopyFeedback';
import { HoverTooltip } from '../shared/HoverTooltip';
import { solutionMarkdown } from './solutionMarkdown';
import type { GeneratedSolution } from './types';

// Copies the shown answer as Markdown; the state drives the button's "Copied" / "Error".
export function useCopySolution(solution: GeneratedSolution | null): [CopyState, () => Promise<void>] {
  const [state, copy] = useCopyFeedback();
  const copySolutionMarkdown = useCallback(async () => {
    if (solution) await copy(solutionMarkdown(solution));
  }, [solution, copy]);
  return [state, copySolutionMarkdown];
}

export function CopyAllButton({ solution }: { solution: GeneratedSolution | null }) {
  const [state, copySolutionMarkdown] = useCopySolution(solution);
  const colour = state === 'copied' ? 'var(--theme-success)' : state === 'error' ? 'var(--theme-danger)' : undefined;
  return (
    <HoverTooltip content="Copy entire solution">
      <button
        type="button"
        className="embossed-btn"
        aria-description="Copy entire solution"
        disabled={!solution}
        onClick={() => void copySolutionMarkdown()}
        style={colour ? { color: colour, borderColor: colour } : undefined}
      >
        {state === 'copied' ? 'Copied' : state === 'error' ? 'Error' : 'Copy All'}
      </button>
    </HoverTooltip>
  );
}
