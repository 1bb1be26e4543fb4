// Whole documents for the shell's tests, built from the core's defaults.
import type { CodingSolution, GeneratedSolution, Settings, SystemDesignSolution } from '../bridge';
import { HOTKEY_ACTIONS } from '../bridge';

type Patch = {
  ui?: Partial<Settings['ui']>;
  llm?: Partial<Settings['llm']>;
  privacy?: Partial<Settings['privacy']>;
};

export function settingsWith(patch: Patch = {}): Settings {
  return {
    hotkeys: Object.fromEntries(HOTKEY_ACTIONS.map((a) => [a, 'Ctrl+Alt+X'])) as Settings['hotkeys'],
    ui: {
      mode: 'coding',
      codingTheme: 'GitHubDark',
      designTheme: 'Paper',
      codeTheme: 'oneDark',
      designCodeTheme: 'oneLight',
      codeLanguage: 'python',
      fontScale: 1,
      currentTransparency: 7,
      transparencyStep: 2,
      alwaysOnTop: true,
      showStatusHUD: false,
      useNativeWayland: false,
      matchConsoleToAppTheme: false,
      matchDesignConsoleToAppTheme: false,
      showButtonHints: true,
      windowX: null,
      windowY: null,
      windowWidth: null,
      windowHeight: null,
      ...patch.ui,
    },
    llm: {
      model: 'gpt-5.4',
      language: 'English',
      designLevel: 'Senior',
      codingVerbosity: 'normal',
      designVerbosity: 'normal',
      diagramOrientation: 'TB',
      temperature: 0.2,
      maxTokens: 32123,
      ...patch.llm,
    },
    privacy: { windowsExcludeFromCapture: true, overlayDefaultEnabled: false, ...patch.privacy },
    export: { enableRtfExport: false },
  };
}

export function codingAnswer(patch: Partial<CodingSolution> = {}): GeneratedSolution {
  return {
    type: 'coding',
    code: 'def two_sum(nums, target):\n    return []',
    complexity: { time: 'O(n)', time_explanation: 'one pass', space: 'O(n)', space_explanation: 'a map' },
    edge_cases: ['empty list'],
    assumptions: ['one answer'],
    explanation: ['Use a map.'],
    ...patch,
  };
}

export function designAnswer(patch: Partial<SystemDesignSolution> = {}): GeneratedSolution {
  return {
    type: 'system_design',
    id: 'chat',
    title: 'Chat',
    problem_statement: 'Design chat.',
    functional_requirements: ['send'],
    non_functional_requirements: ['fast'],
    out_of_scope: [],
    capacity_estimation: [],
    assumptions: [],
    data_model: 'users',
    api_design: 'POST /m',
    high_level_diagram: 'graph TD; A-->B',
    architecture_walkthrough: [],
    deep_dives: [],
    detailed_diagram: 'graph TD; A-->C',
    reliability_operations: [],
    evolution_scaling: [],
    ...patch,
  };
}
