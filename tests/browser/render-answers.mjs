// Complete answers as the core sends them, for the answer-rendering suites.
export const codingAnswer = {
  type: 'coding',
  code: 'def two_sum(nums, target):\n    seen = {}\n    for i, n in enumerate(nums):\n        if target - n in seen:\n            return [seen[target - n], i]\n        seen[n] = i\n    return []',
  complexity: {
    time: 'O(n)',
    time_explanation: 'One pass over the *array*.',
    space: 'O(n)',
    space_explanation: 'The map holds up to `n` entries.',
  },
  edge_cases: ['Empty input gives `[]`', 'Duplicates such as `[3, 3]`'],
  assumptions: ['Exactly one solution exists'],
  explanation: [
    'Store each value with its index',
    'Look up the **complement** — see [the docs](https://example.test/two-sum)',
  ],
};

export const designAnswer = {
  type: 'system_design',
  id: 'chat-service',
  title: 'Chat Service',
  problem_statement: 'Design a chat service for **10M** daily users.',
  functional_requirements: ['Send and receive messages', 'Show presence'],
  non_functional_requirements: ['p99 delivery under 200 ms', 'No message loss'],
  out_of_scope: ['Voice calls'],
  capacity_estimation: ['1B messages a day', '~12k messages per second at peak'],
  assumptions: ['Messages are text only'],
  data_model: '```yaml\nMessage:\n  id: uuid\n  room_id: uuid\n  body: text\n```',
  api_design: '```http\nPOST /rooms/{id}/messages HTTP/1.1\nContent-Type: application/json\n```',
  high_level_diagram:
    '```mermaid\nflowchart LR\n  C[Web Client] --> LB[Load Balancer]\n  LB --> Chat[Chat API]\n  Chat --> UserDB[User DB]\n  Chat --> Events[Kafka Events]\n```',
  architecture_walkthrough: [
    'Clients connect through the load balancer',
    'The chat API stores messages and publishes events',
  ],
  deep_dives: [
    {
      title: 'Fan-out',
      bottleneck: 'Large rooms',
      options: [
        { name: 'Push', description: 'Write to every inbox', tradeoff: 'write amplification' },
        { name: 'Pull', description: 'Read on open', tradeoff: 'read latency' },
        { name: 'Hybrid', description: 'Push to small rooms', tradeoff: 'complexity' },
      ],
      chosen: 'Hybrid',
      residual_risk: 'Celebrity rooms',
    },
  ],
  detailed_diagram:
    '```mermaid\nflowchart TB\n  Chat[Chat API] --> Cache[Presence Cache<br>- online users<br>- typing]\n  Chat --> Q[Fanout Queue]\n```',
  reliability_operations: [{ component: 'Delivery', sli: 'p99 latency', slo: '< 200 ms', mitigation: 'shed load' }],
  evolution_scaling: [
    { inflection_point: '50k msg/s', current_limitation: 'single Kafka cluster', evolution: 'partition by room' },
  ],
};

export const CODING_TITLES = ['Code', 'Complexity', 'Explanation', 'Edge Cases', 'Assumptions'];
export const DESIGN_TITLES = [
  'Title',
  'Problem Statement',
  'Functional Requirements',
  'Non-Functional Requirements',
  'Out of Scope',
  'Capacity Estimation',
  'Assumptions',
  'Core Design',
  'Data Model',
  'API Design',
  'High-Level Architecture',
  'Architecture Walkthrough',
  'Depth',
  'Deep Dives',
  'Detailed Architecture',
  'Reliability & Ops',
  'Scaling Strategy',
];
