import { MAX_ITERATIONS } from './constants';

export type WorkflowState = 'Capture' | 'Processing' | 'Solution';
export type RefreshHighlight = 'none' | 'purple' | 'fading';

export interface FrameInputs {
  iterationCount: number;
  extractionFailed: boolean;
  extracting: boolean;
  generating: boolean;
  workflowState: WorkflowState;
  refreshHighlight: RefreshHighlight;
}

// The modifier of the window's glowing edge: the first that applies wins.
export function frameModifierClass(f: FrameInputs): string | null {
  if (f.iterationCount >= MAX_ITERATIONS || f.extractionFailed) return 'workflow-border--locked';
  if (f.extracting) return 'workflow-border--extracting';
  if (f.generating) return 'workflow-border--generating';
  if (f.workflowState === 'Solution') {
    if (f.refreshHighlight === 'purple') return 'workflow-border--refreshed';
    if (f.refreshHighlight === 'fading') return 'workflow-border--refreshed-fading';
    return 'workflow-border--solution';
  }
  return null;
}
