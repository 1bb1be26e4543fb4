// The answers and pictures the suites put through the page, where they need no particular one.

// A 1×1 PNG, as a capture's Base64.
export const PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

export const PROBLEM = {
  problem_found: true,
  title: 'Two Sum',
  description: 'Find two indices.',
  constraints: [],
  examples: [],
  test_cases: [],
  missing_info: [],
  inferred_parts: [],
};

export const CODING = {
  type: 'coding',
  code: 'def two_sum(nums, target):\n    seen = {}\n    return [0, 1]',
  complexity: { time: 'O(n)', time_explanation: 'one pass', space: 'O(n)', space_explanation: 'a map' },
  edge_cases: ['empty input'],
  assumptions: ['one answer'],
  explanation: ['Keep a map of seen values.'],
};

export const DESIGN = {
  type: 'system_design',
  id: 'chat',
  title: 'Chat Service',
  problem_statement: 'Design a chat service.',
  functional_requirements: ['send messages'],
  non_functional_requirements: ['low latency'],
  out_of_scope: [],
  capacity_estimation: ['1M users'],
  assumptions: [],
  data_model: 'messages table',
  api_design: 'POST /messages',
  high_level_diagram: '',
  architecture_walkthrough: ['clients talk to a gateway'],
  deep_dives: [],
  detailed_diagram: '',
  reliability_operations: [],
  evolution_scaling: [],
};
