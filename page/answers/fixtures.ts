// Small complete answers for the answer-view tests.
import type { CodingAnswer, DesignAnswer } from './types';

export const codingAnswer: CodingAnswer = {
  type: 'coding',
  code: 'def two_sum(nums, target):\n    seen = {}\n    for i, n in enumerate(nums):\n        if target - n in seen:\n            return [seen[target - n], i]\n        seen[n] = i',
  complexity: {
    time: 'O(n)',
    time_explanation: 'One pass over the *array*.',
    space: 'O(n)',
    space_explanation: 'The map holds up to n entries.',
  },
  edge_cases: ['Empty input', 'Duplicates'],
  assumptions: ['Exactly one solution exists'],
  explanation: ['Store each value with its index', 'Look up the **complement**'],
};

export const designAnswer: DesignAnswer = {
  type: 'system_design',
  id: 'url-shortener',
  title: 'URL Shortener',
  problem_statement: 'Design a service that turns long URLs into short ones.',
  functional_requirements: ['Shorten a URL', 'Redirect a short URL'],
  non_functional_requirements: ['p99 redirect under 50 ms'],
  out_of_scope: ['Analytics dashboards'],
  capacity_estimation: ['100M new URLs a month'],
  assumptions: [],
  data_model: '```yaml\nUrl:\n  code: string\n  target: string\n```',
  api_design: '```http\nPOST /urls HTTP/1.1\n```',
  high_level_diagram: '```mermaid\nflowchart LR\n  C[Client] --> API[API Service]\n  API --> DB[(Postgres)]\n```',
  architecture_walkthrough: ['Clients call the API', 'The API writes to Postgres'],
  deep_dives: [
    {
      title: 'Code generation',
      bottleneck: 'Collisions at scale',
      options: [
        { name: 'Hashing', description: 'Hash the URL', tradeoff: 'collisions' },
        { name: 'Counter', description: 'Global counter', tradeoff: 'coordination' },
        { name: 'Ranges', description: 'Pre-allocated ranges', tradeoff: 'gaps' },
      ],
      chosen: 'Ranges',
      residual_risk: 'Range server outage',
    },
  ],
  detailed_diagram: '```mermaid\nflowchart LR\n  API --> Cache[Redis]\n```',
  reliability_operations: [
    { component: 'Redirect', sli: 'latency', slo: 'p99 < 50 ms', mitigation: 'serve from cache' },
  ],
  evolution_scaling: [{ inflection_point: '10k rps', current_limitation: 'single DB', evolution: 'shard by code' }],
};
