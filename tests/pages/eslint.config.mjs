// ESLint over the pages' scripts (UI/js, modules in the browser) and these tests (Node modules).
// Run from the checkout's root: tests/pages/node_modules/.bin/eslint -c tests/pages/eslint.config.mjs
import js from '@eslint/js';
import globals from 'globals';

export default [
  {ignores: ['tests/pages/node_modules/**']},
  js.configs.recommended,
  {
    // A cleanup step that may find nothing to clean (a process already gone, a file already
    // removed) catches and goes on: such a catch is empty on purpose and names no error.
    rules: {
      'no-empty': ['error', {allowEmptyCatch: true}],
      'no-unused-vars': ['error', {caughtErrors: 'none'}],
    },
  },
  {
    files: ['UI/js/**/*.js'],
    languageOptions: {
      sourceType: 'module',
      // ZYMClient is the program's script object, put on each page by the shell.
      globals: {...globals.browser, ZYMClient: 'readonly'},
    },
  },
  {
    files: ['tests/pages/**/*.mjs', 'benchmarks/**/*.mjs', 'scripts/**/*.mjs'],
    languageOptions: {
      sourceType: 'module',
      // Page code sent to the browser by page.evaluate runs there: browser globals too.
      globals: {...globals.node, ...globals.browser, ZYMClient: 'readonly'},
    },
  },
];
