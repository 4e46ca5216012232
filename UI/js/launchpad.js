// The launchpad window: the object browser, the transfer lists and the settings as three
// views of one window, switched by the tabs of the caption bar.
import {logOff, rememberAccount, savedAccounts, switchAccount} from './accounts.js';
import {direct} from './client.js';
import {followLanguage, loadLanguage, onLanguage, t} from './i18n.js';
import {showMenu} from './menu.js';
import {initBrowser, relabelBrowser} from './browser.js';
import {dragOutEnded, updateLoadingCount} from './browser_actions.js';
import {session} from './service.js';
import {startProgressTitle} from './progress_title.js';
import {initSettings, showSettings} from './settings.js';
import {initTransfers, relabelTransfers, showTransfers} from './transfers.js';
import {followTheme} from './theme.js';

const $ = id => document.getElementById(id);
const kViews = ['browser', 'transfers', 'settings'];

// The program runs this while a download listing queues rows, and when a drag out has ended.
window.zymClientCallback = (event, text) => {
  if (event === 'UpdateLoadingCount') updateLoadingCount(text);
  if (event === 'DragOut') dragOutEnded(text);
};

function showView(name) {
  for (const v of kViews) {
    const tab = $(`tab-${v}`);
    tab.setAttribute('aria-selected', String(v === name));
    tab.tabIndex = v === name ? 0 : -1;
    $(`view-${v}`).hidden = v !== name;
  }
  showTransfers(name === 'transfers');
  if (name === 'settings') showSettings();
  document.body.dataset.view = name;
}

function initTabs() {
  const tabs = kViews.map(v => $(`tab-${v}`));
  tabs.forEach((tab, i) => {
    tab.addEventListener('click', () => showView(kViews[i]));
    tab.addEventListener('keydown', e => {
      const step = e.key === 'ArrowRight' ? 1 : e.key === 'ArrowLeft' ? -1 : 0;
      if (!step) return;
      e.preventDefault();
      const next = tabs[(i + step + tabs.length) % tabs.length];
      next.focus();
      next.click();
    });
  });
}

// The caption's account menu: the saved accounts (the current one cannot be chosen), a new
// account, and log-off.
function openAccountMenu() {
  const who = session();
  const button = $('account');
  const box = button.getBoundingClientRect();
  const items = savedAccounts().map(a => {
    const name = `${a.keyid} · ${a.location}`;
    const current = a.keyid === who.accessId && a.location === who.location;
    return {label: current ? t('nav.currentAccount', {name}) : name, disabled: current, action: () => switchAccount(a)};
  });
  showMenu({x: box.left, y: box.bottom, label: t('nav.accounts'), returnFocus: button, items: [
    ...items, 'separator',
    {label: t('nav.addAccount'), id: 'add-account', action: () => switchAccount(null)},
    {label: t('nav.logOff'), id: 'menu-log-off', action: logOff},
  ]});
}

function initAccount() {
  const who = session();
  rememberAccount(who.accessId, who.location);
  const button = $('account');
  button.textContent = who.accessId ? `${who.accessId} · ${who.location}` : '';
  // The name read is the account itself; the tip says what the button opens.
  const tip = () => { button.title = t('nav.accounts'); };
  tip();
  onLanguage(tip);
  button.addEventListener('click', openAccountMenu);
  button.addEventListener('keydown', e => {
    if (e.key !== 'ArrowDown') return;
    e.preventDefault();
    openAccountMenu();
  });
}

async function start() {
  followTheme(); // before the first paint of the texts: no light flash in the dark theme
  await loadLanguage();
  followLanguage();
  onLanguage(() => {
    relabelBrowser();
    relabelTransfers();
  });
  initAccount();
  initTabs();
  // The program asks first when transfers are running, then starts again on its login window.
  $('log-off').addEventListener('click', logOff);
  initTransfers();
  initSettings();
  startProgressTitle();
  showView(location.hash === '#transfers' ? 'transfers' : location.hash === '#settings' ? 'settings' : 'browser');
  direct('loadFinish');
  await initBrowser();
  document.body.dataset.ready = 'true';
}

start();
