import { normaliseNodeLabels, formatBreakLabels } from './labels';
import { applyNodeShapes } from './shapes';
import { setDiagramDirection, stripDiagramDirectives } from './source';
import type { ThemeColours } from './colours';

// The source as the renderer gets it. Directives are stripped before the rewrites and again after
// them, so that no rewrite can bring one back.
export function prepareDiagramSource(source: string, direction: string | undefined, colours: ThemeColours): string {
  let out = stripDiagramDirectives(source);
  if (direction) out = setDiagramDirection(out, direction);
  out = applyNodeShapes(formatBreakLabels(normaliseNodeLabels(out)), colours);
  return stripDiagramDirectives(out);
}
