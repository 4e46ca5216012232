// Several saved log-ins and the switch between them from the launchpad's caption.
//
// One run of the program holds one session, so a switch is a log-off (the program asks first when
// transfers are running; they stop as at any log-off, and each account's queue stays in its own
// folder) after which the login window of the next run opens on the chosen account's key ID and
// location: only its secret is typed. No secret is kept here: the list holds key IDs and
// locations only, in the pages' local storage beside the used locations; a key kept on this
// machine stays in a key file or behind the lock password, as before.
import {direct} from './client.js';

const kAccountsKey = 'zym.accounts';
const kSwitchKey = 'zym.switchTo';
const kMostAccounts = 20;
// The next run's login window takes the switch within seconds; an older one (a log-off that the
// user cancelled at the question) is dropped.
const kSwitchMs = 2 * 60 * 1000;

function read(key) {
  try {
    return JSON.parse(localStorage.getItem(key) || 'null');
  } catch (e) {
    return null;
  }
}

function write(key, value) {
  try {
    if (value === null) localStorage.removeItem(key);
    else localStorage.setItem(key, JSON.stringify(value));
  } catch (e) {
    // private storage unavailable: the list is a convenience only
  }
}

const valid = a => a && typeof a.keyid === 'string' && a.keyid !== '' && typeof a.location === 'string';
const same = (a, b) => a.keyid === b.keyid && a.location === b.location;

// The accounts logged in on this machine, the most recent first.
export function savedAccounts() {
  const list = read(kAccountsKey);
  return Array.isArray(list) ? list.filter(valid).map(a => ({keyid: a.keyid, location: a.location})) : [];
}

// The account now logged in goes to the front of the list.
export function rememberAccount(keyid, location) {
  const account = {keyid, location};
  if (!valid(account)) return;
  write(kAccountsKey, [account, ...savedAccounts().filter(a => !same(a, account))].slice(0, kMostAccounts));
}

// Logs off towards `account` ({keyid, location}), or towards an empty login window (null: a new
// account).
export function switchAccount(account) {
  write(kSwitchKey, {keyid: account?.keyid || '', location: account?.location || '', at: Date.now()});
  direct('logOff');
}

// A plain log-off: a switch asked for before (and cancelled at the question) is forgotten.
export function logOff() {
  write(kSwitchKey, null);
  direct('logOff');
}

// The switch the last run asked for, taken once: {keyid, location} (both empty for a new
// account), or null.
export function takeSwitch() {
  const chosen = read(kSwitchKey);
  write(kSwitchKey, null);
  if (!chosen || typeof chosen.at !== 'number') return null;
  const age = Date.now() - chosen.at;
  if (age < 0 || age > kSwitchMs) return null;
  return {keyid: String(chosen.keyid || ''), location: String(chosen.location || '')};
}
