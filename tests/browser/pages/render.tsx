// Test page for the browser suites of answer rendering: mounts the answer views with the props a
// test hands over through window.__render.
import { createRoot } from 'react-dom/client';
import { FinalAnswerView } from '../../../src/answers/AnswerViews';
import { CopyAllButton } from '../../../src/answers/CopyAllButton';
import { FormattedContent } from '../../../src/render/FormattedContent';
import type { GeneratedSolution } from '../../../src/answers/types';
import { forgetDiagrams } from '../../../src/render/diagram/svgCache';
import '../../../src/theme/index.css';

interface RenderRequest {
  solution?: GeneratedSolution;
  content?: string;
  codeTheme?: string;
  codeLanguage?: string;
  verbosity?: string;
  diagramDirection?: string;
  themeKey?: string;
}

const root = createRoot(document.getElementById('root')!);

function draw(request: RenderRequest): void {
  const codeTheme = request.codeTheme ?? 'oneDark';
  root.render(
    <div style={{ height: '100%', display: 'flex', flexDirection: 'column' }}>
      {request.solution && <CopyAllButton solution={request.solution} />}
      <div style={{ flex: 1, minHeight: 0 }}>
        {request.solution ? (
          <FinalAnswerView
            solution={request.solution}
            codeTheme={codeTheme}
            codeLanguage={request.codeLanguage}
            verbosity={request.verbosity}
            diagramDirection={request.diagramDirection}
            themeKey={request.themeKey}
          />
        ) : (
          <FormattedContent content={request.content ?? ''} codeTheme={codeTheme} diagramDirection={request.diagramDirection} themeKey={request.themeKey} />
        )}
      </div>
    </div>,
  );
}

(window as unknown as { __render: typeof draw }).__render = draw;
// Benchmarks drop the kept pictures and layouts to have diagrams laid out in full.
(window as unknown as { __forgetDiagrams: typeof forgetDiagrams }).__forgetDiagrams = forgetDiagrams;
draw({ content: 'ready' });
