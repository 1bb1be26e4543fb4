import { describe, expect, it } from 'vitest';
import { solutionMarkdown } from './solutionMarkdown';
import { codingAnswer, designAnswer } from './fixtures';

describe('solutionMarkdown', () => {
  it('writes a coding answer', () => {
    expect(solutionMarkdown(codingAnswer)).toBe(
      [
        '## Code Solution',
        '',
        '```',
        codingAnswer.code,
        '```',
        '',
        '## Complexity',
        '- Time: O(n)',
        '- Space: O(n)',
        '',
        '## Explanation',
        '- Store each value with its index',
        '- Look up the **complement**',
      ].join('\n'),
    );
  });

  it('ends a coding answer without explanation at the Space line', () => {
    const text = solutionMarkdown({ ...codingAnswer, explanation: [] });
    expect(text.endsWith('- Space: O(n)')).toBe(true);
    expect(text).not.toContain('Edge');
  });

  it('writes a design answer', () => {
    expect(solutionMarkdown(designAnswer)).toBe(
      [
        '## URL Shortener',
        '',
        '### Problem Statement',
        'Design a service that turns long URLs into short ones.',
        '',
        '### Functional Requirements',
        '- Shorten a URL',
        '- Redirect a short URL',
        '',
        '### Non-Functional Requirements',
        '- p99 redirect under 50 ms',
        '',
        '### Out of Scope',
        '- Analytics dashboards',
        '',
        '### Capacity Estimation',
        '- 100M new URLs a month',
        '',
        '### Data Model',
        designAnswer.data_model,
        '',
        '### API Design',
        designAnswer.api_design,
        '',
        '### High-Level Architecture',
        designAnswer.high_level_diagram,
        '',
        '### Architecture Walkthrough',
        '- Clients call the API',
        '- The API writes to Postgres',
        '',
        '### Deep Dives',
        '#### Code generation',
        '**Bottleneck:** Collisions at scale',
        '**Options:** 1. Hashing — Hash the URL (collisions); 2. Counter — Global counter (coordination); 3. Ranges — Pre-allocated ranges (gaps)',
        '**Chosen:** Ranges',
        '**Risk:** Range server outage',
        '',
        '### Detailed Architecture',
        designAnswer.detailed_diagram,
        '',
        '### Reliability & Ops',
        '- **Redirect** (latency): SLO p99 < 50 ms — serve from cache',
        '',
        '### Scaling Strategy',
        '- **10k rps:** single DB → shard by code',
      ].join('\n'),
    );
  });

  it('ends a design answer without reliability and evolution entries at the detailed diagram', () => {
    const text = solutionMarkdown({
      ...designAnswer,
      reliability_operations: [],
      evolution_scaling: [],
      deep_dives: [],
    });
    expect(
      text.endsWith(
        `### Architecture Walkthrough\n- Clients call the API\n- The API writes to Postgres\n\n### Detailed Architecture\n${designAnswer.detailed_diagram}`,
      ),
    ).toBe(true);
  });

  it('leaves out empty optional blocks and a deep dive without options', () => {
    const text = solutionMarkdown({
      ...designAnswer,
      out_of_scope: [],
      assumptions: ['Reads dominate'],
      deep_dives: [{ ...designAnswer.deep_dives[0], options: [] }],
    });
    expect(text).not.toContain('### Out of Scope');
    expect(text).toContain(
      '### Capacity Estimation\n- 100M new URLs a month\n\n### Assumptions\n- Reads dominate\n\n### Data Model',
    );
    expect(text).toContain('**Bottleneck:** Collisions at scale\n**Chosen:** Ranges');
  });
});
