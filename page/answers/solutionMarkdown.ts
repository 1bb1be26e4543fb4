// "Copy All": the whole answer as one Markdown text.
import { isCodingSolution } from '../shared/solutionKind';
import type { CodingSolution, GeneratedSolution, SystemDesignSolution } from './types';

function bullets(items: readonly string[] | undefined): string[] {
  return (items ?? []).map((item) => `- ${item}`);
}

function codingMarkdown(s: CodingSolution): string[] {
  const lines = ['## Code Solution', '', '```', s.code ?? '', '```', '', '## Complexity'];
  if (s.complexity?.time !== undefined) lines.push(`- Time: ${s.complexity.time}`);
  if (s.complexity?.space !== undefined) lines.push(`- Space: ${s.complexity.space}`);
  lines.push('');
  if ((s.explanation ?? []).length > 0) lines.push('## Explanation', ...bullets(s.explanation));
  return lines;
}

function designMarkdown(s: SystemDesignSolution): string[] {
  const lines = [`## ${s.title}`, ''];
  const block = (heading: string, body: string[]) => lines.push(`### ${heading}`, ...body, '');
  block('Problem Statement', [s.problem_statement]);
  block('Functional Requirements', bullets(s.functional_requirements));
  block('Non-Functional Requirements', bullets(s.non_functional_requirements));
  if ((s.out_of_scope ?? []).length > 0) block('Out of Scope', bullets(s.out_of_scope));
  block('Capacity Estimation', bullets(s.capacity_estimation));
  if ((s.assumptions ?? []).length > 0) block('Assumptions', bullets(s.assumptions));
  block('Data Model', [s.data_model]);
  block('API Design', [s.api_design]);
  block('High-Level Architecture', [s.high_level_diagram]);
  block('Architecture Walkthrough', bullets(s.architecture_walkthrough));
  const dives = s.deep_dives ?? [];
  if (dives.length > 0) {
    lines.push('### Deep Dives');
    for (const d of dives) {
      lines.push(`#### ${d.title}`, `**Bottleneck:** ${d.bottleneck}`);
      const options = d.options ?? [];
      if (options.length > 0) {
        lines.push(
          `**Options:** ${options.map((o, i) => `${i + 1}. ${o.name} — ${o.description} (${o.tradeoff})`).join('; ')}`,
        );
      }
      lines.push(`**Chosen:** ${d.chosen}`, `**Risk:** ${d.residual_risk}`, '');
    }
  }
  block('Detailed Architecture', [s.detailed_diagram]);
  const ops = s.reliability_operations ?? [];
  if (ops.length > 0)
    block(
      'Reliability & Ops',
      ops.map((o) => `- **${o.component}** (${o.sli}): SLO ${o.slo} — ${o.mitigation}`),
    );
  const steps = s.evolution_scaling ?? [];
  if (steps.length > 0) {
    block(
      'Scaling Strategy',
      steps.map((e) => `- **${e.inflection_point}:** ${e.current_limitation} → ${e.evolution}`),
    );
  }
  return lines;
}

export function solutionMarkdown(solution: GeneratedSolution): string {
  const lines = isCodingSolution(solution) ? codingMarkdown(solution) : designMarkdown(solution);
  return lines.join('\n').trim();
}
