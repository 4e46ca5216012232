// Search across the bucket: every key under the open folder is listed page by page (no
// delimiter) and the names that contain the text (ignoring case) are shown as the pages arrive.
// Only the matches are kept, never the listing; Stop ends it after the page under way.
import {t} from './i18n.js';
import {listObjects} from './service.js';

// Matches of one listing page: objects whose own name contains the text, and the folders on
// their paths whose name does (each folder once: `seen` holds the folder matches so far).
export function matchPage(objects, prefix, needle, seen) {
  const found = [];
  for (const o of objects) {
    const rest = o.key.slice(prefix.length);
    const parts = rest.split('/');
    let folder = prefix;
    for (let i = 0; i < parts.length - 1; ++i) {
      folder += parts[i] + '/';
      if (!seen.has(folder) && parts[i].toLocaleLowerCase().includes(needle)) {
        seen.add(folder);
        found.push({key: folder, name: folder.slice(prefix.length, -1), folder: true, size: 0, modified: ''});
      }
    }
    const leaf = parts[parts.length - 1];
    if (leaf && leaf.toLocaleLowerCase().includes(needle)) {
      found.push({key: o.key, name: rest, folder: false, size: o.size, modified: o.modified, etag: o.etag});
    }
  }
  return found;
}

// Runs one search; onProgress({matches (new ones), scanned, done, stopped}) after each page.
export function runSearch({host, bucket, prefix, text, onProgress, onError}) {
  const needle = text.toLocaleLowerCase();
  const seen = new Set();
  let stopped = false;
  let scanned = 0;
  (async () => {
    let marker = '';
    try {
      do {
        const page = await listObjects({host, bucket, prefix, marker, delimiter: ''});
        if (stopped) return;
        scanned += page.objects.length;
        marker = page.next;
        onProgress({matches: matchPage(page.objects, prefix, needle, seen), scanned, done: !marker, stopped: false});
      } while (marker && !stopped);
      if (stopped) onProgress({matches: [], scanned, done: false, stopped: true});
    } catch (error) {
      if (!stopped) onError(error);
    }
  })();
  return {
    stop() {
      if (stopped) return;
      stopped = true;
      onProgress({matches: [], scanned, done: false, stopped: true});
    },
  };
}

export function searchStatusText({count, scanned, done, stopped, text}) {
  const n = count.toLocaleString();
  const seen = scanned.toLocaleString();
  if (done) return t('search.done', {n, scanned: seen, text});
  if (stopped) return t('search.stopped', {n, scanned: seen, text});
  return t('search.running', {n, scanned: seen, text});
}
