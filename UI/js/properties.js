// Properties of an object (every header the service answers; the ones setMetaObject can set
// are editable, user metadata x-zym-meta-* too), of a folder and of a bucket (key, location, and
// on request the size and object count, counted page by page as the listing arrives).
import {ZymError, later} from './client.js';
import {t} from './i18n.js';
import {headObject, listObjects} from './service.js';
import {el, formatDate, formatSize, openDialog, showError, showNote} from './ui.js';

// Headers that replacing an object's headers can set, in the order shown.
export const kEditable = ['content-type', 'content-disposition', 'cache-control', 'content-encoding',
                          'content-language', 'expires'];
const kMetaPrefix = 'x-zym-meta-';
const kDisplayNames = {'content-type': 'Content-Type', 'content-disposition': 'Content-Disposition',
                       'cache-control': 'Cache-Control', 'content-encoding': 'Content-Encoding',
                       'content-language': 'Content-Language', 'expires': 'Expires'};

function readOnlyTable(rows, label) {
  const body = el('tbody');
  for (const [name, value] of rows) body.append(el('tr', {}, el('th', {scope: 'row', text: name}), el('td', {text: value})));
  return el('table', {className: 'props', 'aria-label': label}, body);
}

// Rows of name and value inputs for user metadata; answers the node and a reader of its values.
function metadataEditor(initial) {
  const rows = el('div', {className: 'meta-rows'});
  const addRow = (name = '', value = '') => {
    const n = rows.childElementCount + 1;
    const nameInput = el('input', {className: 'meta-name', 'aria-label': t('props.metaName', {n}), autocomplete: 'off',
                                   spellcheck: 'false', placeholder: t('props.metaNameHint')});
    const valueInput = el('input', {className: 'meta-value', 'aria-label': t('props.metaValue', {n}),
                                    autocomplete: 'off', spellcheck: 'false'});
    nameInput.value = name;
    valueInput.value = value;
    const row = el('div', {className: 'meta-row'}, el('span', {className: 'meta-prefix', text: kMetaPrefix}), nameInput,
                   valueInput);
    row.append(el('button', {type: 'button', className: 'small', text: t('props.remove'),
                             'aria-label': t('props.removeMeta', {n}), onclick: () => row.remove()}));
    rows.append(row);
    return nameInput;
  };
  for (const [name, value] of initial) addRow(name, value);
  const add = el('button', {type: 'button', className: 'small', id: 'meta-add', text: t('props.addMeta'),
                            onclick: () => addRow().focus()});
  const node = el('fieldset', {className: 'meta'}, el('legend', {text: t('props.metadata')}), rows, add);
  const read = () => [...rows.querySelectorAll('.meta-row')].map(r => [
    r.querySelector('.meta-name').value.trim(), r.querySelector('.meta-value').value]).filter(([n]) => n);
  return {node, read};
}

// Names the service keeps as user metadata: letters, digits, "-" and "_".
const validMetaName = name => /^[A-Za-z0-9_-]+$/.test(name);

async function objectProperties(view, entry) {
  const bucket = view.state.bucket;
  const headers = await headObject(view.bucketHost(bucket), bucket.name, entry.key);
  const size = Number(headers['content-length'] ?? entry.size ?? 0);
  const shown = [[t('browser.key'), entry.key], [t('browser.size'), `${formatSize(size)} (${size})`]];
  if (headers['last-modified']) shown.push([t('props.lastModified'), formatDate(headers['last-modified'])]);
  for (const name of Object.keys(headers).sort()) {
    // The cross-origin permissions are for the browser engine, not about the object.
    if (kEditable.includes(name) || name.startsWith(kMetaPrefix) || name.startsWith('access-control-')) continue;
    shown.push([name, headers[name]]);
  }
  const meta = metadataEditor(Object.keys(headers).filter(n => n.startsWith(kMetaPrefix)).sort()
                                  .map(n => [n.slice(kMetaPrefix.length), headers[n]]));
  await openDialog({
    title: t('browser.propertiesOf', {name: entry.name}),
    head: el('div', {}, el('h3', {text: t('props.returned')}), readOnlyTable(shown, t('props.returned'))),
    fields: kEditable.map(name => ({name, label: kDisplayNames[name], value: headers[name] || ''})),
    tail: meta.node,
    okText: t('common.save'),
    run: async values => {
      // Replacing headers sets exactly the ones sent: every kept value is sent again.
      const changed = {};
      for (const name of kEditable) if (values[name].trim()) changed[kDisplayNames[name]] = values[name].trim();
      for (const [name, value] of meta.read()) {
        if (!validMetaName(name)) throw new ZymError(0, t('props.badMetaName', {name}));
        changed[kMetaPrefix + name.toLowerCase()] = value;
      }
      await later('setMetaObject', {bucket: bucket.name, location: bucket.location, object: entry.key,
                                    canonicalized_zym_headers: changed});
      showNote(document.getElementById('object-message'), t('browser.propertiesSaved', {name: entry.name}));
      return true;
    },
  });
}

// The size and object count below a prefix, counted as the listing pages arrive; cancel() stops
// it after the page under way. Only the running totals are kept, never the listing.
export function countBelow({host, bucket, prefix, onPage}) {
  let cancelled = false;
  const totals = {objects: 0, bytes: 0, done: false};
  const done = (async () => {
    let marker = '';
    do {
      const page = await listObjects({host, bucket, prefix, marker, delimiter: ''});
      if (cancelled) return totals;
      for (const o of page.objects) {
        if (o.key.endsWith('/')) continue; // folder markers are not objects of their own
        totals.objects += 1;
        totals.bytes += o.size;
      }
      marker = page.next;
      totals.done = !marker;
      onPage?.(totals);
    } while (marker && !cancelled);
    return totals;
  })();
  return {done, cancel: () => { cancelled = true; }, totals};
}

function counter(view, bucket, prefix) {
  const status = el('span', {className: 'count-status', role: 'status', 'aria-live': 'polite',
                             text: t('props.notCounted')});
  const start = el('button', {type: 'button', id: 'count-start', className: 'small', text: t('props.count')});
  const stop = el('button', {type: 'button', id: 'count-stop', className: 'small', text: t('props.stopCount'),
                             hidden: true});
  const error = el('div', {className: 'message', role: 'alert'});
  let run = null;
  const show = (totals, state) => {
    const text = t('props.counted', {n: totals.objects.toLocaleString(), size: formatSize(totals.bytes),
                                     bytes: totals.bytes.toLocaleString()});
    status.textContent = state === 'running' ? t('props.counting', {text}) :
        state === 'stopped' ? t('props.countStopped', {text}) : text;
    status.dataset.state = state;
    status.dataset.objects = String(totals.objects);
    status.dataset.bytes = String(totals.bytes);
  };
  start.addEventListener('click', async () => {
    showError(error, null);
    start.hidden = true;
    stop.hidden = false;
    stop.focus();
    run = countBelow({host: view.bucketHost(bucket), bucket: bucket.name, prefix,
                      onPage: totals => show(totals, totals.done ? 'done' : 'running')});
    show(run.totals, 'running');
    try {
      const totals = await run.done;
      if (!totals.done) show(totals, 'stopped');
    } catch (e) {
      showError(error, e);
      show(run.totals, 'stopped');
    }
    stop.hidden = true;
    start.hidden = false;
    start.textContent = t('props.countAgain');
  });
  stop.addEventListener('click', () => run?.cancel());
  const node = el('div', {className: 'counter'}, el('h3', {text: t('props.sizeAndCount')}),
                  el('div', {className: 'count-line'}, status, start, stop), error);
  return {node, cancel: () => run?.cancel()};
}

async function folderProperties(view, {bucket, prefix, title}) {
  const rows = [[t('props.bucket'), bucket.name], [t('browser.bucketLocation'), bucket.location]];
  if (prefix) rows.push([t('props.folder'), prefix]);
  if (!prefix && bucket.created) rows.push([t('props.created'), formatDate(bucket.created)]);
  const count = counter(view, bucket, prefix);
  await openDialog({title, head: readOnlyTable(rows, title), tail: count.node, cancelText: t('common.close')});
  count.cancel(); // closing the dialog ends a count under way
}

// entry: an object or folder of the open bucket; without one, the open folder itself.
export function showProperties(view, entry) {
  const bucket = view.state.bucket;
  if (!bucket) return;
  const run = async () => {
    try {
      if (entry && !entry.folder) await objectProperties(view, entry);
      else {
        const prefix = entry ? entry.key : view.state.prefix;
        const name = entry ? entry.name : prefix ? prefix.slice(0, -1).split('/').pop() : bucket.name;
        await folderProperties(view, {bucket, prefix, title: t('browser.propertiesOf', {name})});
      }
    } catch (error) {
      showError(document.getElementById('object-message'), error);
    }
  };
  return run();
}

export function showBucketProperties(view, bucket) {
  return folderProperties(view, {bucket, prefix: '', title: t('browser.propertiesOf', {name: bucket.name})})
      .catch(error => showError(document.getElementById('bucket-message'), error));
}
