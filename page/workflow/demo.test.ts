import { afterEach, describe, expect, it, vi } from 'vitest';
import { createAppController } from './controller';
import type { DemoEntry, FileReply } from './demo';
import { demoCandidates, loadDemo, orderSolutionKeys } from './demo';
import { fakeCore, settle } from './fakeDeps.test-support';
import { codingAnswer, designAnswer, settingsWith } from './fixtures.test-support';
import type { Settings } from './settings';

const entry = (file: string, verbosity: string, level?: string): DemoEntry => ({
  file,
  title: file,
  verbosity,
  ...(level ? { level } : {}),
});
const files = (list: DemoEntry[]) => list.map((e) => e.file);

describe('orderSolutionKeys', () => {
  it.each([
    [
      'coding keys follow the streamed order',
      'coding',
      ['type', 'code', 'complexity', 'edge_cases', 'assumptions', 'explanation'],
      ['type', 'code', 'complexity', 'explanation', 'edge_cases', 'assumptions'],
    ],
    [
      'unknown keys keep their file order after the listed ones',
      'coding',
      ['zeta', 'explanation', 'alpha', 'type', 'code'],
      ['type', 'code', 'explanation', 'zeta', 'alpha'],
    ],
    [
      'design keys put id before the sections',
      'system-design',
      ['title', 'deep_dives', 'type', 'evolution_scaling', 'id', 'extra', 'problem_statement'],
      ['type', 'id', 'title', 'problem_statement', 'deep_dives', 'evolution_scaling', 'extra'],
    ],
  ] as const)('%s', (_name, mode, given, expected) => {
    const answer = Object.fromEntries(given.map((k, i) => [k, i]));
    const ordered = orderSolutionKeys(answer, mode);
    expect(Object.keys(ordered)).toEqual(expected);
    for (const k of given) expect(ordered[k]).toBe(answer[k]);
  });
});

describe('demoCandidates', () => {
  const design = [
    entry('a.concise.staff', 'concise', 'staff'),
    entry('b.concise.staff', 'concise', 'staff'),
    entry('c.concise.junior', 'concise', 'junior'),
    entry('d.normal.mid', 'normal', 'mid'),
    entry('e.normal.staff', 'normal', 'staff'),
    entry('f.explanatory.mid', 'explanatory', 'mid'),
  ];
  it.each([
    ['verbosity and level, level in any case', design, 'concise', 'Staff', ['a.concise.staff', 'b.concise.staff']],
    [
      'the verbosity at any level',
      design,
      'concise',
      'Senior',
      ['a.concise.staff', 'b.concise.staff', 'c.concise.junior'],
    ],
    [
      'normal at the wanted level',
      design.filter((e) => e.verbosity !== 'explanatory'),
      'explanatory',
      'Staff',
      ['e.normal.staff'],
    ],
    [
      'normal at any level',
      design.filter((e) => e.verbosity !== 'explanatory'),
      'explanatory',
      'Senior',
      ['d.normal.mid', 'e.normal.staff'],
    ],
    ['everything when nothing else matches', [entry('x', 'concise', 'mid')], 'explanatory', 'Senior', ['x']],
    ['nothing in an empty list', [], 'normal', 'Mid', []],
  ])('system design: %s', (_name, list, verbosity, level, expected) => {
    expect(files(demoCandidates(list, 'system-design', verbosity, level))).toEqual(expected);
  });

  it.each([
    ['the verbosity, ignoring any level', 'clean', ['c1', 'c2']],
    ['normal when the verbosity is missing', 'terse', ['n1']],
  ])('coding: %s', (_name, verbosity, expected) => {
    const coding = [
      entry('c1', 'clean'),
      entry('n1', 'normal', 'staff'),
      entry('c2', 'clean', 'junior'),
      entry('e1', 'explanatory'),
    ];
    expect(files(demoCandidates(coding, 'coding', verbosity, 'Mid'))).toEqual(expected);
  });

  it('coding without normal entries takes every entry', () => {
    expect(files(demoCandidates([entry('e1', 'explanatory')], 'coding', 'clean', 'Mid'))).toEqual(['e1']);
  });
});

function servedFiles(table: Record<string, string | number>) {
  const reads: string[] = [];
  const fetchFile = vi.fn(async (path: string): Promise<FileReply> => {
    reads.push(path);
    const v = table[path];
    if (v === undefined || typeof v === 'number') return { ok: false, text: async () => '<!doctype html>' };
    return { ok: true, text: async () => v };
  });
  return { fetchFile, reads };
}

const manifest = (demos: unknown[]) => JSON.stringify({ generated_with: { date: '2026-01-01', model: 'hand' }, demos });
const CLEAN = codingAnswer({ code: 'print(1)' });
const codingFiles = {
  '/demo/coding/manifest.json': manifest([
    { id: 'p', file: 'p.clean.json', title: 'Pairs', description: 'd', verbosity: 'clean' },
    { id: 'q', file: 'q.clean.json', title: 'Queue', description: 'd', verbosity: 'clean' },
    { id: 'r', file: 'r.normal.json', title: 'Runs', description: 'd', verbosity: 'normal' },
  ]),
  '/demo/coding/p.clean.json': JSON.stringify(CLEAN),
  '/demo/coding/q.clean.json': JSON.stringify(codingAnswer({ code: 'print(2)' })),
};

function demoDeps(settings: Settings | null, table: Record<string, string | number>, random = 0) {
  const served = servedFiles(table);
  const logs: string[] = [];
  let verbosity = 'normal';
  return {
    served,
    logs,
    verbosity: () => verbosity,
    deps: {
      settings: () => settings,
      fetchFile: served.fetchFile,
      random: () => random,
      log: (t: string) => logs.push(t),
      setDisplayVerbosity: (v: string) => {
        verbosity = v;
      },
    },
  };
}

const bufferOf = () => {
  const appended: string[] = [];
  return { appended, buffer: { append: (t: string) => appended.push(t), finish: async () => {}, abort: () => {} } };
};

describe('loadDemo', () => {
  it('replays a clean coding pick: logs it, sets the display verbosity, appends the reordered text', async () => {
    const d = demoDeps(settingsWith({ llm: { codingVerbosity: 'clean' } }), codingFiles, 0.99);
    const { buffer, appended } = bufferOf();
    const answer = await loadDemo(d.deps, buffer, new AbortController().signal);
    expect(d.served.reads).toEqual(['/demo/coding/manifest.json', '/demo/coding/q.clean.json']);
    expect(d.logs).toEqual(['Loading demo: Queue (verbosity=clean)']);
    expect(d.verbosity()).toBe('clean');
    expect(appended).toHaveLength(1);
    expect(appended[0]).toBe(JSON.stringify(answer, null, 2));
    expect(Object.keys(answer)).toEqual(['type', 'code', 'complexity', 'explanation', 'edge_cases', 'assumptions']);
  });

  it('names the level in the log line and leaves the display verbosity alone in design mode', async () => {
    const s = settingsWith({
      ui: { mode: 'system-design' },
      llm: { designVerbosity: 'concise', designLevel: 'Staff' },
    });
    const d = demoDeps(s, {
      '/demo/system-design/manifest.json': manifest([
        { file: 'a.concise.junior.json', title: 'Junior one', verbosity: 'concise', level: 'junior' },
        { file: 'b.concise.staff.json', title: 'Ticketing', verbosity: 'concise', level: 'staff' },
      ]),
      '/demo/system-design/b.concise.staff.json': JSON.stringify(designAnswer()),
    });
    const answer = await loadDemo(d.deps, bufferOf().buffer, new AbortController().signal);
    expect(answer.type).toBe('system_design');
    expect(d.logs).toEqual(['Loading demo: Ticketing (verbosity=concise, level=staff)']);
    expect(d.verbosity()).toBe('normal');
  });

  it.each([
    ['no settings', null, codingFiles, 'Settings not loaded'],
    ['a missing manifest', settingsWith(), {}, 'Failed to load demo manifest from /demo/coding'],
    [
      'an empty manifest',
      settingsWith(),
      { '/demo/coding/manifest.json': manifest([]) },
      'No demo files found in /demo/coding/manifest.json',
    ],
    [
      'a missing answer file',
      settingsWith(),
      { '/demo/coding/manifest.json': codingFiles['/demo/coding/manifest.json'] },
      'Failed to load demo file: /demo/coding/r.normal.json',
    ],
    [
      'a design manifest missing',
      settingsWith({ ui: { mode: 'system-design' } }),
      {},
      'Failed to load demo manifest from /demo/system-design',
    ],
  ])('fails on %s', async (_name, settings, table, message) => {
    const d = demoDeps(settings, table);
    await expect(loadDemo(d.deps, bufferOf().buffer, new AbortController().signal)).rejects.toThrow(new Error(message));
  });
});

describe('startDemo', () => {
  afterEach(() => vi.restoreAllMocks());

  function setup(
    settings: Settings | null,
    table: Record<string, string | number>,
    fetchFile?: (p: string, s: AbortSignal) => Promise<FileReply>,
  ) {
    const served = servedFiles(table);
    const core = fakeCore({
      fetchFile: fetchFile ?? served.fetchFile,
      createTypewriter: (onUpdate) => {
        let text = '';
        return { append: (t) => onUpdate((text += t)), finish: async () => {}, abort: () => {} };
      },
    });
    const app = createAppController(core.deps);
    app.shell.store.set({ settings });
    return { app, core, served };
  }

  it('runs Capture → Processing → Solution and ends with "Demo loaded!"', async () => {
    vi.spyOn(Math, 'random').mockReturnValue(0);
    const { app, core } = setup(settingsWith({ llm: { codingVerbosity: 'clean' } }), codingFiles);
    const states: string[] = [];
    app.shell.store.subscribe(() => states.push(app.shell.store.get().workflowState));
    await app.demo.start();
    const s = app.shell.store.get();
    expect(states).toContain('Processing');
    expect(s.workflowState).toBe('Solution');
    expect(s.isDemo).toBe(true);
    expect(s.generatedSolution).toEqual(CLEAN);
    expect(s.displayVerbosity).toBe('clean');
    expect([s.statusText, s.statusLevel]).toEqual(['Demo loaded!', 'info']);
    expect(core.logs).toContain('Loading demo: Pairs (verbosity=clean)');
    expect(app.shell.streamed.get()).toBe('');
  });

  it('without settings opens the dialog and stays in Capture', async () => {
    const { app, served } = setup(null, codingFiles);
    await app.demo.start();
    const s = app.shell.store.get();
    expect(s.errorDialog).toEqual({ message: 'Settings not loaded' });
    expect(s.workflowState).toBe('Capture');
    expect(served.reads).toEqual([]);
  });

  it('reports a failed load like a failed generation', async () => {
    const { app } = setup(settingsWith(), { '/demo/coding/manifest.json': manifest([]) });
    await app.demo.start();
    const s = app.shell.store.get();
    expect(s.workflowState).toBe('Capture');
    expect(s.errorDialog).toEqual({
      message: 'Generation failed: Error: No demo files found in /demo/coding/manifest.json',
      resolution: 'An unexpected error occurred. Check your settings and try again.',
    });
  });

  it('a reset during the replay aborts the pending read and reports nothing', async () => {
    let signal: AbortSignal | null = null;
    const pending = (_p: string, s: AbortSignal) => {
      signal = s;
      return new Promise<FileReply>((_resolve, reject) =>
        s.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))),
      );
    };
    const { app } = setup(settingsWith(), {}, pending);
    const run = app.demo.start();
    await settle();
    expect(app.shell.store.get().workflowState).toBe('Processing');
    app.shell.resetSession();
    await run;
    const s = app.shell.store.get();
    expect(signal!.aborted).toBe(true);
    expect(s.errorDialog).toBeNull();
    expect([s.workflowState, s.isDemo, s.generating]).toEqual(['Capture', false, false]);
    expect(s.statusText).toBe('Session reset');
  });
});
