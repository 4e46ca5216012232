// "Sync with a folder…" in the object browser, as a person uses it: the toolbar button, the native
// folder dialog (typed into through the test control socket), the direction and the delete box
// in the page's dialog, the plan, then Sync or Cancel. The results are checked on the service
// with the test's own signed requests, on disk, and in the queue file.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, afterEach, before, describe, test} from 'node:test';

import {control, waitFor} from './control.mjs';
import {startLoggedIn} from './harness.mjs';
import {
  chooseOption, clickAt, clickBucket, clickText, dialogClosed, doubleClickObject, press, waitForFolder,
} from './input.mjs';
import {pattern, pollUntil} from './test_data.mjs';
import {demo, startService, uniqueName} from './zym_service.mjs';

const sql = (db, statement) => execFileSync('sqlite3', [db, statement], {encoding: 'utf8'}).trim();
const queueFile = home => path.join(home, '.local', 'share', 'ZYMClient',
                                    crypto.createHash('sha1').update(demo.id).digest('hex'), 'transdb.db');
// A value of the settings file as written ("" when the file has no such line).
const setting = (home, name) => (fs.readFileSync(path.join(home, '.config', 'ZymClient', 'settings.reg'), 'utf8')
    .split(/\r?\n/).find(line => line.startsWith(`"${name}"=`)) ?? '').slice(name.length + 3);
// The program's log files, as one text.
function logText(home) {
  const folder = path.join(home, '.local', 'share', 'ZYMClient', 'log');
  if (!fs.existsSync(folder)) return '';
  return fs.readdirSync(folder).map(f => fs.readFileSync(path.join(folder, f), 'utf8')).join('');
}
const older = new Date('2001-01-01T00:00:00Z'); // the time says "unchanged": only the content can tell

// Every file below a folder, relative, with its bytes.
function tree(folder) {
  const out = {};
  const walk = (dir, prefix) => {
    for (const e of fs.readdirSync(dir, {withFileTypes: true})) {
      if (e.isDirectory()) walk(path.join(dir, e.name), prefix + e.name + '/');
      else out[prefix + e.name] = fs.readFileSync(path.join(dir, e.name));
    }
  };
  walk(folder, '');
  return out;
}

function writeTree(folder, files) {
  for (const [name, bytes] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(folder, name)), {recursive: true});
    fs.writeFileSync(path.join(folder, name), bytes);
    fs.utimesSync(path.join(folder, name), older, older);
  }
}

// One byte changed: the same size, other content.
function flipped(bytes, at) {
  const copy = Buffer.from(bytes);
  copy[at] ^= 0x5a;
  return copy;
}

describe('Sync with a folder', () => {
  let service;
  let app;
  let page;
  const bucket = uniqueName('sync');
  const local = fs.mkdtempSync(path.join(os.tmpdir(), 'zym-sync-'));
  const socket = path.join(local, 'control');
  const remote = {'docs/same.txt': Buffer.from('the same on both sides'), 'docs/edit.bin': pattern(3000, 31),
                  'docs/gone.txt': Buffer.from('only on the service'), 'docs/deep/inner.bin': pattern(70 * 1024, 32)};

  const objects = async prefix => {
    const keys = (await service.listKeys(bucket)).filter(k => k.startsWith(prefix));
    const out = {};
    for (const key of keys) out[key.slice(prefix.length)] = (await service.signed({bucket, key})).bytes;
    return out;
  };
  const queued = () => Number(sql(queueFile(app.home), 'SELECT (SELECT count(*) FROM Upload) + (SELECT count(*) FROM Download)'));

  before(async () => {
    service = await startService();
    await service.createBucket(bucket);
    for (const [key, body] of Object.entries(remote)) await service.signed({method: 'PUT', bucket, key, body});
    ({app, launchpad: page} = await startLoggedIn(service, {env: {ZYM_TEST_CONTROL: socket}}));
    await clickBucket(page, bucket);
    await waitForFolder(page, bucket);
    await doubleClickObject(page, 'docs');
    await waitForFolder(page, 'docs');
  });
  after(async () => {
    await app?.stop();
    await service?.stop();
    fs.rmSync(local, {recursive: true, force: true});
  });
  afterEach(async () => {
    if (await page?.$eval('#dialog', d => d.open)) await press(page, 'Escape');
  });

  // The toolbar button (or the open folder's menu, on the empty part of the list), the folder
  // typed into the native dialog, the direction chosen from the keyboard, the delete box ticked
  // with the mouse, Preview; answers the plan's counts by kind. `shown` gets what the native
  // dialog showed when it opened.
  async function askPreview(folder, direction, {remove, byMenu = false, shown = {}}) {
    if (byMenu) {
      const list = await page.$eval('#object-list', e => {
        const r = e.getBoundingClientRect();
        return {x: r.left + r.width / 2, y: r.bottom - 20};
      });
      await page.mouse.click(list.x, list.y, {button: 'right'});
      await clickText(page, '.menu [role=menuitem] .menu-label', 'Sync with a folder…');
    } else {
      await clickAt(page, '#sync-folder');
    }
    Object.assign(shown, await waitFor(socket, {do: 'dialog'}, a => a.kind === 'folder'));
    await control(socket, {do: 'dialog-type', text: folder});
    await control(socket, {do: 'dialog-accept'});
    await page.waitForSelector('#dialog[open] #dialog-field-0');
    await chooseOption(page, '#dialog-field-0', direction);
    if (remove) await clickText(page, '#dialog-body label.check');
    assert.equal(await page.$eval('#dialog-field-1', e => e.checked), remove, 'the delete box');
    await clickAt(page, '#dialog-ok');
  }
  async function preview(folder, direction, options) {
    await askPreview(folder, direction, options);
    await page.waitForSelector('#dialog[open] #sync-plan', {timeout: 60000});
    return page.$$eval('#sync-plan [data-kind]', sections => Object.fromEntries(
        sections.map(s => [s.dataset.kind, {count: Number(s.dataset.count),
                                            rows: [...s.querySelectorAll('li')].map(li => li.textContent)}])));
  }

  test('a preview shows the plan and changes nothing when cancelled', async () => {
    const folder = path.join(local, 'cancelled');
    writeTree(folder, {'same.txt': remote['docs/same.txt'], 'edit.bin': flipped(remote['docs/edit.bin'], 5),
                       'extra.txt': Buffer.from('only here')});
    const before = tree(folder);
    const downloadFolder = setting(app.home, 'SavePath');
    const uploadFolder = setting(app.home, 'UploadPath');
    const shown = [];
    for (const [direction, expected] of [['upload', {new: 1, changed: 1, delete: 2}],
                                         ['download', {new: 2, changed: 1, delete: 1}]]) {
      const dialog = {};
      const plan = await preview(folder, direction, {remove: true, shown: dialog});
      shown.push(dialog);
      assert.deepEqual(Object.fromEntries(Object.entries(plan).map(([k, v]) => [k, v.count])), expected, direction);
      assert.ok(plan.changed.rows.some(r => r.startsWith('edit.bin') && r.includes('same size, other content')),
                JSON.stringify(plan.changed.rows));
      await clickAt(page, '#dialog-cancel');
      await dialogClosed(page);
    }
    // A while for anything that would have been started to show.
    await new Promise(r => setTimeout(r, 2000));
    assert.deepEqual(await objects('docs/'), Object.fromEntries(
        Object.entries(remote).map(([k, v]) => [k.slice('docs/'.length), v])));
    assert.deepEqual(tree(folder), before);
    assert.equal(queued(), 0, 'nothing queued');
    // The dialog is the sync's own: it opens where the last sync's folder was, and the folders
    // that uploads and downloads use stay as they were.
    assert.equal(shown[0].title, 'Choose the folder to sync with');
    assert.equal(shown[1].folder, folder, 'the second dialog opens at the folder chosen first');
    assert.equal(setting(app.home, 'SyncPath'), `"${folder}"`);
    assert.equal(setting(app.home, 'SavePath'), downloadFolder, 'the default download folder');
    assert.equal(setting(app.home, 'UploadPath'), uploadFolder);
  });

  test('a preview still being planned is left with Escape, which stops it; a late plan stays out of the next', async () => {
    const folder = path.join(local, 'left');
    writeTree(folder, {'same.txt': remote['docs/same.txt']});
    // The sync's listing of the prefix (the page's own listings send other parameters) is held.
    const heldMs = 8000;
    const {id} = await service.control('POST', '/_control/faults',
                                       {method: 'GET', bucket, query: 'prefix=docs%2F&max-keys=1000', delay_ms: heldMs});
    const asked = Date.now();
    try {
      await askPreview(folder, 'upload', {remove: false});
      await page.waitForSelector('#dialog-ok:disabled');
      await press(page, 'Escape');
      await dialogClosed(page);
      // The program stops the plan's listing instead of waiting for it.
      await pollUntil('the stopped preview in the log', () => /\[syncFolder\]\[[^\]]*left\]\[preview stopped: the page left it\]/.test(logText(app.home)));
    } finally {
      await service.control('DELETE', `/_control/faults/${id}`);
    }
    // Another preview at once; the first one's plan arrives while it is open and changes nothing.
    const plan = await preview(folder, 'upload', {remove: false});
    assert.equal(plan.delete.count, 0);
    await new Promise(r => setTimeout(r, Math.max(0, asked + heldMs + 2000 - Date.now())));
    assert.equal(await page.$eval('#dialog', d => d.open), true, 'the second plan is still shown');
    assert.ok(await page.$('#dialog[open] #sync-plan'));
    assert.equal(await page.$eval('#dialog-ok', b => b.disabled), false);
    await clickAt(page, '#dialog-cancel');
    await dialogClosed(page);
    assert.equal(queued(), 0, 'nothing queued');
  });

  test('upload: a same-size change, a new file and (ticked) a gone object end equal on the service', async () => {
    const folder = path.join(local, 'up');
    const files = {'same.txt': remote['docs/same.txt'], 'edit.bin': flipped(remote['docs/edit.bin'], 100),
                   'deep/inner.bin': remote['docs/deep/inner.bin'], 'new/added.bin': pattern(200 * 1024 + 3, 33)};
    writeTree(folder, files);
    const plan = await preview(folder, 'upload', {remove: true});
    assert.deepEqual([plan.new.count, plan.changed.count, plan.delete.count], [1, 1, 1]);
    assert.ok(plan.delete.rows[0].startsWith('gone.txt'), plan.delete.rows[0]);
    await clickText(page, '#dialog-ok', 'Sync and delete 1');
    await dialogClosed(page);
    await pollUntil('the folder on the service', async () => {
      const now = await objects('docs/');
      return Object.keys(now).length === Object.keys(files).length &&
          Object.entries(files).every(([k, v]) => now[k]?.equals(v));
    });
    assert.deepEqual(Object.keys(await objects('docs/')).sort(), Object.keys(files).sort());
  });

  test('download (from the folder menu): a same-size change and new objects end equal on disk; a local extra stays', async () => {
    const folder = path.join(local, 'down');
    const onService = await objects('docs/');
    writeTree(folder, {'edit.bin': flipped(onService['edit.bin'], 7), 'extra.txt': Buffer.from('local only')});
    const plan = await preview(folder, 'download', {remove: false, byMenu: true});
    assert.deepEqual([plan.new.count, plan.changed.count, plan.delete.count], [3, 1, 0]);
    await clickText(page, '#dialog-ok', 'Sync');
    await dialogClosed(page);
    const expected = {...onService, 'extra.txt': Buffer.from('local only')};
    await pollUntil('the files on disk', () => {
      const now = tree(folder);
      return Object.keys(now).length === Object.keys(expected).length &&
          Object.entries(expected).every(([k, v]) => now[k]?.equals(v));
    });
  });
});
