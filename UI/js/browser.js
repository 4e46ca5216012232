// The object browser: buckets on the left, the objects of one folder on the right (prefix and
// delimiter "/"), listed page by page as the user scrolls, with the actions on the selection.
import {initActions} from './browser_actions.js';
import {initFeatures} from './browser_features.js';
import {direct} from './client.js';
import {t, translated} from './i18n.js';
import {hostFor, kPageSize, listBuckets, listObjects, session} from './service.js';
import {onTransferFinished} from './transfer_events.js';
import {el, formatDate, formatSize, showError} from './ui.js';
import {VirtualList} from './virtual_list.js';

const $ = id => document.getElementById(id);

const state = {
  buckets: [],
  bucket: null, // {name, location}
  prefix: '',
  entries: [], // loaded entries of the folder: {key, name, folder, size, modified, etag}
  next: '', // marker of the next page, '' when everything is loaded
  loading: false,
  generation: 0, // bumps on every navigation so late pages of an old folder are dropped
  sort: {by: 'name', ascending: true},
  filter: '',
  back: [],
  forward: [],
  loadError: null,
  listed: false, // the first page of the folder has arrived
  place: null, // {keys, focus, scrollTop}: the selection a refresh puts back as its pages arrive
  loadErrorShown: false, // the object message holds a listing error (and not a note of an action)
};

// A finished upload into the shown folder refreshes it after this pause, and a large batch at
// most once in this gap, so a thousand small files do not cost a thousand listings.
const kUploadRefreshDelayMs = 800;
const kUploadRefreshGapMs = 3000;

let bucketList;
let objectList;
let actions;
let features; // context menus, rename, properties, preview, search, unfinished uploads

function bucketHost(bucket = state.bucket) {
  return hostFor(bucket.location);
}

function nameOf(key, prefix) {
  const rest = key.slice(prefix.length);
  return rest.endsWith('/') ? rest.slice(0, -1) : rest;
}

// Sets a node's text only when it changed, so the node a click landed on stays the same.
function setText(node, text) {
  if (node.textContent !== text) node.textContent = text;
}

function folderIcon() {
  const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
  svg.setAttribute('viewBox', '0 0 16 16');
  svg.setAttribute('aria-hidden', 'true');
  svg.append(document.createElementNS('http://www.w3.org/2000/svg', 'path'));
  return svg;
}

// A row's elements are made once and then only filled: a selection change re-renders the rows
// between the clicks of a double click, and replaced elements would leave the later events of
// that click with a target outside the document.
function objectRowCells(row) {
  if (!row.zymCells) {
    const cells = {glyph: folderIcon(), label: el('span', {className: 'label'}),
                   size: el('span', {className: 'col size', role: 'gridcell'}),
                   date: el('span', {className: 'col date', role: 'gridcell'})};
    row.replaceChildren(el('span', {className: 'col name', role: 'gridcell'}, cells.glyph, cells.label),
                        cells.size, cells.date);
    row.zymCells = cells;
  }
  return row.zymCells;
}

function renderObjectRow(entry, index, row) {
  const cells = objectRowCells(row);
  const glyphClass = entry.folder ? 'glyph folder' : 'glyph file';
  if (cells.glyph.getAttribute('class') !== glyphClass) {
    cells.glyph.setAttribute('class', glyphClass);
    cells.glyph.firstChild.setAttribute('d', entry.folder ? 'M1 3h5l2 2h7v8H1z' : 'M3 1h7l3 3v11H3z');
  }
  setText(cells.label, entry.name);
  setText(cells.size, entry.folder ? '' : formatSize(entry.size));
  setText(cells.date, formatDate(entry.modified));
  row.title = entry.key;
  row.setAttribute('aria-label', entry.folder ? t('browser.folderLabel', {name: entry.name}) : entry.name);
}

function renderBucketRow(bucket, index, row) {
  row.setAttribute('role', 'option');
  if (!row.zymCells) {
    row.zymCells = {label: el('span', {className: 'label'}), sub: el('span', {className: 'sub'})};
    row.replaceChildren(row.zymCells.label, row.zymCells.sub);
  }
  setText(row.zymCells.label, bucket.name);
  setText(row.zymCells.sub, bucket.location);
  row.classList.toggle('current', state.bucket?.name === bucket.name);
}

// Folders first, then the chosen order; the filter matches names anywhere, ignoring case.
function visibleEntries() {
  const filter = state.filter.toLowerCase();
  const list = filter ? state.entries.filter(e => e.name.toLowerCase().includes(filter)) : state.entries.slice();
  const {by, ascending} = state.sort;
  const sign = ascending ? 1 : -1;
  const collator = new Intl.Collator(undefined, {numeric: true});
  list.sort((a, b) => {
    if (a.folder !== b.folder) return a.folder ? -1 : 1;
    let d = 0;
    if (by === 'size') d = a.size - b.size;
    else if (by === 'date') d = (a.modified < b.modified ? -1 : a.modified > b.modified ? 1 : 0);
    if (d === 0) d = collator.compare(a.name, b.name);
    return d * sign;
  });
  return list;
}

// The selection by key, so it survives rows that come in between as pages arrive.
function currentPlace() {
  return {keys: new Set(objectList.selection().map(e => e.key)), focus: objectList.items[objectList.focusIndex]?.key,
          scrollTop: objectList.container.scrollTop};
}

function refreshView({keepSelection = false} = {}) {
  const place = keepSelection ? state.place || currentPlace() : null;
  const items = visibleEntries();
  objectList.setItems(items, {keepSelection});
  if (place) {
    const indexes = [];
    items.forEach((e, i) => { if (place.keys.has(e.key)) indexes.push(i); });
    // A folder just opened (or refreshed with nothing chosen) starts with its first row chosen,
    // so the toolbar acts at once.
    if (!indexes.length && items.length && !place.keys.size) indexes.push(0);
    const focus = items.findIndex(e => e.key === place.focus);
    objectList.select(indexes, focus >= 0 ? focus : indexes[0] ?? -1);
  }
  updateFooter();
  updateStatus();
}

function updateFooter() {
  if (state.loadError) objectList.setFooter(() => t('browser.loadFailed'), 'error');
  else if (state.loading) objectList.setFooter(() => t('common.loading'), 'loading');
  else if (state.next) objectList.setFooter(() => t('browser.more'), 'more');
  else if (!state.bucket) objectList.setFooter(state.buckets.length ? () => t('browser.chooseBucket') : '', 'empty');
  else if (!objectList.items.length) {
    objectList.setFooter(state.filter ? () => t('browser.noMatch') : () => t('browser.emptyFolder'), 'empty');
  } else objectList.setFooter('');
}

function updateStatus() {
  const status = $('object-status');
  if (!state.bucket) {
    status.textContent = '';
    status.dataset.complete = 'false';
    return;
  }
  const shown = objectList.items.length;
  const loaded = state.entries.length;
  const found = features?.searchState();
  let text;
  if (found) {
    // The search results are shown: their count, not the open folder's under the filter text.
    text = t('browser.countFound', {n: found.count});
    if (found.running) text += ' · ' + t('browser.searching');
    if (found.selected) text += ' · ' + t('browser.selected', {n: found.selected});
  } else {
    const selected = objectList.selected.size;
    text = t('browser.count', {n: loaded});
    if (state.filter) text = t('browser.countFiltered', {n: shown, total: loaded});
    if (state.next) text += ' · ' + t('browser.partial');
    if (selected) text += ' · ' + t('browser.selected', {n: selected});
  }
  status.textContent = text;
  status.dataset.loaded = String(loaded);
  status.dataset.complete = String(state.listed && !state.next && !state.loading);
}

function updateActions() {
  const selection = features ? features.selection() : objectList.selection();
  const objects = selection.filter(e => !e.folder);
  for (const b of document.querySelectorAll('#view-browser .actions button')) {
    const needs = b.dataset.needs;
    b.disabled = !state.bucket || (needs === 'any' && !selection.length) ||
        (needs === 'object' && (objects.length !== 1 || selection.length !== 1)) ||
        (needs === 'one' && selection.length !== 1);
  }
  $('back').disabled = !state.back.length;
  $('forward').disabled = !state.forward.length;
  $('up').disabled = !state.bucket || !state.prefix;
  $('refresh').disabled = !state.bucket;
  $('delete-bucket').disabled = !state.bucket;
  updateStatus();
}

function renderCrumbs() {
  const crumbs = $('crumbs');
  crumbs.replaceChildren();
  if (!state.bucket) return;
  const list = el('ol');
  const parts = state.prefix.split('/').filter(Boolean);
  const add = (label, prefix, current) => {
    const item = el('li');
    item.append(current ? el('span', {'aria-current': 'location', text: label})
                        : el('button', {type: 'button', className: 'link', text: label,
                                        onclick: () => navigate(state.bucket, prefix)}));
    list.append(item);
  };
  add(state.bucket.name, '', parts.length === 0);
  let prefix = '';
  parts.forEach((p, i) => {
    prefix += p + '/';
    add(p, prefix, i === parts.length - 1);
  });
  crumbs.append(list);
}

async function loadNextPage() {
  if (state.loading || !state.bucket || (state.listed && !state.next) || state.loadError) return;
  const generation = state.generation;
  state.loading = true;
  updateFooter();
  const {bucket, prefix} = state;
  try {
    const page = await listObjects({host: bucketHost(bucket), bucket: bucket.name, prefix, marker: state.next,
                                    maxKeys: kPageSize});
    if (generation !== state.generation) return;
    for (const f of page.folders) {
      state.entries.push({key: f.key, name: nameOf(f.key, prefix), folder: true, size: 0, modified: ''});
    }
    for (const o of page.objects) {
      state.entries.push({key: o.key, name: nameOf(o.key, prefix), folder: o.key.endsWith('/'), size: o.size,
                          modified: o.modified, etag: o.etag});
    }
    state.next = page.next;
    state.loading = false;
    const first = !state.listed;
    state.listed = true;
    if (state.loadErrorShown) showError($('object-message'), null);
    state.loadErrorShown = false;
    refreshView({keepSelection: true});
    if (first && state.place) objectList.container.scrollTop = state.place.scrollTop;
    if (!state.next) state.place = null;
  } catch (error) {
    if (generation !== state.generation) return;
    state.loading = false;
    state.loadError = error;
    state.loadErrorShown = true;
    if (state.place && !state.listed) {
      // the rows a refresh kept showing are no longer what the service has: the error replaces them
      state.place = null;
      refreshView();
    }
    showError($('object-message'), error, () => {
      state.loadError = null;
      loadNextPage();
    });
    updateFooter();
  }
}

function navigate(bucket, prefix, {record = true} = {}) {
  if (record && state.bucket) {
    state.back.push({bucket: state.bucket, prefix: state.prefix});
    state.forward = [];
  }
  state.bucket = bucket;
  state.prefix = prefix;
  features?.navigated();
  reload();
  bucketList.render();
  renderCrumbs();
}

// keepPlace: a refresh of the same folder, which keeps the chosen rows and the scroll position.
function reload({keepPlace = false} = {}) {
  state.place = keepPlace && state.listed ? currentPlace() : null;
  state.generation++;
  state.entries = [];
  state.next = '';
  state.loading = false;
  state.listed = false;
  state.loadError = null;
  // a refresh keeps the note of what was just done; a new folder starts clean
  if (!keepPlace || state.loadErrorShown) showError($('object-message'), null);
  state.loadErrorShown = false;
  // A refresh keeps showing the rows (and the selection the toolbar acts on) until the first
  // page replaces them; a new folder starts empty.
  if (!state.place) refreshView();
  updateActions();
  loadNextPage();
}

// Refreshes the shown folder when an upload into it (or into a folder below it) finishes and
// the list does not show that result yet.
let uploadRefreshTimer = 0;
let lastUploadRefresh = 0;
function onUploadFinished(direction, row) {
  if (direction !== 'upload' || !state.bucket || row.bucket !== state.bucket.name) return;
  const key = String(row.object ?? '');
  if (!key.startsWith(state.prefix) || key === state.prefix) return;
  const rest = key.slice(state.prefix.length);
  const slash = rest.indexOf('/');
  const child = slash >= 0 ? state.prefix + rest.slice(0, slash + 1) : key;
  const shown = state.entries.find(e => e.key === child);
  if (shown && (shown.folder || shown.size === Number(row.filesize))) return;
  // beyond the pages loaded so far: it shows when the list gets there
  if (state.next && child > state.entries.map(e => e.key).sort().pop()) return;
  if (uploadRefreshTimer) return;
  const wait = Math.max(kUploadRefreshDelayMs, lastUploadRefresh + kUploadRefreshGapMs - Date.now());
  uploadRefreshTimer = setTimeout(() => {
    uploadRefreshTimer = 0;
    lastUploadRefresh = Date.now();
    if (state.bucket) reload({keepPlace: true});
  }, wait);
}

function goBack() {
  const to = state.back.pop();
  if (!to) return;
  state.forward.push({bucket: state.bucket, prefix: state.prefix});
  navigate(to.bucket, to.prefix, {record: false});
}

function goForward() {
  const to = state.forward.pop();
  if (!to) return;
  state.back.push({bucket: state.bucket, prefix: state.prefix});
  navigate(to.bucket, to.prefix, {record: false});
}

function goUp() {
  if (!state.bucket || !state.prefix) return;
  const parts = state.prefix.split('/').filter(Boolean);
  parts.pop();
  navigate(state.bucket, parts.length ? parts.join('/') + '/' : '');
}

function openEntry(entry) {
  if (entry.folder) navigate(state.bucket, entry.key);
  else features.open(entry); // a preview; the download stays on the toolbar and the menu
}

export async function loadBuckets() {
  showError($('bucket-message'), null);
  bucketList.setFooter(() => t('common.loading'), 'loading');
  try {
    state.buckets = await listBuckets(hostFor(session().location));
    state.buckets.sort((a, b) => (a.name < b.name ? -1 : 1));
    bucketList.setItems(state.buckets);
    bucketList.setFooter(state.buckets.length ? '' : () => t('browser.noBuckets'), 'empty');
    if (state.bucket && !state.buckets.some(b => b.name === state.bucket.name)) {
      state.bucket = null;
      state.back = [];
      state.forward = [];
      reload();
      renderCrumbs();
    }
    updateFooter();
  } catch (error) {
    bucketList.setItems([]);
    bucketList.setFooter(() => t('browser.bucketsFailed'), 'error');
    showError($('bucket-message'), error, loadBuckets);
  }
}

function clearFilter() {
  $('filter').value = '';
  state.filter = '';
}

function onSort(by, {toggle = true} = {}) {
  state.sort = {by, ascending: toggle && state.sort.by === by ? !state.sort.ascending : true};
  // The order shows as an arrow (data-sort-dir) and is read with the column's name; aria-sort
  // belongs to a grid's column headers, which these buttons above the list are not.
  for (const b of document.querySelectorAll('#view-browser .list-head [data-sort]')) {
    const dir = b.dataset.sort === by ? (state.sort.ascending ? 'ascending' : 'descending') : 'none';
    b.dataset.sortDir = dir;
    const words = b.querySelector('.sort-state');
    delete words.dataset.i18n;
    words.textContent = '';
    if (dir !== 'none') translated(words, {text: dir === 'ascending' ? 'browser.sortedAscending' : 'browser.sortedDescending'});
  }
  refreshView();
}

// The keys of the browser. F5, Ctrl+F and Alt+Left/Right work wherever the focus is while the
// browser is shown (on the page itself after a dialog closed, too); the others act on the
// selection and only from within the browser.
function onKey(e) {
  if ($('view-browser').hidden || document.querySelector('dialog[open]')) return;
  if (features.onKey(e)) return;
  const inField = /^(INPUT|TEXTAREA|SELECT)$/.test(e.target.tagName);
  const inBrowser = $('view-browser').contains(e.target) || e.target === document.body;
  if (e.key === 'F5') {
    e.preventDefault();
    if (state.bucket) reload({keepPlace: true});
    else loadBuckets();
    return;
  }
  if ((e.ctrlKey || e.metaKey) && (e.key === 'f' || e.key === 'F')) {
    e.preventDefault();
    $('filter').focus();
    $('filter').select();
    return;
  }
  if (!state.bucket) return;
  if (e.altKey && e.key === 'ArrowLeft') {
    e.preventDefault();
    goBack();
  } else if (e.altKey && e.key === 'ArrowRight') {
    e.preventDefault();
    goForward();
  } else if (inField || !inBrowser) {
    return;
  } else if (e.key === 'Backspace') {
    e.preventDefault();
    goUp();
  } else if (e.key === 'Delete') {
    e.preventDefault();
    actions.deleteSelection();
  } else if ((e.ctrlKey || e.metaKey) && (e.key === 'v' || e.key === 'V')) {
    e.preventDefault();
    actions.pasteFiles();
  }
}

export function initBrowser() {
  bucketList = new VirtualList($('bucket-list'), {
    rowHeight: 40, renderRow: renderBucketRow, label: t('browser.buckets'), activateOnClick: true,
    onActivate: bucket => navigate(bucket, ''),
  });
  bucketList.container.setAttribute('aria-multiselectable', 'false');
  objectList = new VirtualList($('object-list'), {
    rowHeight: 28, renderRow: renderObjectRow, label: t('browser.objects'),
    onNearEnd: () => loadNextPage(), onActivate: openEntry, onSelection: updateActions,
  });
  $('back').addEventListener('click', goBack);
  $('forward').addEventListener('click', goForward);
  $('up').addEventListener('click', goUp);
  $('refresh').addEventListener('click', () => reload({keepPlace: true}));
  $('refresh-buckets').addEventListener('click', loadBuckets);
  actions = initActions({state, bucketHost, reload, loadBuckets, navigate, renderCrumbs,
                         selection: () => (features ? features.selection() : objectList.selection())});
  features = initFeatures({state, objectList, bucketList, actions, navigate, reload, loadBuckets, bucketHost,
                           updateActions, clearFilter, renderObjectRow});
  const on = (id, work) => $(id).addEventListener('click', work);
  on('new-bucket', actions.newBucket);
  on('delete-bucket', actions.deleteBucket);
  on('upload', actions.uploadByDialog);
  on('paste', actions.pasteFiles);
  on('new-folder', actions.newFolder);
  on('download', actions.download);
  on('copy', () => actions.copyOrMove(false));
  on('move', () => actions.copyOrMove(true));
  on('delete', actions.deleteSelection);
  on('properties', () => features.properties());
  on('multipart', () => features.unfinishedUploads());
  on('sync-folder', () => features.syncFolder());
  on('share', actions.share);
  on('callback-rule', actions.callbackRule);
  $('stop-loading').addEventListener('click', () => direct('stopLoadDownload', '{"all":0}'));
  let filterTimer = 0;
  $('filter').addEventListener('input', () => {
    clearTimeout(filterTimer);
    filterTimer = setTimeout(() => {
      state.filter = $('filter').value.trim();
      refreshView();
    }, 120);
  });
  for (const b of document.querySelectorAll('#view-browser .list-head [data-sort]')) {
    b.addEventListener('click', () => onSort(b.dataset.sort));
  }
  const drop = $('view-browser');
  drop.addEventListener('dragover', e => {
    e.preventDefault();
    drop.classList.add('dropping');
  });
  drop.addEventListener('dragleave', () => drop.classList.remove('dropping'));
  drop.addEventListener('drop', e => {
    drop.classList.remove('dropping');
    actions.uploadDragged(e);
  });
  document.addEventListener('keydown', onKey);
  onTransferFinished(onUploadFinished);
  onSort('name', {toggle: false});
  updateActions();
  return loadBuckets();
}

export function relabelBrowser() {
  bucketList.render();
  features?.relabel();
  renderCrumbs();
  refreshView({keepSelection: true});
  updateActions();
}
