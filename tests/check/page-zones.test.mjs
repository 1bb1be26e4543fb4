// The page's folders keep their import direction: a file planted into page/ that imports against
// it fails the lint with the zone's message, one that keeps to it lints clean.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { ESLint } from 'eslint';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const eslint = new ESLint({ cwd: root });

const ZONE = ['no-restricted-imports'];
const LAZY = ['no-restricted-syntax'];
// [planted file, its text, the rules it breaks]
const CASES = [
  ['page/workflow/planted.ts', "export { Overlay } from '../overlay/Overlay';", ZONE],
  [
    'page/workflow/planted.ts',
    "import type { AppPanels } from '../panels/AppPanels';\nexport type P = typeof AppPanels;",
    ZONE,
  ],
  ['page/workflow/planted.ts', "export const load = () => import('../overlay/Overlay');", LAZY],
  ['page/overlay/planted.ts', "export { AppPanels } from '../panels/AppPanels';", ZONE],
  ['page/overlay/planted.ts', "export { App } from '../App';", ZONE],
  ['page/bridge/planted.ts', "export * from '../theme';", ZONE],
  ['page/render/diagram/planted.ts', "export type { GeneratedSolution } from '../../answers/types';", ZONE],
  ['page/streaming/planted.ts', "export { createAppController } from '../workflow/controller';", ZONE],
  ['page/overlay/planted.ts', "export type { AppState } from '../workflow/state';", []],
  ['page/panels/planted.ts', "export const load = () => import('../workflow/panelHost');", []],
  [
    'page/render/diagram/planted.ts',
    "export { themeForMode } from '../../theme';\nexport { drawDiagram } from './draw';",
    [],
  ],
  [
    'page/planted.tsx',
    "export { Overlay } from './overlay/Overlay';\nexport { AppPanels } from './panels/AppPanels';",
    [],
  ],
  // A test may drive its folder's code through the views above it.
  ['page/answers/planted.test.tsx', "export { StreamingSolutionView } from '../streaming/StreamingSolutionView';", []],
];

for (const [file, text, rules] of CASES) {
  test(`${file}: ${text.split('\n')[0]}`, async () => {
    const [result] = await eslint.lintText(`${text}\n`, { filePath: path.join(root, file) });
    assert.deepEqual(
      result.messages.map((m) => m.ruleId),
      rules,
      JSON.stringify(result.messages),
    );
    const zone = new RegExp(
      `page/${file.split('/')[1]} imports from .*\\(LAYERS in eslint\\.config\\.js\\)$|page/App\\.tsx and page/main\\.tsx are imported by nothing`,
    );
    for (const m of result.messages) assert.match(m.message, zone);
  });
}
