// Unfinished multipart uploads of a bucket (their parts are stored, and cost, until the upload
// is completed or aborted): listed page by page with their start time and the size of the parts
// stored so far, and aborted one by one or all at once.
import {ZymError} from './client.js';
import {t} from './i18n.js';
import {serviceRequest} from './service.js';
import {el, formatDate, formatSize, openDialog, showError} from './ui.js';

function childText(node, name) {
  for (const c of node.children) if (c.localName === name) return c.textContent;
  return '';
}

const parse = text => new DOMParser().parseFromString(text, 'application/xml').documentElement;

// One page of ListMultipartUploads: {uploads: [{key, uploadId, initiated}], nextKey, nextId}.
export async function listUploadsPage(host, bucket, {keyMarker = '', idMarker = ''} = {}) {
  const params = {};
  if (keyMarker) params['key-marker'] = keyMarker;
  if (idMarker) params['upload-id-marker'] = idMarker;
  const root = parse(await serviceRequest({host, bucket, params, subresources: {uploads: null}}));
  const uploads = [...root.children].filter(c => c.localName === 'Upload').map(u => ({
    key: childText(u, 'Key'), uploadId: childText(u, 'UploadId'), initiated: childText(u, 'Initiated'),
  }));
  const truncated = childText(root, 'IsTruncated') === 'true';
  return {uploads, nextKey: truncated ? childText(root, 'NextKeyMarker') : '',
          nextId: truncated ? childText(root, 'NextUploadIdMarker') : ''};
}

// The parts stored so far (ListParts, every page): {parts, bytes}.
export async function storedParts(host, bucket, {key, uploadId}) {
  let marker = '';
  const totals = {parts: 0, bytes: 0};
  for (;;) {
    const params = marker ? {'part-number-marker': marker} : {};
    const root = parse(await serviceRequest({host, bucket, key, params, subresources: {uploadId}}));
    for (const p of root.children) {
      if (p.localName !== 'Part') continue;
      totals.parts += 1;
      totals.bytes += Number(childText(p, 'Size')) || 0;
    }
    if (childText(root, 'IsTruncated') !== 'true') return totals;
    const next = childText(root, 'NextPartNumberMarker');
    if (!next || next === marker) return totals;
    marker = next;
  }
}

export async function abortUpload(host, bucket, {key, uploadId}) {
  try {
    await serviceRequest({verb: 'DELETE', host, bucket, key, subresources: {uploadId}}, {method: 'DELETE'});
  } catch (error) {
    // Already gone (finished or aborted elsewhere): what the user wanted.
    if (!(error instanceof ZymError && error.serviceCode === 'NoSuchUpload')) throw error;
  }
}

// view: {bucketHost}; bucket: {name, location}.
export function showUnfinishedUploads(view, bucket) {
  const host = view.bucketHost(bucket);
  const status = el('p', {className: 'uploads-status', role: 'status', 'aria-live': 'polite', text: t('common.loading')});
  const body = el('tbody');
  const table = el('table', {className: 'grid uploads', id: 'multipart-table', 'aria-label': t('multipart.list')},
                   el('thead', {}, el('tr', {}, el('th', {scope: 'col', text: t('multipart.key')}),
                                      el('th', {scope: 'col', text: t('multipart.started')}),
                                      el('th', {scope: 'col', text: t('multipart.stored')}),
                                      el('th', {scope: 'col', text: t('multipart.action')}))), body);
  const error = el('div', {className: 'message', role: 'alert'});
  const abortAll = el('button', {type: 'button', id: 'multipart-abort-all', className: 'danger', disabled: true,
                                 text: t('multipart.abortAll')});
  const rows = new Map(); // uploadId -> {upload, row}
  let closed = false;
  let listed = false;

  const count = () => {
    abortAll.disabled = rows.size === 0;
    status.textContent = !listed ? t('multipart.listing', {n: rows.size}) :
        rows.size ? t('multipart.count', {n: rows.size}) : t('multipart.none');
    status.dataset.count = String(rows.size);
    status.dataset.complete = String(listed);
  };
  const abortOne = async (upload, button) => {
    button.disabled = true;
    showError(error, null);
    try {
      await abortUpload(host, bucket.name, upload);
      rows.get(upload.uploadId)?.row.remove();
      rows.delete(upload.uploadId);
      count();
    } catch (e) {
      button.disabled = false;
      showError(error, e);
      throw e;
    }
  };
  const addRow = upload => {
    const size = el('td', {className: 'num', text: '…'});
    const button = el('button', {type: 'button', className: 'small', text: t('multipart.abort'),
                                 'aria-label': t('multipart.abortOne', {name: upload.key})});
    button.addEventListener('click', () => abortOne(upload, button).catch(() => {}));
    const row = el('tr', {dataset: {key: upload.key, uploadId: upload.uploadId}},
                   el('td', {className: 'key', text: upload.key, title: upload.key}),
                   el('td', {text: formatDate(upload.initiated)}), size, el('td', {}, button));
    rows.set(upload.uploadId, {upload, row});
    body.append(row);
    storedParts(host, bucket.name, upload).then(
        ({parts, bytes}) => {
          size.textContent = t('multipart.parts', {size: formatSize(bytes), n: parts});
          size.dataset.bytes = String(bytes);
        },
        () => { size.textContent = '?'; });
  };
  abortAll.addEventListener('click', async () => {
    if (!confirmAll.checked) {
      confirmAll.focus();
      showError(error, new ZymError(0, t('multipart.confirmFirst')));
      return;
    }
    abortAll.disabled = true;
    for (const {upload, row} of [...rows.values()]) {
      if (closed) break;
      try {
        await abortOne(upload, row.querySelector('button'));
      } catch (e) {
        break;
      }
    }
    count();
  });
  const confirmAll = el('input', {type: 'checkbox', id: 'multipart-confirm'});
  const tail = el('div', {className: 'uploads-panel'}, status, el('div', {className: 'table-scroll'}, table), error,
                  el('div', {className: 'uploads-all'},
                     el('label', {className: 'check', for: 'multipart-confirm'}, confirmAll, ' ', t('multipart.confirm')),
                     abortAll));

  (async () => {
    let keyMarker = '';
    let idMarker = '';
    try {
      do {
        const page = await listUploadsPage(host, bucket.name, {keyMarker, idMarker});
        if (closed) return;
        page.uploads.forEach(addRow);
        keyMarker = page.nextKey;
        idMarker = page.nextId;
        count();
      } while (keyMarker && !closed);
      listed = true;
      count();
    } catch (e) {
      showError(error, e);
      status.textContent = t('multipart.failed');
    }
  })();
  return openDialog({title: t('multipart.title', {name: bucket.name}), text: t('multipart.text'), tail,
                     cancelText: t('common.close'), wide: true}).finally(() => { closed = true; });
}
