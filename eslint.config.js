// The page's lint: the recommended JavaScript and TypeScript rules, the rules of hooks, and the
// direction in which the page's folders may import one another.
import js from '@eslint/js';
import { defineConfig } from 'eslint/config';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

// The folders of page/ in the order they may import: a folder imports from the rows above its
// own, never from its row or below. App.tsx and main.tsx, beside them, import from any; none
// imports them. A test may reach further up, to drive its folder's code the way the page does.
const LAYERS = [
  ['bridge', 'theme', 'testing'],
  ['shared', 'render'],
  ['answers'],
  ['streaming'],
  ['workflow'],
  ['overlay', 'panels'],
];

// A relative import that climbs out of the importing file's folder into one of `folders`. The
// slashes are written \x2F: a selector's regular expression may hold no slash.
const into = (folders) => `^(\\.\\.\\x2F)+(${folders.join('|')})(\\x2F|$)`;

function zone(folder, row) {
  const barred = LAYERS.slice(row)
    .flat()
    .filter((f) => f !== folder);
  const allowed = LAYERS.slice(0, row).flat();
  const from = allowed.length ? `from ${allowed.join(', ')} only` : 'from no other folder';
  const message = `page/${folder} imports ${from} (LAYERS in eslint.config.js)`;
  const roots = 'page/App.tsx and page/main.tsx are imported by nothing in the folders';
  return {
    files: [`page/${folder}/**/*.{ts,tsx}`],
    ignores: ['**/*.test.{ts,tsx}'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            { regex: into(barred), message },
            { regex: into(['App', 'main']), message: roots },
          ],
        },
      ],
      // Lazy loads are imports too.
      'no-restricted-syntax': [
        'error',
        { selector: `ImportExpression[source.value=/${into(barred)}/]`, message },
        { selector: `ImportExpression[source.value=/${into(['App', 'main'])}/]`, message: roots },
      ],
    },
  };
}

export default defineConfig(
  { ignores: ['build*/', 'dist/', 'node_modules/', 'public/', 'app/', 'tdrl_json/', 'tdrl_openai_client/'] },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    rules: {
      // Unused on purpose: a parameter a signature needs, a field left out by a rest pattern.
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', ignoreRestSiblings: true }],
    },
  },
  {
    files: ['page/**/*.{ts,tsx}', 'tests/browser/pages/*.tsx'],
    languageOptions: { globals: globals.browser },
    plugins: { 'react-hooks': reactHooks },
    // The classic two only: the plugin's other rules are the React Compiler's, which does not
    // build this page, and they reject the latest-value ref the page keeps on purpose.
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
    },
  },
  {
    files: ['**/*.{js,mjs}', 'vite.config.ts'],
    languageOptions: { globals: globals.node },
  },
  {
    // Their callbacks for page.evaluate run in the browser.
    files: ['tests/browser/**/*.mjs', 'bench/**/*.mjs'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  LAYERS.flatMap((folders, row) => folders.map((folder) => zone(folder, row))),
);
