// Every built-in demo answer drawn as the final view and as the streamed view at its last step:
// model Markdown must never leave its marks in the text the reader sees.
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ReactNode } from 'react';
import { FinalAnswerView } from './AnswerViews';
import { StreamingSolutionView } from '../streaming/StreamingSolutionView';
import type { GeneratedSolution } from './types';
import { mount, type Mounted } from '../render/testRoot';

vi.setConfig({ testTimeout: 60000 });
vi.mock('mermaid', () => ({ default: { initialize: vi.fn(), render: vi.fn(async () => ({ svg: '<svg></svg>' })) } }));

interface Manifest {
  demos: { file: string; verbosity?: string }[];
}
const manifests = import.meta.glob<Manifest>('/public/demo/*/manifest.json', { eager: true, import: 'default' });
const files = import.meta.glob<GeneratedSolution>(['/public/demo/*/*.json', '!**/manifest.json'], {
  eager: true,
  import: 'default',
});

const answers = Object.entries(manifests).flatMap(([path, manifest]) =>
  manifest.demos.map((d) => {
    const file = path.replace('manifest.json', d.file);
    return [d.file, files[file], d.verbosity] as const;
  }),
);

// Text nodes that are not inside code, with the element they sit in.
function visibleText(root: Element): { text: string; first: boolean }[] {
  const out: { text: string; first: boolean }[] = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    if (n.parentElement?.closest('code, pre')) continue;
    out.push({ text: n.textContent ?? '', first: n.previousSibling === null });
  }
  return out;
}

const MARKS: [string, RegExp][] = [
  ['**', /\*\*/],
  ['__', /__/],
  ['~~', /~~/],
  ['a backtick pair', /`[^`]+`/],
];

function literalMarks(root: Element): string[] {
  const found: string[] = [];
  for (const { text, first } of visibleText(root)) {
    for (const [name, re] of MARKS) if (re.test(text)) found.push(`${name} in "${text}"`);
    if (first && /^\s*#{1,6} /.test(text)) found.push(`a heading mark in "${text}"`);
  }
  return found;
}

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
});

describe('the built-in answers', () => {
  it('are the 30 answers of the manifests', () => {
    expect(answers).toHaveLength(30);
    for (const [file, solution] of answers) expect(solution, file).toBeDefined();
  });

  const views: Record<string, (solution: GeneratedSolution, verbosity?: string) => ReactNode> = {
    final: (solution, verbosity) => (
      <FinalAnswerView solution={solution} codeTheme="oneDark" codeLanguage="python" verbosity={verbosity} />
    ),
    streamed: (solution) => (
      <StreamingSolutionView
        streamingContent={JSON.stringify(solution, null, 2)}
        mode={solution.type === 'coding' ? 'coding' : 'system-design'}
      />
    ),
  };
  const cases = answers.flatMap(([file, solution, verbosity]) =>
    Object.keys(views).map((name) => [file, name, solution, verbosity] as const),
  );

  it.each(cases)(
    '%s in the %s view shows no literal Markdown marks outside code',
    async (_file, name, solution, verbosity) => {
      view = await mount(views[name](solution, verbosity));
      expect(view.container.querySelector('.solution-container')!.textContent!.length).toBeGreaterThan(200);
      expect(literalMarks(view.container)).toEqual([]);
    },
  );
});
