// The transfer lists: rows read page by page with getUpload/getDownload, live figures from the
// periodic report (on while the list is shown), one-row reports of finished and failed ones.
import {direct, directJson, later} from './client.js';
import {t} from './i18n.js';
import {initHistory, loadHistory, openDownloadButtons} from './history.js';
import {announceFinished} from './transfer_events.js';
import {el, formatDuration, formatSize, formatSpeed, openDialog, showError, showNote, showWarning} from './ui.js';
import {VirtualList} from './virtual_list.js';

const kPage = 1000;
const kPagesKept = 8;
const kGraphSeconds = 180;
const $ = id => document.getElementById(id);

const kStatus = {1: 'running', 2: 'waiting', 3: 'stopped', 4: 'finished', 5: 'failed'};

const directions = {
  upload: {get: 'getUpload', change: 'changeUpload', start: 'startUpload', stop: 'stopUpload',
           remove: 'deleteUpload', totalKey: 'upload_total_count', doneKey: 'upload_done_count',
           id: r => `${r.bucket}\n${r.object}`, item: r => ({bucket: r.bucket, object: r.object})},
  download: {get: 'getDownload', change: 'changeDownload', start: 'startDownload', stop: 'stopDownload',
             remove: 'deleteDownload', totalKey: 'download_total_count', doneKey: 'download_done_count',
             id: r => r.fullpath, item: r => ({fullpath: r.fullpath})},
};

const state = {
  direction: 'upload',
  total: 0,
  pages: new Map(), // page number -> rows
  live: new Map(), // id -> live row of the periodic report
  visible: false,
  samples: [], // [{download, upload}] one per report
  failedPages: new Set(),
  seen: {upload: -1, download: -1}, // row counts the person has had on the screen
};
const kRowHeight = 44;

let list;

function dir() {
  return directions[state.direction];
}

function readPage(page) {
  if (state.pages.has(page)) return state.pages.get(page);
  if (state.failedPages.has(page)) return null;
  try {
    const answer = directJson(dir().get, JSON.stringify({start: page * kPage, count: kPage}));
    showHeader(answer);
    state.pages.set(page, answer.list || []);
    // Memory stays bounded on a long list: the pages farthest from this one go first.
    while (state.pages.size > kPagesKept) {
      const far = [...state.pages.keys()].sort((a, b) => Math.abs(b - page) - Math.abs(a - page))[0];
      state.pages.delete(far);
    }
    return state.pages.get(page);
  } catch (error) {
    state.failedPages.add(page);
    showError($('transfer-message'), error, () => reloadList());
    return null;
  }
}

function rowAt(index) {
  const rows = readPage(Math.floor(index / kPage));
  const row = rows?.[index % kPage];
  if (!row) return null;
  const live = state.live.get(dir().id(row));
  // A report names "completing" only while it holds.
  return live ? {...row, completing: 0, ...live} : row;
}

function renderRow(index, _, rowEl) {
  const row = rowAt(index);
  if (!row) {
    rowEl.replaceChildren(el('span', {className: 'col name', role: 'gridcell', text: t('common.loading')}));
    return;
  }
  const name = state.direction === 'upload' ? row.object : row.fullpath;
  const size = Number(row.filesize) || 0;
  // A finished row has all its bytes whatever offset the list last read for it.
  const done = row.status === 4 ? size : Math.min(size, Number(row.offset) || 0);
  const percent = row.status === 4 ? 100 : size > 0 ? Math.floor((done * 100) / size) : 0;
  const speed = Number(row.speed) || 0;
  // A large upload at 100 % waits while the service puts its parts together.
  const status = row.status === 1 && row.completing ? 'completing' : kStatus[row.status] || 'waiting';
  const left = row.status === 1 && speed > 0 ? formatDuration((size - done) / speed) : '';
  const bar = el('progress', {max: 100, value: percent, 'aria-label': t('transfers.percent', {n: percent})});
  rowEl.replaceChildren(
      el('span', {className: 'col name', role: 'gridcell', title: name}, el('span', {className: 'label', text: name}),
         row.errormsg ? el('span', {className: 'error-text', text: row.errormsg}) : '',
         state.direction === 'download' && row.status === 4 ? openButtons(rowEl, row.fullpath) : ''),
      el('span', {className: 'col size', role: 'gridcell', text: formatSize(size)}),
      el('span', {className: 'col progress', role: 'gridcell'}, bar, el('span', {text: `${percent}%`})),
      el('span', {className: 'col speed', role: 'gridcell', text: status === 'running' ? formatSpeed(speed) : ''}),
      el('span', {className: 'col left', role: 'gridcell', text: left}),
      el('span', {className: `col state ${status}`, role: 'gridcell', text: t(`transfers.${status}`)}));
  rowEl.dataset.status = status;
}

// "Open" and "Show in folder" of a finished download. The row keeps the same two buttons while
// it shows the same file, so a click survives the list being drawn again by a report.
function openButtons(rowEl, fullpath) {
  if (rowEl.openButtons?.path !== fullpath) rowEl.openButtons = {path: fullpath, node: openDownloadButtons(fullpath)};
  return rowEl.openButtons.node;
}

function showHeader(answer) {
  $('download-speed').textContent = formatSpeed(answer.download || 0);
  $('upload-speed').textContent = formatSpeed(answer.upload || 0);
  $('download-counts').textContent = `${answer.download_done_count || 0} / ${answer.download_total_count || 0}`;
  $('upload-counts').textContent = `${answer.upload_done_count || 0} / ${answer.upload_total_count || 0}`;
  const total = Number(answer[dir().totalKey]) || 0;
  if (total !== state.total) {
    // rows came or went: the pages are read again, after this answer has been taken in
    state.total = total;
    state.pages.clear();
    const seen = state.seen[state.direction];
    if (state.visible) state.seen[state.direction] = total;
    queueMicrotask(() => {
      list.setItems(Array.from({length: state.total}, (_, i) => i), {keepSelection: true});
      list.setFooter(state.total ? '' : () => t('transfers.empty'), 'empty');
      if (state.visible && seen >= 0 && total > seen) showNewRows(seen, total);
    });
  }
}

// Rows appended at the end of the list: followed when the end was in view (or the list was not
// on the screen when they came), else announced with a button that shows them.
function showNewRows(from, total) {
  const box = $('transfer-list');
  const endInView = box.scrollTop + box.clientHeight >= from * kRowHeight - 1;
  const show = () => {
    list.scrollIntoView(total - 1);
    list.render();
    showNote($('transfer-message'), '');
  };
  if (endInView || revealNext) show();
  else showWarning($('transfer-message'), t('transfers.newRows', {n: total - from}), {label: t('transfers.showNew'), run: show});
  revealNext = false;
}
let revealNext = false; // the list comes on the screen: rows added meanwhile are shown

export function reloadList() {
  state.pages.clear();
  state.failedPages.clear();
  state.live.clear();
  showError($('transfer-message'), null);
  state.total = -1;
  const first = readPage(0);
  if (!first) {
    state.total = 0;
    list.setItems([]);
    list.setFooter(() => t('transfers.unavailable'), 'error');
  }
}

function onReport(text) {
  let report;
  try {
    report = JSON.parse(text);
  } catch (e) {
    return;
  }
  state.samples.push({download: report.download || 0, upload: report.upload || 0});
  if (state.samples.length > kGraphSeconds) state.samples.shift();
  drawGraph();
  for (const row of report.list || []) {
    const id = dir().id(row);
    if (row.status === 4 || row.status === 5) {
      // a finished or failed row keeps its final figures in the page cache
      state.live.delete(id);
      for (const rows of state.pages.values()) {
        const i = rows.findIndex(r => dir().id(r) === id);
        if (i >= 0) rows[i] = {...rows[i], ...row};
      }
    } else {
      state.live.set(id, row);
    }
  }
  showHeader(report);
  list.render();
}

function drawGraph() {
  const canvas = $('speed-graph');
  const g = canvas.getContext('2d');
  const {width, height} = canvas;
  g.clearRect(0, 0, width, height);
  const max = Math.max(1, ...state.samples.map(s => Math.max(s.download, s.upload)));
  const style = getComputedStyle(document.documentElement);
  const line = (key, color) => {
    g.beginPath();
    g.strokeStyle = color;
    g.lineWidth = 1.5;
    state.samples.forEach((s, i) => {
      const x = width - (state.samples.length - 1 - i) * (width / kGraphSeconds);
      const y = height - 2 - (s[key] / max) * (height - 4);
      if (i === 0) g.moveTo(x, y);
      else g.lineTo(x, y);
    });
    g.stroke();
  };
  line('download', style.getPropertyValue('--download').trim() || '#1f5fa8');
  line('upload', style.getPropertyValue('--upload').trim() || '#2e9d57');
}

// The periodic report runs only while the list is shown; one-row reports always arrive.
function register(on) {
  for (const name of ['upload', 'download']) {
    const enabled = on && name === state.direction;
    try {
      direct(directions[name].change, JSON.stringify({start: enabled ? 1 : 0}), text => {
        announceFinished(name, text);
        if (name === state.direction) onReport(text);
      });
    } catch (error) {
      showError($('transfer-message'), error);
    }
  }
}

// The bandwidth limits, shown and changed beside the speeds; a change reaches the running
// transfers at once.
function loadRateLimits() {
  try {
    const info = directJson('getTransInfo');
    for (const name of ['download_limit', 'upload_limit']) $('rate-limits').elements[name].value = info[name] ?? 0;
  } catch (error) {
    showError($('transfer-message'), error);
  }
}

function setRateLimit(input) {
  const text = input.value.trim();
  const n = Number(text);
  if (text === '' || !Number.isInteger(n) || n < 0) {
    showError($('transfer-message'), new Error(t('transfers.limitInvalid')));
    return;
  }
  try {
    direct('setTransInfo', JSON.stringify({[input.name]: n}));
    loadRateLimits();
    showNote($('transfer-message'), t('transfers.limitSet'));
  } catch (error) {
    showError($('transfer-message'), error);
  }
}

export function showTransfers(visible) {
  if (visible && !state.visible) revealNext = true;
  state.visible = visible;
  register(visible && !document.hidden);
  if (visible) {
    loadRateLimits();
    reloadList();
    queueMicrotask(() => { revealNext = false; }); // after the reload's own update of the list
  }
  if (visible && !$('history-panel').hidden) loadHistory();
}

function selectTab(chosen) {
  for (const [id, name] of [['tab-uploads', 'upload'], ['tab-downloads', 'download'], ['tab-history', 'history']]) {
    $(id).setAttribute('aria-selected', String(name === chosen));
    $(id).tabIndex = name === chosen ? 0 : -1;
  }
  $('queue-panel').hidden = chosen === 'history';
  $('history-panel').hidden = chosen !== 'history';
}

function showHistoryTab() {
  selectTab('history');
  loadHistory();
}

function switchDirection(direction) {
  state.direction = direction;
  selectTab(direction);
  list.setItems([]);
  register(state.visible && !document.hidden);
  reloadList();
}

async function act(fn, argument, confirmText) {
  showError($('transfer-message'), null);
  if (confirmText && !(await openDialog({title: t('transfers.confirm'), text: confirmText, danger: true,
                                         run: async () => true}))) {
    return;
  }
  try {
    await later(fn, argument, {timeoutMs: 60000});
    showNote($('transfer-message'), t('transfers.done'));
    reloadList();
  } catch (error) {
    showError($('transfer-message'), error);
  }
}

function selectionItems(filter = () => true) {
  return list.selection().map(i => rowAt(i)).filter(Boolean).filter(filter).map(r => dir().item(r));
}

// The rows there are when the window opens count as seen: rows queued later are the new ones.
function countSeen() {
  try {
    const answer = directJson('getUpload', JSON.stringify({start: 0, count: 0}));
    state.seen.upload = Number(answer.upload_total_count) || 0;
    state.seen.download = Number(answer.download_total_count) || 0;
  } catch (e) {
    // no queue yet: every row is new when the list first shows
  }
}

// Only stopped and failed rows can be started: a running, waiting or finished row is left as it is.
const kStartable = row => row.status === 3 || row.status >= 5;

export function initTransfers() {
  countSeen();
  list = new VirtualList($('transfer-list'), {rowHeight: kRowHeight, renderRow, label: t('transfers.list')});
  $('tab-uploads').addEventListener('click', () => switchDirection('upload'));
  $('tab-downloads').addEventListener('click', () => switchDirection('download'));
  $('tab-history').addEventListener('click', showHistoryTab);
  initHistory();
  const onSelection = fn => () => {
    if (!list.selection().length) {
      showWarning($('transfer-message'), t('transfers.chooseRows'));
      return;
    }
    const items = selectionItems(fn === 'start' ? kStartable : undefined);
    if (items.length) act(dir()[fn], {list: items});
    else showWarning($('transfer-message'), t('transfers.nothingToStart'));
  };
  $('t-start').addEventListener('click', onSelection('start'));
  $('t-stop').addEventListener('click', onSelection('stop'));
  $('t-delete').addEventListener('click', onSelection('remove'));
  $('t-start-all').addEventListener('click', () => act(dir().start, {all: 1}));
  $('t-stop-all').addEventListener('click', () => act(dir().stop, {all: 1}));
  $('t-delete-all').addEventListener('click', () => act(dir().remove, {all: 1, finish: 0}, t('transfers.deleteAllText')));
  $('t-clear').addEventListener('click', () => act(dir().remove, {all: 1, finish: 1}));
  // Enter or leaving the field sets the limit.
  $('rate-limits').addEventListener('change', e => setRateLimit(e.target));
  $('rate-limits').addEventListener('submit', e => {
    e.preventDefault();
    if (document.activeElement?.form === $('rate-limits')) setRateLimit(document.activeElement);
  });
  $('transfer-list').addEventListener('keydown', e => {
    if (e.key === 'Delete') {
      e.preventDefault();
      onSelection('remove')();
    } else if (e.key === 'F5') {
      e.preventDefault();
      reloadList();
    }
  });
  // A minimised or hidden window needs no report every second.
  document.addEventListener('visibilitychange', () => {
    if (state.visible) register(!document.hidden);
  });
  drawGraph();
}

export function relabelTransfers() {
  // the buttons of finished rows are made again in the new language
  for (const row of document.querySelectorAll('#transfer-list .vlist-row')) delete row.openButtons;
  list?.render();
  if (!$('history-panel').hidden) loadHistory();
}
