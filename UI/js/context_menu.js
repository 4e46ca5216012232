// The object browser's context menus: on objects and folders (the selection), on the empty
// part of the list (the open folder), on a bucket, and on search results. Opened with the right
// mouse button, the menu key or Shift+F10; the items are the toolbar's actions and the ones only
// the menu offers (rename, copy link, preview, properties of a folder or bucket).
import {t} from './i18n.js';
import {showMenu} from './menu.js';

// cmd: the commands of browser_features.js. selection: the entries the menu acts on.
export function entryItems(cmd, selection, {inSearch = false} = {}) {
  const one = selection.length === 1 ? selection[0] : null;
  const object = one && !one.folder ? one : null;
  const items = [];
  if (one?.folder) items.push({id: 'menu-open', label: t('menu.open'), shortcut: 'Enter', action: () => cmd.open(one)});
  if (object) items.push({id: 'menu-preview', label: t('menu.preview'), shortcut: 'Enter', action: () => cmd.open(object)});
  if (one && inSearch) items.push({id: 'menu-reveal', label: t('menu.reveal'), action: () => cmd.reveal(one)});
  items.push({id: 'menu-download', label: t('browser.download'), action: cmd.download}, 'separator',
             {id: 'menu-copy', label: t('browser.copy'), action: () => cmd.copyOrMove(false)},
             {id: 'menu-move', label: t('browser.move'), action: () => cmd.copyOrMove(true)},
             {id: 'menu-rename', label: t('menu.rename'), shortcut: 'F2', disabled: !one, action: () => cmd.rename(one)},
             {id: 'menu-delete', label: t('browser.delete'), shortcut: 'Del', action: cmd.deleteSelection}, 'separator',
             {id: 'menu-copy-link', label: t('menu.copyLink'), disabled: !object, action: () => cmd.copyLink(object)},
             {id: 'menu-share', label: t('browser.share'), disabled: !object, action: cmd.share},
             {id: 'menu-properties', label: t('browser.properties'), disabled: !one, action: () => cmd.properties(one)});
  return items;
}

export function folderItems(cmd) {
  return [
    {id: 'menu-upload', label: t('browser.upload'), action: cmd.upload},
    {id: 'menu-paste', label: t('browser.paste'), shortcut: 'Ctrl+V', action: cmd.paste},
    {id: 'menu-new-folder', label: t('browser.newFolder'), action: cmd.newFolder}, 'separator',
    {id: 'menu-refresh', label: t('menu.refresh'), shortcut: 'F5', action: cmd.refresh},
    {id: 'menu-search', label: t('search.button'), action: cmd.focusSearch},
    {id: 'menu-multipart', label: t('multipart.menu'), action: () => cmd.unfinishedUploads()},
    {id: 'menu-sync', label: t('sync.menu'), action: cmd.syncFolder},
    {id: 'menu-callback', label: t('browser.callbackRule'), action: cmd.callbackRule}, 'separator',
    {id: 'menu-properties', label: t('menu.folderProperties'), action: () => cmd.properties(null)},
  ];
}

export function bucketItems(cmd, bucket) {
  return [
    {id: 'menu-open', label: t('menu.open'), shortcut: 'Enter', action: () => cmd.openBucket(bucket)},
    {id: 'menu-refresh', label: t('browser.refreshBuckets'), action: cmd.refreshBuckets},
    {id: 'menu-new-bucket', label: t('browser.newBucket'), action: cmd.newBucket}, 'separator',
    {id: 'menu-multipart', label: t('multipart.menu'), action: () => cmd.unfinishedUploads(bucket)},
    {id: 'menu-callback', label: t('browser.callbackRule'), action: () => cmd.bucketCallbackRule(bucket)},
    {id: 'menu-properties', label: t('browser.properties'), action: () => cmd.bucketProperties(bucket)}, 'separator',
    {id: 'menu-delete-bucket', label: t('browser.deleteBucket'), action: () => cmd.deleteBucket(bucket)},
  ];
}

// Where a menu opened from the keyboard goes: below the focused row, else the list's corner.
function anchorOf(list) {
  const row = list.container.querySelector('.vlist-row.focused') || null;
  const box = (row || list.container).getBoundingClientRect();
  return {x: box.left + 24, y: row ? box.bottom : box.top + 8};
}

// lists: {objects, buckets, results} (VirtualLists; results while a search is shown).
export function initContextMenu(cmd, lists) {
  // The right button selects the row under it unless it is part of the selection already.
  const pick = (list, index) => {
    if (index >= 0 && !list.selected.has(index)) list.focusRow(index);
    if (index >= 0) list.focusIndex = index;
  };
  const entryMenu = (list, at, inSearch) => {
    const selection = list.selection();
    if (!selection.length) {
      if (inSearch) return;
      showMenu({...at, items: folderItems(cmd), label: t('menu.folderMenu'), returnFocus: list.container});
      return;
    }
    showMenu({...at, items: entryItems(cmd, selection, {inSearch}), label: t('menu.itemMenu'),
              returnFocus: list.container});
  };
  const onEntries = (list, inSearch) => e => {
    if (!cmd.ready()) return;
    e.preventDefault();
    const index = list.indexOf(e.target);
    if (index < 0 && !inSearch) {
      // The empty part of the list: the menu of the open folder, nothing selected.
      list.selected.clear();
      list.render();
      list.onSelection?.(list.selection());
    }
    pick(list, index);
    list.container.focus({preventScroll: true});
    entryMenu(list, {x: e.clientX, y: e.clientY}, inSearch);
  };
  lists.objects.container.addEventListener('contextmenu', onEntries(lists.objects, false));
  lists.results.container.addEventListener('contextmenu', onEntries(lists.results, true));
  lists.buckets.container.addEventListener('contextmenu', e => {
    e.preventDefault();
    const index = lists.buckets.indexOf(e.target);
    if (index < 0) {
      showMenu({x: e.clientX, y: e.clientY, label: t('menu.bucketMenu'), returnFocus: lists.buckets.container,
                items: [{id: 'menu-new-bucket', label: t('browser.newBucket'), action: cmd.newBucket},
                        {id: 'menu-refresh', label: t('browser.refreshBuckets'), action: cmd.refreshBuckets}]});
      return;
    }
    lists.buckets.focusIndex = index;
    lists.buckets.render();
    showMenu({x: e.clientX, y: e.clientY, items: bucketItems(cmd, lists.buckets.items[index]),
              label: t('menu.bucketMenu'), returnFocus: lists.buckets.container});
  });

  // The menu key and Shift+F10, from wherever the focus is in the browser view.
  return function openByKey(target) {
    if (lists.buckets.container.contains(target)) {
      const bucket = lists.buckets.items[lists.buckets.focusIndex];
      if (!bucket) return;
      showMenu({...anchorOf(lists.buckets), items: bucketItems(cmd, bucket), label: t('menu.bucketMenu'),
                returnFocus: lists.buckets.container});
      return;
    }
    if (!cmd.ready()) return;
    const inSearch = cmd.searching();
    const list = inSearch ? lists.results : lists.objects;
    entryMenu(list, anchorOf(list), inSearch);
  };
}
