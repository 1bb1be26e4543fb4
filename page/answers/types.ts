// The answer records as the core sends them (a GeneratedSolution: "type" and the record's keys).
// One definition, beside the command replies that carry them.
export type {
  CodingSolution,
  ComplexityAnalysis,
  DeepDive,
  DeepDiveOption,
  EvolutionStep,
  GeneratedSolution,
  ReliabilityOp,
  SystemDesignSolution,
} from '../bridge/types';

import type { CodingSolution, SystemDesignSolution } from '../bridge/types';

export type CodingAnswer = { type: 'coding' } & CodingSolution;
export type DesignAnswer = { type: 'system_design' } & SystemDesignSolution;
