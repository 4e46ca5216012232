// Progress outside the window: while transfers are left in the queues, the window title (which
// the frame, the task bar and the window switcher show) starts with the share of the queued
// transfers that are finished, and the task bar entry shows it as a bar where the desktop
// follows the launcher signal (showProgress). When a batch is done, or a transfer fails, a
// desktop notification says so; the program shows it only while none of its windows is active.
// Read from the lists' headers every few seconds, whatever view is shown; the row pages are
// never read, so a queue of any length costs the same.
import {direct, directJson} from './client.js';
import {t} from './i18n.js';
import {onTransferFailed} from './transfer_events.js';

const kEveryMs = 2000;
const state = {base: '', left: 0, doneAtStart: 0, percent: -1, failed: new Set()};

// Counts of a list header: {download_total_count, download_done_count, upload_...}.
function counts(header) {
  const total = (Number(header?.download_total_count) || 0) + (Number(header?.upload_total_count) || 0);
  const done = (Number(header?.download_done_count) || 0) + (Number(header?.upload_done_count) || 0);
  return {total, done, left: Math.max(0, total - done)};
}

// The share finished while some are left, else -1.
export function progressPercent(header) {
  const {total, done, left} = counts(header);
  return left > 0 ? Math.floor((done * 100) / total) : -1;
}

export function progressTitle(header, base) {
  const percent = progressPercent(header);
  return percent < 0 ? base : `${percent}% – ${base}`;
}

function tell(fn, argument) {
  try {
    direct(fn, JSON.stringify(argument));
  } catch (e) {
    // an older program without the function: the title still shows the progress
  }
}

function update() {
  let header = null;
  try {
    header = directJson('getDownload', JSON.stringify({start: 0, count: 0}));
  } catch (e) {
    header = null; // no queue open yet: the plain title
  }
  const title = progressTitle(header, state.base);
  if (document.title !== title) document.title = title;
  const percent = progressPercent(header);
  if (percent !== state.percent) {
    state.percent = percent;
    tell('showProgress', {percent});
  }
  const {done, left} = counts(header);
  if (left > 0 && state.left === 0) state.doneAtStart = done;
  if (left === 0 && state.left > 0 && header) {
    const n = Math.max(1, done - state.doneAtStart);
    tell('notify', {title: t('notices.batchDone'), text: t('notices.batchDoneText', {n})});
  }
  if (header) state.left = left;
}

function failed(direction, row) {
  const name = direction === 'upload' ? row.object : row.fullpath;
  const id = `${direction}\n${name}`;
  if (state.failed.has(id)) return;
  state.failed.add(id);
  tell('notify', {title: t('notices.failed'), text: t('notices.failedText', {name, reason: row.errormsg || ''})});
}

export function startProgressTitle() {
  state.base = document.title;
  onTransferFailed(failed);
  update();
  setInterval(update, kEveryMs);
}
