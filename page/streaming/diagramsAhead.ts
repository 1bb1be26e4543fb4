// Diagrams drawn ahead of the typewriter. The page receives an answer's text well before the
// typewriter shows it: a diagram whose block is already closed in the received text is laid out
// out of sight meanwhile, so that when the typewriter reaches it, or the final view takes over at
// its end, its picture is ready and only has to be mounted. Nothing is shown any earlier.
import { useEffect } from 'react';
import { DESIGN_SECTIONS, ensureBulletLines } from '../answers/designSections';
import type { Mode } from '../bridge/types';
import { splitCodeFences } from '../render/codeFences';
import { drawDiagramAhead } from '../render/diagram/draw';
import { parseStreamingSolution } from './streamingSolution';
import type { TextStore } from './streamStore';

export interface DiagramBlock {
  content: string;
  direction: string | undefined;
}

// The closed Mermaid blocks of a design answer's text as their views get them: the body, and the
// direction that only the diagram sections receive.
export function closedDiagramBlocks(text: string, direction: string | undefined): DiagramBlock[] {
  const partial = parseStreamingSolution(text, 'system-design').partial as Record<string, unknown> | null;
  if (!partial) return [];
  const blocks: DiagramBlock[] = [];
  for (const spec of DESIGN_SECTIONS) {
    const value = partial[spec.key];
    if (typeof value !== 'string' || value === '' || spec.codeLanguage) continue;
    for (const part of splitCodeFences(spec.bullets ? ensureBulletLines(value) : value)) {
      if (part.type === 'code' && part.language === 'mermaid') {
        blocks.push({ content: part.content, direction: spec.kind === 'diagram' ? direction : undefined });
      }
    }
  }
  return blocks;
}

// Counts the fences of a growing text, looking only at what was added since the last count.
function createFenceCounter(): (text: string) => number {
  let seen = '';
  let count = 0;
  let from = 0;
  return (text) => {
    if (!text.startsWith(seen)) {
      count = 0;
      from = 0;
    }
    let end = from;
    for (let at = text.indexOf('```', from); at >= 0; at = text.indexOf('```', at + 3)) {
      count++;
      end = at + 3;
    }
    // A fence may be cut at the end: its first characters are looked at again next time.
    from = Math.max(end, text.length - 2);
    seen = text;
    return count;
  };
}

// Watches the received text of a design answer and draws each newly closed diagram once; the
// text is parsed again only when a fence has arrived since the last look.
export function useDiagramsAhead(
  received: TextStore | undefined,
  mode: Mode,
  direction: string | undefined,
  themeKey?: string,
): void {
  useEffect(() => {
    if (!received || mode !== 'system-design') return;
    let fences = 0;
    const fenceCount = createFenceCounter();
    let timer: ReturnType<typeof setTimeout> | undefined;
    const asked = new Set<string>();
    const look = () => {
      timer = undefined;
      const text = received.get();
      const n = fenceCount(text);
      if (n === fences) return;
      fences = n;
      for (const block of closedDiagramBlocks(text, direction)) {
        const key = JSON.stringify([block.content, block.direction]);
        if (asked.has(key)) continue;
        asked.add(key);
        void drawDiagramAhead(block.content, block.direction);
      }
    };
    const later = () => {
      timer ??= setTimeout(look, 0);
    };
    later();
    const unsubscribe = received.subscribe(later);
    return () => {
      unsubscribe();
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [received, mode, direction, themeKey]);
}
