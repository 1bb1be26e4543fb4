// Demo mode: replays one of the built-in answers through the same typewriter and streamed view
// as a live generation.
import { DEFAULT_DESIGN_LEVEL, DEFAULT_VERBOSITY } from './constants';
import { DESIGN_FIELDS, SECTION_ORDER } from '../streaming/streamingSolution';
import type { TypewriterBuffer } from '../streaming/typewriter';
import type { Flows } from './flows';
import { isCodingMode } from './settings';
import type { Shell } from './shellState';
import type { GeneratedSolution, Settings } from '../bridge';

export type DemoMode = 'coding' | 'system-design';

export interface DemoEntry {
  file: string;
  title: string;
  verbosity: string;
  level?: string;
}

const CODING_KEYS = ['type', ...SECTION_ORDER.coding];
const DESIGN_KEYS = ['type', ...DESIGN_FIELDS];

// The listed keys that are present, in the streamed view's order, then the rest as the file has them.
export function orderSolutionKeys(answer: Record<string, unknown>, mode: DemoMode): Record<string, unknown> {
  const listed: readonly string[] = mode === 'coding' ? CODING_KEYS : DESIGN_KEYS;
  const out: Record<string, unknown> = {};
  for (const key of listed) if (Object.hasOwn(answer, key)) out[key] = answer[key];
  for (const key of Object.keys(answer)) if (!Object.hasOwn(out, key)) out[key] = answer[key];
  return out;
}

const sameLevel = (a: string | undefined, b: string) => (a ?? '').toLowerCase() === b.toLowerCase();

// The first non-empty list of: exact match, (design) any level, (design) normal at the level,
// normal, everything.
export function demoCandidates(entries: DemoEntry[], mode: DemoMode, verbosity: string, level: string): DemoEntry[] {
  const design = mode === 'system-design';
  const tiers: Array<(e: DemoEntry) => boolean> = [
    (e) => e.verbosity === verbosity && (!design || sameLevel(e.level, level)),
    ...(design
      ? [
          (e: DemoEntry) => e.verbosity === verbosity,
          (e: DemoEntry) => e.verbosity === 'normal' && sameLevel(e.level, level),
        ]
      : []),
    (e) => e.verbosity === 'normal',
    () => true,
  ];
  for (const keep of tiers) {
    const found = entries.filter(keep);
    if (found.length > 0) return found;
  }
  return [];
}

export interface FileReply {
  ok: boolean;
  text(): Promise<string>;
}

export interface DemoDeps {
  settings(): Settings | null;
  // A same-origin read of an embedded file; the signal aborts it.
  fetchFile(path: string, signal: AbortSignal): Promise<FileReply>;
  random(): number;
  log(text: string): void;
  setDisplayVerbosity(verbosity: string): void;
}

export async function loadDemo(
  deps: DemoDeps,
  buffer: TypewriterBuffer,
  signal: AbortSignal,
): Promise<GeneratedSolution> {
  const settings = deps.settings();
  if (!settings) throw new Error('Settings not loaded');
  const coding = isCodingMode(settings);
  const mode: DemoMode = coding ? 'coding' : 'system-design';
  const folder = coding ? '/demo/coding' : '/demo/system-design';

  const manifestReply = await deps.fetchFile(`${folder}/manifest.json`, signal);
  if (!manifestReply.ok) throw new Error(`Failed to load demo manifest from ${folder}`);
  const manifest = JSON.parse(await manifestReply.text()) as { demos?: unknown };
  const entries = Array.isArray(manifest?.demos) ? (manifest.demos as DemoEntry[]) : [];

  const verbosity = (coding ? settings.llm.codingVerbosity : settings.llm.designVerbosity) || DEFAULT_VERBOSITY;
  const level = settings.llm.designLevel || DEFAULT_DESIGN_LEVEL;
  const candidates = demoCandidates(entries, mode, verbosity, level);
  if (candidates.length === 0) throw new Error(`No demo files found in ${folder}/manifest.json`);
  const pick = candidates[Math.min(candidates.length - 1, Math.floor(deps.random() * candidates.length))];

  const levelPart = pick.level ? `, level=${pick.level}` : '';
  deps.log(`Loading demo: ${pick.title} (verbosity=${pick.verbosity}${levelPart})`);
  if (coding) deps.setDisplayVerbosity(pick.verbosity);

  const path = `${folder}/${pick.file}`;
  const fileReply = await deps.fetchFile(path, signal);
  if (!fileReply.ok) throw new Error(`Failed to load demo file: ${path}`);
  const ordered = orderSolutionKeys(JSON.parse(await fileReply.text()) as Record<string, unknown>, mode);
  buffer.append(JSON.stringify(ordered, null, 2));
  return ordered as unknown as GeneratedSolution;
}

export interface Demo {
  // The header's demo button.
  start(): Promise<void>;
}

export function createDemo(shell: Shell, flows: Flows, deps: Pick<DemoDeps, 'fetchFile' | 'random'>): Demo {
  const { store, streamed } = shell;
  const demoDeps: DemoDeps = {
    ...deps,
    settings: () => store.get().settings,
    log: (text) => shell.deps.console.log(text),
    setDisplayVerbosity: (displayVerbosity) => store.set({ displayVerbosity }),
  };

  async function startDemo() {
    if (!store.get().settings) {
      shell.showErrorDialog('Settings not loaded');
      return;
    }
    streamed.set('');
    shell.received.set('');
    store.set({ generatedSolution: null, capturedImage: null, workflowState: 'Processing' });
    await flows.runGeneration(null, null, (buffer, signal) => loadDemo(demoDeps, buffer, signal));
  }

  return {
    start() {
      store.set({ isDemo: true });
      return startDemo();
    },
  };
}
