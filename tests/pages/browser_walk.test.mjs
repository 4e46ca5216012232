// Walk-through of the object browser: every button of its toolbars, bucket pane, breadcrumbs and
// list head (and the Stop of a download listing) pressed once with the mouse, each result checked
// where it lands (on the service with the test's own signed requests, or on disk); and a whole
// round done with the keyboard alone: upload, browse, download, delete. The native file dialogs are driven through the test control
// socket, with keys typed into their name fields.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {before, describe, test} from 'node:test';

import {browserSession} from './browser_session.mjs';
import {control, waitFor} from './control.mjs';
import {
  clickAt, clickBucket, clickObject, clickText, dialogClosed, doubleClickObject, fillDialog, listedNames, press,
  selectedNames, tabTo, typeInto, waitForFolder,
} from './input.mjs';
import {pattern, pollUntil} from './test_data.mjs';
import {uniqueName} from './zym_service.mjs';

// The same bytes, compared by cmp as a person would check a download.
function sameFile(a, b) {
  try {
    execFileSync('cmp', ['-s', a, b]);
    return true;
  } catch {
    return false;
  }
}

const noteShown = (page, text) => page.waitForFunction(
    t => document.querySelector('#object-message .note')?.textContent.includes(t), {timeout: 60000}, text);

describe('every button of the object browser, and a round with the keyboard alone', () => {
  const made = uniqueName('walk');
  const later = uniqueName('later');
  const keysBucket = uniqueName('keys');
  const files = {'one.bin': pattern(200 * 1024 + 5, 21), 'tree/in.txt': Buffer.from('inside'),
                 'pasted.txt': Buffer.from('from the clipboard'), 'kb.bin': pattern(64 * 1024 + 1, 23)};
  // Downloads ask for their folder here: these cases drive the folder dialog.
  const session = browserSession({
    stem: 'walk', files, settings: {AskSavePath: 1},
    seed: async service => {
      await service.createBucket(keysBucket);
      await service.signed({method: 'PUT', bucket: keysBucket, key: 'sub/inner.txt', body: 'i'});
    },
  });
  const {uploads, socket} = session;
  const saved = path.join(session.local, 'saved');
  let service;
  let page;
  before(() => {
    fs.mkdirSync(saved);
    ({service, page} = session);
  });

  const hasKey = async (bucket, key) => (await service.listKeys(bucket)).includes(key);
  const stored = async (bucket, key) => (await service.signed({bucket, key})).bytes;

  test('bucket pane: refresh lists a bucket made elsewhere; + makes a bucket on the service and opens it', async () => {
    await service.createBucket(later);
    await clickAt(page, '#refresh-buckets');
    await clickBucket(page, later); // listed, and a click on its name opens it
    await waitForFolder(page, later);
    await clickAt(page, '#new-bucket');
    await fillDialog(page, [made]);
    await waitForFolder(page, made);
    assert.ok((await service.listBuckets()).includes(made));
  });

  test('Upload callback: the rule saved in the dialog calls its address after an upload', async () => {
    await clickAt(page, '#callback-rule');
    await page.waitForSelector('#dialog[open]');
    await page.keyboard.type('\\.bin$');
    await press(page, 'Tab');
    await page.keyboard.type(`http://${service.endpoint}/_callback/walk`);
    await typeInto(page, '#dialog-field-2', '1'); // attempts
    await clickText(page, '#dialog-body label.check'); // "Callback on"
    assert.equal(await page.$eval('#dialog-field-3', e => e.checked), true);
    await clickAt(page, '#dialog-ok');
    await dialogClosed(page);
  });

  test('Upload: a file and a folder chosen in the selection dialog are stored with their bytes', async () => {
    await clickAt(page, '#upload');
    await waitFor(socket, {do: 'dialog'}, a => a.kind === 'select' && a.names?.includes('one.bin'));
    assert.deepEqual(await control(socket, {do: 'dialog-select', names: ['one.bin', 'tree']}), {ok: true});
    await control(socket, {do: 'dialog-accept'});
    await pollUntil('the uploads on the service', async () => await hasKey(made, 'one.bin') &&
        await hasKey(made, 'tree/in.txt'));
    assert.ok((await stored(made, 'one.bin')).equals(files['one.bin']));
    assert.ok((await stored(made, 'tree/in.txt')).equals(files['tree/in.txt']));
    // the rule's callback for the one key that matches it
    const called = await pollUntil('the upload callback', async () => {
      const calls = await service.control('GET', '/_control/callbacks?name=walk');
      return calls.length ? calls : null;
    });
    assert.match(called[0].body, /one\.bin/);
    // the shown folder lists them without a refresh
    await page.waitForFunction(() => ['one.bin', 'tree'].every(n => [...document.querySelectorAll('#object-list .label')]
        .some(e => e.textContent === n)), {timeout: 30000});
  });

  test('Paste files: the files on the clipboard are uploaded into the shown folder', async () => {
    await control(socket, {do: 'clipboard-files', paths: [path.join(uploads, 'pasted.txt')]});
    await clickAt(page, '#paste');
    await pollUntil('the pasted file on the service', () => hasKey(made, 'pasted.txt'));
    assert.ok((await stored(made, 'pasted.txt')).equals(files['pasted.txt']));
  });

  test('New folder: the folder object is on the service', async () => {
    await clickAt(page, '#new-folder');
    await fillDialog(page, ['made here']);
    await dialogClosed(page);
    assert.ok(await hasKey(made, 'made here/'));
  });

  test('Refresh lists what was stored elsewhere; the filter and the column heads order and narrow the list', async () => {
    await service.signed({method: 'PUT', bucket: made, key: 'late.txt', body: 'l'.repeat(300 * 1024)});
    await clickAt(page, '#refresh');
    await page.waitForFunction(() => [...document.querySelectorAll('#object-list .label')].some(e => e.textContent === 'late.txt'));
    assert.deepEqual(await listedNames(page), ['made here', 'tree', 'late.txt', 'one.bin', 'pasted.txt']);
    await clickAt(page, '.list-head [data-sort=size]');
    assert.deepEqual(await listedNames(page), ['made here', 'tree', 'pasted.txt', 'one.bin', 'late.txt']);
    await clickAt(page, '.list-head [data-sort=date]');
    // files by the service's own dates (then by name, for equal ones), after the folders
    const listing = (await service.signed({bucket: made, query: 'delimiter=%2F'})).body;
    const byDate = [...listing.matchAll(/<Key>([^<]*)<\/Key>\s*<LastModified>([^<]*)<\/LastModified>/g)]
        .map(m => ({name: m[1], date: m[2]})).filter(f => !f.name.endsWith('/'))
        .sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : a.name < b.name ? -1 : 1)).map(f => f.name);
    assert.equal(byDate.length, 3, listing);
    assert.deepEqual(await listedNames(page), ['made here', 'tree', ...byDate]);
    await clickAt(page, '.list-head [data-sort=name]');
    await typeInto(page, '#filter', 'BIN');
    await page.waitForFunction(() => document.querySelectorAll('#object-list .vlist-row').length === 1);
    assert.deepEqual(await listedNames(page), ['one.bin']);
    await typeInto(page, '#filter', '');
    await page.waitForFunction(() => document.querySelectorAll('#object-list .vlist-row').length === 5);
  });

  test('Back, Forward, Up and the breadcrumb move between folders', async () => {
    await doubleClickObject(page, 'tree');
    await waitForFolder(page, 'tree');
    assert.deepEqual(await listedNames(page), ['in.txt']);
    await clickAt(page, '#up');
    await waitForFolder(page, made);
    await clickAt(page, '#back');
    await waitForFolder(page, 'tree');
    await clickAt(page, '#forward');
    await waitForFolder(page, made);
    await clickAt(page, '#back');
    await waitForFolder(page, 'tree');
    await clickText(page, '#crumbs button', made);
    await waitForFolder(page, made);
  });

  test('Download: the file lands in the folder typed into the dialog, byte for byte', async () => {
    await clickObject(page, 'one.bin');
    await clickAt(page, '#download');
    await waitFor(socket, {do: 'dialog'}, a => a.kind === 'folder');
    await control(socket, {do: 'dialog-type', text: saved});
    await control(socket, {do: 'dialog-accept'});
    const target = path.join(saved, 'one.bin');
    await pollUntil('the downloaded file', () => fs.existsSync(target) && sameFile(target, path.join(uploads, 'one.bin')));
  });

  test('Copy to: the copy is on the service and the page says so', async () => {
    await clickObject(page, 'one.bin');
    await clickAt(page, '#copy');
    await fillDialog(page, [made, 'copies']);
    await dialogClosed(page);
    await noteShown(page, `Copied to ${made}/copies/`);
    assert.ok((await stored(made, 'copies/one.bin')).equals(files['one.bin']));
    assert.ok(await hasKey(made, 'one.bin'));
  });

  test('Move to: the object is at its new place only, and the page says so', async () => {
    await clickObject(page, 'late.txt');
    await clickAt(page, '#move');
    await fillDialog(page, [made, 'moved']);
    await dialogClosed(page);
    await noteShown(page, `Moved to ${made}/moved/`);
    assert.ok(await hasKey(made, 'moved/late.txt'));
    assert.ok(!(await hasKey(made, 'late.txt')));
    assert.ok(!(await listedNames(page)).includes('late.txt'));
  });

  test('Properties: a changed content type is stored, and the page says so', async () => {
    await clickObject(page, 'pasted.txt');
    await clickAt(page, '#properties');
    await page.waitForSelector('#dialog[open] #dialog-field-0'); // Content-Type, the first editable header
    await typeInto(page, '#dialog-field-0', 'text/x-walk');
    await clickAt(page, '#dialog-ok');
    await dialogClosed(page);
    await noteShown(page, 'The properties of pasted.txt are saved.');
    const head = await service.signed({method: 'HEAD', bucket: made, key: 'pasted.txt'});
    assert.equal(head.headers['content-type'], 'text/x-walk');
  });

  test('Share link: the link gives the object to anyone', async () => {
    await clickObject(page, 'one.bin');
    await clickAt(page, '#share');
    await page.waitForSelector('#dialog[open]');
    await clickAt(page, '#dialog-ok');
    await page.waitForFunction(() => document.querySelector('#dialog-field-0')?.tagName === 'TEXTAREA');
    const link = await page.$eval('#dialog-field-0', e => e.value);
    await clickAt(page, '#dialog-cancel');
    await dialogClosed(page);
    const r = await service.getUrl(link);
    assert.equal(r.status, 200);
    assert.ok(r.bytes.equals(files['one.bin']));
  });

  test('Delete: the chosen folder and object are gone from the service', async () => {
    await clickObject(page, 'made here');
    await clickObject(page, 'copies', {modifiers: ['Control']});
    assert.deepEqual(await selectedNames(page), ['copies', 'made here']);
    await clickAt(page, '#delete');
    await page.waitForSelector('#dialog[open]');
    await clickAt(page, '#dialog-ok');
    await dialogClosed(page);
    const keys = await service.listKeys(made);
    assert.deepEqual(keys.filter(k => k.startsWith('made here/') || k.startsWith('copies/')), []);
    assert.ok(keys.includes('one.bin'));
  });

  test('Delete bucket: with the key pair typed in, the bucket is gone from the service', async () => {
    await clickAt(page, '#delete-bucket');
    await fillDialog(page, ['demo-key-id', 'demo-key-secret']);
    await dialogClosed(page);
    assert.ok(!(await service.listBuckets()).includes(made));
    await page.waitForFunction(n => ![...document.querySelectorAll('#bucket-list .label')].some(e => e.textContent === n),
                               {}, made);
  });

  test('the keyboard alone: upload, browse, download and delete', async () => {
    const focusedName = list => page.$eval(`${list} .vlist-row.focused .label`, e => e.textContent).catch(() => '');
    // Arrow keys to a row of a list, which has the focus.
    const arrowTo = async (list, name) => {
      await press(page, 'Home');
      for (let i = 0; i < 50 && (await focusedName(list)) !== name; ++i) await press(page, 'ArrowDown');
      assert.equal(await focusedName(list), name);
    };
    await tabTo(page, '#bucket-list', {back: true});
    await arrowTo('#bucket-list', keysBucket);
    await press(page, 'Enter');
    await waitForFolder(page, keysBucket);

    await tabTo(page, '#upload');
    await press(page, 'Enter');
    await waitFor(socket, {do: 'dialog'}, a => a.kind === 'select' && a.names?.includes('kb.bin'));
    assert.deepEqual(await control(socket, {do: 'dialog-type', text: 'kb.bin', enter: true}), {ok: true});
    await pollUntil('the upload on the service', () => hasKey(keysBucket, 'kb.bin'));
    assert.ok((await stored(keysBucket, 'kb.bin')).equals(files['kb.bin']));

    // browse: into the folder and back, then to the uploaded file, listed without F5
    await tabTo(page, '#object-list');
    await arrowTo('#object-list', 'sub');
    await press(page, 'Enter');
    await waitForFolder(page, 'sub');
    assert.deepEqual(await listedNames(page), ['inner.txt']);
    await press(page, 'Backspace');
    await waitForFolder(page, keysBucket);
    await page.waitForFunction(() => [...document.querySelectorAll('#object-list .label')]
        .some(e => e.textContent === 'kb.bin'), {timeout: 30000});
    await arrowTo('#object-list', 'kb.bin');
    assert.deepEqual(await selectedNames(page), ['kb.bin']);

    await tabTo(page, '#download');
    await press(page, 'Enter');
    await waitFor(socket, {do: 'dialog'}, a => a.kind === 'folder');
    // Enter on a typed folder opens it; the dialog's own button chooses it.
    assert.deepEqual(await control(socket, {do: 'dialog-type', text: saved, enter: true}), {ok: true});
    assert.deepEqual(await control(socket, {do: 'dialog-accept'}), {ok: true});
    await noteShown(page, 'added to the download list');
    const target = path.join(saved, 'kb.bin');
    await pollUntil('the downloaded file', () => fs.existsSync(target) && sameFile(target, path.join(uploads, 'kb.bin')));

    await tabTo(page, '#object-list', {back: true});
    assert.deepEqual(await selectedNames(page), ['kb.bin']);
    await press(page, 'Delete');
    await page.waitForSelector('#dialog[open]', {timeout: 10000}).catch(async e => {
      const state = await page.evaluate(() => ({focus: document.activeElement?.id, hasFocus: document.hasFocus(),
                                                message: document.querySelector('#object-message').textContent}));
      throw new Error(`${e.message}: ${JSON.stringify(state)}, selected ${await selectedNames(page)}`);
    });
    await press(page, 'Tab'); // from Cancel to Delete
    await press(page, 'Enter');
    await dialogClosed(page);
    assert.ok(!(await hasKey(keysBucket, 'kb.bin')));
    assert.ok(await hasKey(keysBucket, 'sub/inner.txt'));
  });

  test('Stop, while a folder is listed for download, ends the listing: its later pages are never asked for', async () => {
    const bulk = uniqueName('bulk');
    await service.createBucket(bulk);
    const keys = Array.from({length: 3500}, (_, i) => `many/k${String(i).padStart(5, '0')}`);
    assert.deepEqual(await service.control('POST', '/_control/seed', {bucket: bulk, keys}), {seeded: keys.length});
    // Each page of the folder's listing (1,000 keys) comes slowly: time to press Stop.
    const rule = (await service.control('POST', '/_control/faults',
                                        {bucket: bulk, method: 'GET', query: 'prefix=many', delay_ms: 2500})).id;
    await clickAt(page, '#refresh-buckets');
    await clickBucket(page, bulk);
    await waitForFolder(page, bulk);
    await clickObject(page, 'many');
    await clickAt(page, '#download');
    await waitFor(socket, {do: 'dialog'}, a => a.kind === 'folder');
    fs.mkdirSync(path.join(session.local, 'bulk'));
    await control(socket, {do: 'dialog-type', text: path.join(session.local, 'bulk')});
    await control(socket, {do: 'dialog-accept'});
    await page.waitForSelector('#loading-count:not([hidden])', {timeout: 30000});
    assert.match(await page.$eval('#loading-text', e => e.textContent), /Listing for download/);
    await clickAt(page, '#stop-loading');
    await noteShown(page, 'added to the download list');
    const seen = (await service.control('GET', '/_control/faults')).find(r => r.id === rule).seen;
    await service.control('DELETE', `/_control/faults/${rule}`);
    assert.ok(seen >= 1 && seen < 4, `${seen} of the 4 pages were asked for`);
    await clickAt(page, '#tab-transfers');
    await clickAt(page, '#tab-downloads');
    const total = await page.waitForFunction(() => {
      const m = /\d+ \/ (\d+)/.exec(document.querySelector('#download-counts').textContent);
      return m && Number(m[1]) > 0 ? Number(m[1]) : null;
    });
    const queued = await total.jsonValue();
    assert.ok(queued < keys.length, `${queued} rows queued of ${keys.length}`);
    await clickAt(page, '#tab-browser');
  });
});
