// "Sync with a folder…" for the open folder of a bucket: a local folder chosen in the native folder
// dialog, the direction and whether to delete what the source does not have; then the plan the
// program works out (ZYMClient.syncFolder, which changes nothing while it only plans): per kind
// the count, the bytes and the first rows. Only "Sync" carries it out: the files go to the
// transfer lists as any upload or download, and objects gone from the folder are deleted as the
// Delete button deletes them.
import {later} from './client.js';
import {t} from './i18n.js';
import {el, formatSize, openDialog, showNote} from './ui.js';

const kDialogWaitMs = 30 * 60 * 1000; // the folder dialog waits on the user; a plan reads every file that may have changed
const kKinds = ['new', 'changed', 'delete'];
const kKindText = {new: 'sync.kindNew', changed: 'sync.kindChanged', delete: 'sync.kindDelete'};
const kReasonText = {size: 'sync.reasonSize', content: 'sync.reasonContent', newer: 'sync.reasonNewer'};
const $ = id => document.getElementById(id);

// The plan as a person reads it: a heading per kind with its count and size, its first rows.
function planView(plan) {
  const box = el('div', {className: 'sync-plan', id: 'sync-plan'});
  for (const kind of kKinds) {
    const part = plan[kind];
    const section = el('section', {className: `sync-kind ${kind}`, dataset: {kind, count: String(part.count)}});
    section.append(el('h3', {text: t(kKindText[kind], {n: part.count, size: formatSize(part.bytes)})}));
    if (part.first.length) {
      const list = el('ul');
      for (const row of part.first) {
        const reason = kind === 'changed' && kReasonText[row.reason] ? t(kReasonText[row.reason]) : '';
        list.append(el('li', {}, el('span', {className: 'key', text: row.key || '/'}), ' ',
                       el('span', {className: 'size', text: formatSize(row.size)}),
                       reason ? el('span', {className: 'reason', text: ` (${reason})`}) : ''));
      }
      section.append(list);
      if (part.count > part.first.length) section.append(el('p', {text: t('sync.more', {n: part.count - part.first.length})}));
    }
    box.append(section);
  }
  box.append(el('p', {className: 'sync-same', text: t('sync.same', {n: plan.same.count})}));
  if (plan.skip.count) box.append(el('p', {text: t('sync.skipped', {n: plan.skip.count})}));
  return box;
}

export async function syncWithFolder(view) {
  const {bucket, prefix} = view.state;
  if (!bucket) return;
  // The folder dialog of its own: the choice is remembered for the next sync, never as the
  // default download folder.
  const chosen = await later('selectFileDlg', {folder: 1}, {timeoutMs: kDialogWaitMs});
  const folder = chosen?.list?.[0]?.path;
  if (!folder) return;
  const where = `${bucket.name}/${prefix}`;
  const request = ({direction, remove}, run) => ({location: bucket.location, bucket: bucket.name, prefix, folder,
                                                  direction, delete: remove ? 1 : 0, run: run ? 1 : 0});
  const asked = await openDialog({
    title: t('sync.title'),
    text: t('sync.between', {folder, where}),
    fields: [
      {name: 'direction', label: t('sync.direction'), type: 'select', value: 'upload', options: [
        {value: 'upload', label: t('sync.upload', {folder, where})},
        {value: 'download', label: t('sync.download', {folder, where})},
      ]},
      {name: 'remove', label: t('sync.deleteGone'), type: 'checkbox', value: false},
    ],
    tail: el('p', {className: 'hint', text: t('sync.previewHint')}),
    okText: t('sync.preview'),
    // A plan only reads: Cancel need not wait for a long walk or listing, and stops them.
    stopRun: () => later('syncFolder', {stop: 1}).catch(() => {}),
    run: async values => ({values, plan: (await later('syncFolder', request(values, false), {timeoutMs: kDialogWaitMs})).plan}),
  });
  if (!asked?.plan) return;
  const {values, plan} = asked;
  const work = kKinds.reduce((n, kind) => n + plan[kind].count, 0);
  const deletes = plan.delete.count;
  const done = await openDialog({
    title: t('sync.planTitle', {where}),
    text: work ? t(values.direction === 'upload' ? 'sync.planUpload' : 'sync.planDownload', {folder, where})
               : t('sync.nothing'),
    head: planView(plan),
    wide: true,
    danger: deletes > 0,
    okText: deletes > 0 ? t('sync.runDeleting', {n: deletes}) : t('sync.run'),
    cancelText: work ? t('common.cancel') : t('sync.close'),
    run: work ? async () => {
      const result = await later('syncFolder', request(values, true), {timeoutMs: kDialogWaitMs});
      if (result.delete?.length) {
        await later('deleteObject', {bucket: bucket.name, location: bucket.location,
                                     list: result.delete.map(key => ({object: key}))}, {timeoutMs: kDialogWaitMs});
      }
      return result;
    } : undefined,
  });
  if (!done || done === true) return;
  const deleted = (done.delete?.length || 0) + (done.deleted || 0);
  showNote($('object-message'), t('sync.done', {n: done.queued, deleted}));
  view.reload();
}
