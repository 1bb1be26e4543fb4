// Shared by the diagram benchmarks (render_figures.mjs in Chromium, system_figures.mjs in the
// real window): a design the size of a long real answer, about 30,000 characters, three diagrams.
// `tag` goes into every node label, so that answers with different tags share no picture.
// `diagramsLast` moves all three diagrams to the end of the answer (the detailed diagram, the
// sections after it left empty and their text moved before it), so that the last diagram's
// source is complete when the typewriter ends.
import { designAnswer } from '../tests/browser/render-answers.mjs';

export const FLOW = (n, tag = '') =>
  [
    'flowchart LR',
    ...Array.from(
      { length: n },
      (_, i) =>
        `  S${i}[Service ${i}${tag}] --> DB${i}[Orders DB ${i}${tag}]\n  S${i} --> Q${i}[Kafka Events ${i}${tag}]\n  C${i}[Web Client ${i}${tag}] --> S${i}`,
    ),
  ].join('\n');

export function bigDesign(tag = '', { diagramsLast = false } = {}) {
  const para = (i) =>
    `Point ${i}: the **service** keeps \`state\` in a partitioned store and replays the log on restart; reads are served from a cache in front of it.`;
  const list = (n, from) => Array.from({ length: n }, (_, i) => para(from + i));
  const design = {
    ...designAnswer,
    problem_statement: list(6, 0).join('\n\n'),
    functional_requirements: list(16, 10),
    non_functional_requirements: list(16, 30),
    out_of_scope: list(4, 50),
    capacity_estimation: list(14, 60),
    assumptions: list(8, 80),
    high_level_diagram: '```mermaid\n' + FLOW(4, tag) + '\n```',
    architecture_walkthrough: list(24, 100),
    deep_dives: Array.from({ length: 8 }, (_, i) => ({
      title: `Deep dive ${i}`,
      bottleneck: para(200 + i),
      options: Array.from({ length: 3 }, (_, j) => ({
        name: `Option ${j}`,
        description: para(300 + j),
        tradeoff: 'latency against cost',
      })),
      chosen: para(400 + i),
      residual_risk: para(500 + i),
    })),
    detailed_diagram:
      '```mermaid\n' + FLOW(6, tag) + '\n```\n\nThe write path:\n\n```mermaid\n' + FLOW(3, tag) + '\n```',
    reliability_operations: Array.from({ length: 10 }, (_, i) => ({
      component: `Component ${i}`,
      sli: 'p99 latency',
      slo: '< 200 ms',
      mitigation: para(600 + i),
    })),
    evolution_scaling: Array.from({ length: 10 }, (_, i) => ({
      inflection_point: `${i + 1}0k rps`,
      current_limitation: para(700 + i),
      evolution: para(800 + i),
    })),
  };
  if (!diagramsLast) return design;
  return {
    ...design,
    high_level_diagram: 'The services and stores are drawn under Detailed Architecture.',
    architecture_walkthrough: list(64, 100),
    detailed_diagram:
      '```mermaid\n' +
      FLOW(4, tag) +
      '\n```\n\nThe services:\n\n```mermaid\n' +
      FLOW(6, tag) +
      '\n```\n\nThe write path:\n\n```mermaid\n' +
      FLOW(3, tag) +
      '\n```',
    reliability_operations: [],
    evolution_scaling: [],
  };
}
