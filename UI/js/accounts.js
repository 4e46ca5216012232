// Several saved log-ins and the switch between them from the launchpad's caption.
//
// One run of the program holds one session, so a switch is a log-off (the program asks first when
// transfers are running; they stop as at any log-off, and each account's queue stays in its own
// folder) after which the login window of the next run opens on the chosen account's key ID and
// location: only its secret is typed. No secret is kept here: the list holds key IDs and
// locations only, in the program's settings; a key kept on this machine stays in a key file or
// behind the lock password, as before.
import {direct, directJson} from './client.js';

// The next run's login window takes the switch within seconds; an older one (a log-off that the
// user cancelled at the question) is dropped.
const kSwitchMs = 2 * 60 * 1000;

// The program keeps the list and the switch in its settings (the pages' own storage does not
// outlive a run): {list: [{keyid, location}], switchTo?: {keyid, location, at}}.
function stored() {
  try {
    const answer = directJson('getAccounts');
    return {list: Array.isArray(answer?.list) ? answer.list : [], switchTo: answer?.switchTo || null};
  } catch (e) {
    return {list: [], switchTo: null};
  }
}

const store = change => direct('setAccounts', JSON.stringify(change));
const valid = a => a && typeof a.keyid === 'string' && a.keyid !== '' && typeof a.location === 'string';
const same = (a, b) => a.keyid === b.keyid && a.location === b.location;

// The accounts logged in on this machine, the most recent first.
export function savedAccounts() {
  return stored().list.filter(valid).map(a => ({keyid: a.keyid, location: a.location}));
}

// The account now logged in goes to the front of the list.
export function rememberAccount(keyid, location) {
  const account = {keyid, location};
  if (!valid(account)) return;
  store({list: [account, ...savedAccounts().filter(a => !same(a, account))]});
}

// Logs off towards `account` ({keyid, location}), or towards an empty login window (null: a new
// account).
export function switchAccount(account) {
  store({switchTo: {keyid: account?.keyid || '', location: account?.location || '', at: Date.now()}});
  direct('logOff');
}

// A plain log-off: a switch asked for before (and cancelled at the question) is forgotten.
export function logOff() {
  store({switchTo: null});
  direct('logOff');
}

// The switch the last run asked for, taken once: {keyid, location} (both empty for a new
// account), or null.
export function takeSwitch() {
  const chosen = stored().switchTo;
  if (!chosen) return null;
  store({switchTo: null});
  const age = Date.now() - Number(chosen.at);
  if (!(age >= 0 && age <= kSwitchMs)) return null;
  return {keyid: String(chosen.keyid || ''), location: String(chosen.location || '')};
}
