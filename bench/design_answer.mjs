// Shared by the streaming benchmarks.
// A design answer shaped like the model's: Markdown lists, fenced YAML/HTTP, two flowcharts,
// deep dives with options, reliability and scaling entries; `scale` repeats the lists.
export function designAnswer(scale) {
  const items = (n, f) => Array.from({ length: n }, (_, i) => f(i + 1));
  const flow = (n) =>
    '```mermaid\nflowchart TD\n' +
    items(n, (i) => `  N${i}[Service ${i}] --> N${i + 1}[Service ${i + 1}]`).join('\n') +
    '\n```';
  return {
    id: 'chat-service',
    title: 'Global chat service',
    problem_statement: 'Design a chat service for **50M** daily users with group rooms, presence and history.',
    functional_requirements: items(
      6 * scale,
      (i) => `Users can do thing ${i} with \`api_${i}\` and see **results** quickly`,
    ),
    non_functional_requirements: items(5 * scale, (i) => `p99 latency under ${i * 10} ms for *path* ${i}`),
    out_of_scope: items(2 * scale, (i) => `Feature ${i} — left out because of time`),
    capacity_estimation: items(4 * scale, (i) => `${i * 1000} QPS at peak; ${i * 3} TB a year of messages`),
    assumptions: items(2 * scale, (i) => `Assumption ${i}: clients reconnect within 30 s`),
    data_model:
      '```yaml\n' +
      items(8 * scale, (i) => `entity_${i}:\n  id: uuid\n  created_at: timestamp\n  owner: user_id`).join('\n') +
      '\n```',
    api_design:
      '```http\n' +
      items(6 * scale, (i) => `POST /v1/things/${i}\n{"text": "hello"}\n→ 201 {"id": "..."}`).join('\n\n') +
      '\n```',
    high_level_diagram: flow(8),
    architecture_walkthrough: items(
      6 * scale,
      (i) => `Step ${i}: the **gateway** forwards to shard ${i} through the queue`,
    ),
    deep_dives: items(2 * scale, (i) => ({
      title: `Deep dive ${i}`,
      bottleneck: `Hot partitions on room ${i} when a celebrity posts`,
      options: items(3, (j) => ({
        name: `Option ${j}`,
        description: `Shard by key ${j} with a ring`,
        tradeoff: `more hops (${j})`,
      })),
      chosen: 'Option 2, because it keeps writes local',
      residual_risk: 'A region outage still loses the last second of writes',
    })),
    detailed_diagram: flow(14),
    reliability_operations: items(3 * scale, (i) => ({
      component: `Component ${i}`,
      sli: 'p99 delivery latency',
      slo: '< 200 ms for 99.9 %',
      mitigation: 'shed load and page on-call',
    })),
    evolution_scaling: items(3 * scale, (i) => ({
      inflection_point: `${i * 10}M users`,
      current_limitation: 'one primary per region saturates',
      evolution: 'split rooms by hash into cells',
    })),
  };
}

// The answer as two-space-indented JSON, as large as fits in `target` characters.
export function sized(target) {
  let scale = 1;
  while (JSON.stringify(designAnswer(scale + 1), null, 2).length <= target) scale++;
  return JSON.stringify(designAnswer(scale), null, 2);
}

// A coding answer whose code has `n` lines of several shapes (calls, comments, strings, a
// docstring), as a model writes a long solution.
export function codingAnswer(n) {
  const shapes = [
    (i) => `    seen_${i} = record(nums, ${i}, key="k${i}")  # remember step ${i}`,
    (i) => `    if target - nums[${i % 10}] in seen and len(seen) > ${i}:`,
    (i) => `        return [seen[target - nums[${i % 10}]], ${i}]`,
    (i) => `    total += sum(x * ${i} for x in nums if x % 2 == 0)`,
  ];
  const lines = [
    'def two_sum(nums, target):',
    '    """Indices of the two numbers adding up to target.',
    '',
    '    One pass over nums."""',
  ];
  for (let i = lines.length; i < n; i++) lines.push(shapes[i % shapes.length](i));
  return JSON.stringify(
    {
      code: lines.join('\n'),
      complexity: {
        time: 'O(n)',
        time_explanation: 'One pass.',
        space: 'O(n)',
        space_explanation: 'A map of seen values.',
      },
      explanation: ['Keep a map of seen values.', 'Look up the complement before storing.'],
      edge_cases: ['Empty input', 'Duplicates'],
      assumptions: ['One answer exists'],
    },
    null,
    2,
  );
}
