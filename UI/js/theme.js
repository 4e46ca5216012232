// The pages' colour theme: light or dark as the program says (the desktop's colour scheme, or the
// choice in Settings). The program tells every open page when it changes (a "zymtheme" event
// after it has set the root's data-theme), so all windows change together.
import {direct, directJson} from './client.js';

// The choices of the Settings view, in the order the setting numbers them.
export const kThemeChoices = [
  {value: 0, key: 'settings.themeDesktop'},
  {value: 1, key: 'settings.themeLight'},
  {value: 2, key: 'settings.themeDark'},
];

const listeners = new Set();

function show(dark) {
  document.documentElement.dataset.theme = dark ? 'dark' : 'light';
}

// {choice: 0 desktop, 1 light, 2 dark, dark: shown dark now}.
export function readTheme() {
  try {
    const answer = directJson('getTheme');
    return {choice: Number(answer.theme) || 0, dark: Number(answer.dark) === 1};
  } catch (e) {
    // a page outside the program: the engine's own idea of the desktop
    return {choice: 0, dark: !!window.matchMedia?.('(prefers-color-scheme: dark)').matches};
  }
}

export const isDark = () => document.documentElement.dataset.theme === 'dark';

export function onTheme(listener) {
  listeners.add(listener);
}

// Shows the program's theme now and follows its changes.
export function followTheme() {
  show(readTheme().dark);
  window.addEventListener('zymtheme', () => {
    for (const listener of listeners) listener(isDark());
  });
}

// Stores the choice; this page changes at once, the others when the program tells them.
export function chooseTheme(choice) {
  direct('setTheme', JSON.stringify({theme: choice}));
  show(readTheme().dark);
  for (const listener of listeners) listener(isDark());
}
