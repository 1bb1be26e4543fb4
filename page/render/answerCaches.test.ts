// A new answer lets go of what the earlier ones left in the caches kept by content.
import { describe, expect, it } from 'vitest';
import { forgetAnswerCaches } from './answerCaches';
import { cachedDiagram, diagramKey, keepLayout, keptLayout, layoutKey, rememberDiagram } from './diagram/svgCache';
import { readThemeColours } from './diagram/colours';

describe('forgetAnswerCaches', () => {
  it('empties the diagram pictures and layouts of the answers before', () => {
    const colours = readThemeColours(document.documentElement);
    const picture = diagramKey('flowchart LR\n  A --> B', 'LR', colours, 12);
    const layout = layoutKey('flowchart LR\n  A --> B', 'LR', 12);
    rememberDiagram(picture, '<svg></svg>');
    keepLayout(layout, { id: 'mermaid-1', svg: '<svg></svg>', source: 'flowchart LR\n  A --> B' });
    expect([cachedDiagram(picture), keptLayout(layout)?.svg]).toEqual(['<svg></svg>', '<svg></svg>']);
    forgetAnswerCaches();
    expect([cachedDiagram(picture), keptLayout(layout)]).toEqual([undefined, undefined]);
  });
});
