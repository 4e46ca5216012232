// Rename of an object or a whole folder: the service copies it under the new name in the same
// folder (copyObject with the item's "name", the progress dialog shows a folder's copy), the
// copies are checked like a move's (size and ETag), and only then is the old name deleted.
import {ZymError, later} from './client.js';
import {missingCopies} from './copy_check.js';
import {t} from './i18n.js';
import {createFolder, headObject, listObjects} from './service.js';
import {openDialog} from './ui.js';

const kDialogWaitMs = 30 * 60 * 1000; // the copy and delete dialogs wait on the user and the service

// "a/b/c.txt" -> {parent: "a/b/", leaf: "c.txt"}; "a/b/" -> {parent: "a/", leaf: "b"}.
export function splitKey(key) {
  const stripped = key.endsWith('/') ? key.slice(0, -1) : key;
  const cut = stripped.lastIndexOf('/') + 1;
  return {parent: stripped.slice(0, cut), leaf: stripped.slice(cut)};
}

async function exists(host, bucket, key) {
  if (key.endsWith('/')) {
    const page = await listObjects({host, bucket, prefix: key, delimiter: '', maxKeys: 1});
    if (page.objects.length || page.folders.length) return true;
  }
  try {
    await headObject(host, bucket, key);
    return true;
  } catch (error) {
    if (error instanceof ZymError && error.code === 10 && /HTTP 404/.test(error.message)) return false;
    throw error;
  }
}

// The name field starts with the name selected up to its extension, as file managers do.
function selectStem(input, folder) {
  const dot = folder ? -1 : input.value.lastIndexOf('.');
  input.setSelectionRange(0, dot > 0 ? dot : input.value.length);
}

// view: {state, bucketHost, reload}; entry: {key, folder, size, etag}.
export function renameEntry(view, entry) {
  const bucket = view.state.bucket;
  if (!bucket || !entry) return;
  const {parent, leaf} = splitKey(entry.key);
  const host = view.bucketHost(bucket);
  const dialog = openDialog({
    title: t('rename.title', {name: leaf}),
    fields: [{name: 'name', label: entry.folder ? t('rename.folderName') : t('rename.objectName'), value: leaf,
              required: true}],
    okText: t('rename.ok'),
    run: async ({name}) => {
      name = name.trim();
      if (!name) throw new ZymError(0, t('browser.nameNeeded'));
      if (name.includes('/')) throw new ZymError(0, t('rename.noSlash'));
      if (name === leaf) throw new ZymError(0, t('rename.same'));
      const targetKey = parent + name + (entry.folder ? '/' : '');
      if (await exists(host, bucket.name, targetKey)) throw new ZymError(0, t('rename.exists', {name}));
      const source = {bucket: bucket.name, location: bucket.location};
      // A folder that has no marker object of its own gets one: the copy starts from it.
      if (entry.folder && !(await exists(host, bucket.name, entry.key).catch(() => false))) {
        await createFolder(host, bucket.name, entry.key);
      }
      await later('copyObject', {
        ...source, dstbucket: bucket.name, dstlocation: bucket.location, dstobject: parent,
        list: [{object: entry.key, filesize: entry.size || 0, name}],
      }, {timeoutMs: kDialogWaitMs});
      const missing = await missingCopies({host, bucket: bucket.name}, {host, bucket: bucket.name}, parent,
                                          [{key: entry.key, size: entry.size || 0, etag: entry.etag,
                                            target: targetKey}]);
      if (missing.length) {
        view.reload();
        throw new ZymError(0, t('rename.incomplete', {n: missing.length, name: missing[0]}));
      }
      await later('deleteObject', {...source, list: [{object: entry.key}]}, {timeoutMs: kDialogWaitMs});
      view.reload();
      return targetKey;
    },
  });
  const input = document.getElementById('dialog-field-0');
  if (input) selectStem(input, entry.folder);
  return dialog;
}
