// The answer records as the core sends them (a GeneratedSolution: "type" and the record's keys).

export interface ComplexityAnalysis {
  time: string;
  time_explanation: string;
  space: string;
  space_explanation: string;
}

export interface CodingSolution {
  code: string;
  complexity: ComplexityAnalysis;
  edge_cases: string[];
  assumptions: string[];
  explanation: string[];
}

export interface DeepDiveOption {
  name: string;
  description: string;
  tradeoff: string;
}

export interface DeepDive {
  title: string;
  bottleneck: string;
  options: DeepDiveOption[];
  chosen: string;
  residual_risk: string;
}

export interface ReliabilityOp {
  component: string;
  sli: string;
  slo: string;
  mitigation: string;
}

export interface EvolutionStep {
  inflection_point: string;
  current_limitation: string;
  evolution: string;
}

export interface SystemDesignSolution {
  id: string;
  title: string;
  problem_statement: string;
  functional_requirements: string[];
  non_functional_requirements: string[];
  out_of_scope: string[];
  capacity_estimation: string[];
  assumptions: string[];
  data_model: string;
  api_design: string;
  high_level_diagram: string;
  architecture_walkthrough: string[];
  deep_dives: DeepDive[];
  detailed_diagram: string;
  reliability_operations: ReliabilityOp[];
  evolution_scaling: EvolutionStep[];
}

export type CodingAnswer = { type: 'coding' } & CodingSolution;
export type DesignAnswer = { type: 'system_design' } & SystemDesignSolution;
export type GeneratedSolution = CodingAnswer | DesignAnswer;

// While an answer streams in, any field may be missing or cut short, and a list may still arrive
// as a single text.
export type Streamed<T> = { [K in keyof T]?: T[K] extends Array<infer E> ? Array<PartialDeep<E>> | string : PartialDeep<T[K]> };
type PartialDeep<T> = T extends object ? { [K in keyof T]?: PartialDeep<T[K]> } : T;

export type PartialCodingSolution = { type: 'coding' } & Streamed<CodingSolution>;
export type PartialDesignSolution = { type: 'system_design' } & Streamed<SystemDesignSolution>;

