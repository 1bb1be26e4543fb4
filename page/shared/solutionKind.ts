import type { CodingSolution, GeneratedSolution, SystemDesignSolution } from '../bridge/types';

export function isCodingSolution(s: GeneratedSolution): s is { type: 'coding' } & CodingSolution {
  return s.type === 'coding';
}

export function isDesignSolution(s: GeneratedSolution): s is { type: 'system_design' } & SystemDesignSolution {
  return s.type === 'system_design';
}
