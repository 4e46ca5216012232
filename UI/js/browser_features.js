// The object browser's features beyond the folder list, each in its own module, joined here:
// context menus, rename, properties, preview, search across the bucket, unfinished multipart
// uploads and the sync with a local folder. browser.js hands over its view and calls the few hooks below.
import {direct} from './client.js';
import {initContextMenu} from './context_menu.js';
import {t} from './i18n.js';
import {closeMenu} from './menu.js';
import {showUnfinishedUploads} from './multipart_uploads.js';
import {closePreview, initPreview, previewOpen, showPreview} from './preview.js';
import {showBucketProperties, showProperties} from './properties.js';
import {renameEntry, splitKey} from './rename.js';
import {runSearch, searchStatusText} from './search.js';
import {shareLink} from './service.js';
import {syncWithFolder} from './sync_folder.js';
import {showError, showNote} from './ui.js';
import {VirtualList} from './virtual_list.js';

const $ = id => document.getElementById(id);
const kCopiedLinkLifetimeS = 24 * 3600;

// view: {state, objectList, bucketList, actions, navigate, reload, loadBuckets, bucketHost, updateActions,
// clearFilter, renderObjectRow}.
export function initFeatures(view) {
  const {state, actions} = view;
  let search = null; // {text, prefix, bucket, run, count, scanned, done, stopped}
  const results = new VirtualList($('search-list'), {
    rowHeight: 28, renderRow: view.renderObjectRow, label: t('search.results'),
    onActivate: entry => cmd.open(entry), onSelection: () => view.updateActions(),
  });
  initPreview();

  const note = text => showNote($('object-message'), text);
  const searching = () => !!search;

  function showSearchStatus() {
    const status = $('search-status');
    status.textContent = searchStatusText(search);
    status.dataset.state = search.done ? 'done' : search.stopped ? 'stopped' : 'running';
    status.dataset.count = String(search.count);
    $('search-stop').hidden = search.done || search.stopped;
    results.setFooter(search.done || search.stopped ? (search.count ? '' : t('search.noMatch')) : t('search.looking'),
                      search.done || search.stopped ? 'empty' : 'loading');
    view.updateActions(); // the status line counts the matches now
  }

  function startSearch(text = $('filter').value.trim()) {
    if (!state.bucket || !text) {
      $('filter').focus();
      return;
    }
    stopSearch({hide: false});
    const bucket = state.bucket;
    const prefix = state.prefix;
    const mine = {text, prefix, bucket, count: 0, scanned: 0, done: false, stopped: false};
    search = mine;
    const items = [];
    $('view-browser').classList.add('searching');
    $('search-panel').hidden = false;
    $('search-title').textContent = t('search.title', {text, place: bucket.name + '/' + prefix});
    results.setItems(items);
    showSearchStatus();
    mine.run = runSearch({
      host: view.bucketHost(bucket), bucket: bucket.name, prefix, text,
      onProgress: ({matches, scanned, done, stopped}) => {
        if (search !== mine) return;
        items.push(...matches);
        Object.assign(mine, {scanned, done, stopped, count: items.length});
        if (matches.length) results.setItems(items, {keepSelection: true});
        showSearchStatus();
      },
      onError: error => {
        if (search !== mine) return;
        mine.stopped = true;
        showSearchStatus();
        showError($('object-message'), error, () => startSearch(text));
      },
    });
  }

  function stopSearch({hide = true} = {}) {
    search?.run?.stop();
    if (!hide) return;
    search = null;
    $('view-browser').classList.remove('searching');
    $('search-panel').hidden = true;
    view.updateActions();
  }

  // Going from a result to its folder: the search text is no filter for that folder.
  function leaveSearch() {
    stopSearch();
    view.clearFilter();
  }

  const current = () => (search ? results : view.objectList).selection();

  const cmd = {
    ready: () => !!state.bucket,
    searching,
    open(entry) {
      if (entry.folder) {
        leaveSearch();
        view.navigate(state.bucket, entry.key);
        view.objectList.container.focus();
      } else {
        showPreview(view, entry, {download: () => actions.download()});
      }
    },
    reveal(entry) {
      leaveSearch();
      view.navigate(state.bucket, splitKey(entry.key).parent);
      view.objectList.container.focus();
    },
    download: () => actions.download(),
    copyOrMove: move => actions.copyOrMove(move),
    deleteSelection: () => actions.deleteSelection(),
    share: () => actions.share(),
    upload: () => actions.uploadByDialog(),
    paste: () => actions.pasteFiles(),
    newFolder: () => actions.newFolder(),
    callbackRule: () => actions.callbackRule(),
    refresh: () => view.reload(),
    refreshBuckets: () => view.loadBuckets(),
    newBucket: () => actions.newBucket(),
    focusSearch() {
      $('filter').focus();
      note(t('search.hint'));
    },
    async rename(entry) {
      const renamed = await renameEntry(view, entry);
      if (typeof renamed === 'string' && search) startSearch(search.text);
    },
    copyLink(entry) {
      const address = shareLink(view.bucketHost(), state.bucket.name, entry.key, kCopiedLinkLifetimeS);
      try {
        direct('setClipboardData', JSON.stringify(address));
      } catch (error) {
        // the page's own copy below still works
      }
      navigator.clipboard.writeText(address).then(() => note(t('menu.linkCopied')),
                                                  () => note(t('menu.linkShown', {link: address})));
    },
    properties: entry => showProperties(view, entry),
    unfinishedUploads: (bucket = state.bucket) => bucket && showUnfinishedUploads(view, bucket),
    syncFolder: () => syncWithFolder(view).catch(error => showError($('object-message'), error)),
    openBucket: bucket => view.navigate(bucket, ''),
    bucketProperties: bucket => showBucketProperties(view, bucket),
    // The bucket's own actions act on the open bucket: open the one the menu was for first.
    bucketCallbackRule(bucket) {
      if (state.bucket?.name !== bucket.name) view.navigate(bucket, '');
      actions.callbackRule();
    },
    deleteBucket(bucket) {
      if (state.bucket?.name !== bucket.name) view.navigate(bucket, '');
      actions.deleteBucket();
    },
  };

  const openMenuByKey = initContextMenu(cmd, {objects: view.objectList, buckets: view.bucketList, results});

  $('search-deep').addEventListener('click', () => startSearch());
  $('search-stop').addEventListener('click', () => search?.run?.stop());
  $('search-close').addEventListener('click', () => {
    stopSearch();
    view.objectList.container.focus();
  });
  $('filter').addEventListener('keydown', e => {
    if (e.key === 'Enter') {
      e.preventDefault();
      startSearch();
    }
  });

  return {
    // The entries the toolbar's actions work on: the search results while they are shown.
    selection: () => current(),
    // What the status line counts while the results are shown: {count, running, selected}; null otherwise.
    searchState: () => (search ? {count: search.count, running: !search.done && !search.stopped,
                                  selected: results.selected.size} : null),
    // Keys of the browser view; true when one was used here.
    onKey(e) {
      const inField = /^(INPUT|TEXTAREA|SELECT)$/.test(e.target.tagName);
      if (e.key === 'ContextMenu' || (e.shiftKey && e.key === 'F10')) {
        if (inField) return false;
        e.preventDefault();
        openMenuByKey(e.target);
        return true;
      }
      if (e.key === 'F2' && !inField && state.bucket) {
        e.preventDefault();
        const selection = current();
        if (selection.length === 1) cmd.rename(selection[0]);
        return true;
      }
      if (e.key === 'Escape' && !inField) {
        if (previewOpen()) closePreview();
        else if (search) stopSearch();
        else return false;
        e.preventDefault();
        return true;
      }
      return false;
    },
    open: entry => cmd.open(entry),
    properties: () => cmd.properties(current()[0]),
    unfinishedUploads: () => cmd.unfinishedUploads(),
    syncFolder: () => cmd.syncFolder(),
    // A new folder or bucket was opened: a search of the old one ends, and the menu closes.
    navigated() {
      closeMenu({restoreFocus: false});
      if (search && (search.bucket !== state.bucket || search.prefix !== state.prefix)) stopSearch();
    },
    relabel() {
      if (search) {
        $('search-title').textContent = t('search.title', {text: search.text, place: search.bucket.name + '/' + search.prefix});
        showSearchStatus();
      }
      results.render();
    },
  };
}
