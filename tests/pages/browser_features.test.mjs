// The object browser's context menus, rename, properties, unfinished multipart uploads, search
// across the bucket and preview, driven as a person does (the mouse at the text of a name, right
// clicks, the menu key, F2, typing) through the real program and the shipped pages, with the
// results checked on the local service by requests this test signs itself.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import {startLoggedIn} from './harness.mjs';
import {pollUntil} from './test_data.mjs';
import {clickAt, clickBucket, clickText, dialogClosed, doubleClickObject, listedNames, typeInto,
        waitForFolder} from './input.mjs';
import {startService, uniqueName} from './zym_service.mjs';

const rowLabel = list => `#${list} .vlist-row .label`;

async function openBucket(page, name) {
  await clickBucket(page, name);
  await waitForFolder(page, name);
  return listedNames(page);
}

async function openFolder(page, name) {
  await doubleClickObject(page, name);
  await waitForFolder(page, name);
  return listedNames(page);
}

async function menuLabels(page) {
  await page.waitForSelector('.menu[role=menu]');
  return page.$$eval('.menu [role=menuitem]', items => items.map(i => ({
    label: i.querySelector('.menu-label').textContent, disabled: i.getAttribute('aria-disabled') === 'true'})));
}

// Turns the mouse wheel over the dialog's body until the element is in view, as a person
// scrolls a tall dialog down to a field.
async function wheelTo(page, selector) {
  const body = await (await page.$('#dialog-body')).boundingBox();
  await page.mouse.move(body.x + body.width / 2, body.y + body.height / 2);
  for (let i = 0; i < 30; ++i) {
    const inView = await page.$eval(selector, e => {
      const r = e.getBoundingClientRect();
      const b = document.querySelector('#dialog-body').getBoundingClientRect();
      return r.top >= b.top && r.bottom <= b.bottom;
    });
    if (inView) return;
    await page.mouse.wheel({deltaY: 100});
    await new Promise(r => setTimeout(r, 50));
  }
  throw new Error(`${selector} did not come into view`);
}

const chooseMenuItem = (page, label) => clickText(page, '.menu [role=menuitem] .menu-label', label);

describe('the object browser\'s features against the local service', () => {
  let service;
  let app;
  let page;
  const bucket = uniqueName('features');
  const put = (key, body, contentType = '') => service.signed({method: 'PUT', bucket, key, body, contentType});
  const head = key => service.signed({method: 'HEAD', bucket, key});
  const keys = async prefix => (await service.listKeys(bucket)).filter(k => k.startsWith(prefix)).sort();
  // A 2 x 1 PNG: one red, one blue pixel.
  const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAAEElEQVR4nGP4z8DAwMDAAAAH/gH/f0ZJ2AAAAABJRU5ErkJggg==', 'base64');

  before(async () => {
    service = await startService();
    await service.createBucket(bucket);
    await put('docs/a.txt', 'alpha text');
    await put('docs/deep/', '');
    await put('docs/deep/b.bin', 'b'.repeat(2000));
    await put('docs/deep/c/d.txt', 'dee');
    await put('notes.md', '# Notes\n', 'text/markdown');
    await put('photo.png', png, 'image/png');
    await put('hello.txt', '你好，世界\nhello\n');
    await put('wide.txt', Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from('wide text', 'utf16le')]));
    await put('big.log', 'x'.repeat(1024 * 1024 + 4096));
    await put('clip.mp4', 'not really a video', 'video/mp4');
    await put('one.pdf', ['%PDF-1.1', '1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj',
                          '2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj',
                          '3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj',
                          'trailer<</Root 1 0 R>>', '%%EOF', ''].join('\n'), 'application/pdf');
    ({app, launchpad: page} = await startLoggedIn(service));
    await page.waitForFunction(n => [...document.querySelectorAll('#bucket-list .label')].some(r => r.textContent === n),
                               {}, bucket);
  });
  after(async () => {
    await app?.stop();
    await service?.stop();
  });

  test('context menus: on an object, a folder, the empty list and a bucket; the menu key, Shift+F10, Escape and a click outside', async () => {
    assert.deepEqual(await openBucket(page, bucket), ['docs', 'big.log', 'clip.mp4', 'hello.txt', 'notes.md', 'one.pdf', 'photo.png', 'wide.txt']);

    await clickText(page, rowLabel('object-list'), 'notes.md', {button: 'right'});
    const onObject = await menuLabels(page);
    for (const label of ['Preview', 'Download', 'Copy to…', 'Move to…', 'Rename', 'Delete', 'Copy link (1 day)', 'Share link',
                         'Properties']) {
      assert.ok(onObject.some(i => i.label === label && !i.disabled), `${label} in ${JSON.stringify(onObject)}`);
    }
    assert.equal(await page.$eval('#object-list .vlist-row[aria-selected=true] .label', e => e.textContent), 'notes.md');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'PreviewEnter'); // the first item
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'menu-download');
    await page.keyboard.press('End');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'menu-properties');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('.menu'));
    assert.equal(await page.evaluate(() => document.activeElement.id), 'object-list');

    // A folder: Open instead of Preview; links are for objects only.
    await clickText(page, rowLabel('object-list'), 'docs', {button: 'right'});
    const onFolder = await menuLabels(page);
    assert.equal(onFolder[0].label, 'Open');
    assert.ok(onFolder.find(i => i.label === 'Copy link (1 day)').disabled);
    // A click outside closes it and does nothing else.
    const box = await page.$eval('#object-status', e => { const r = e.getBoundingClientRect(); return {x: r.left + 5, y: r.top + 5}; });
    await page.mouse.click(box.x, box.y);
    await page.waitForFunction(() => !document.querySelector('.menu'));

    // Two selected rows: the menu acts on both, so the actions on one item are off.
    await clickText(page, rowLabel('object-list'), 'hello.txt');
    await page.keyboard.down('Control');
    await clickText(page, rowLabel('object-list'), 'wide.txt');
    await page.keyboard.up('Control');
    await clickText(page, rowLabel('object-list'), 'wide.txt', {button: 'right'});
    const onTwo = await menuLabels(page);
    assert.ok(onTwo.find(i => i.label === 'Rename').disabled);
    assert.ok(!onTwo.find(i => i.label === 'Delete').disabled);
    assert.equal(await page.$$eval('#object-list .vlist-row[aria-selected=true]', r => r.length), 2);
    await page.keyboard.press('Escape');

    // The menu key on the focused row, then Shift+F10.
    await clickText(page, rowLabel('object-list'), 'photo.png');
    await page.keyboard.press('ContextMenu');
    assert.equal((await menuLabels(page))[0].label, 'Preview');
    await page.keyboard.press('Escape');
    await page.keyboard.down('Shift');
    await page.keyboard.press('F10');
    await page.keyboard.up('Shift');
    assert.equal((await menuLabels(page))[0].label, 'Preview');
    await page.keyboard.press('Escape');

    // The empty part of the list: the open folder's menu; New folder made through it by keyboard.
    const list = await page.$eval('#object-list', e => { const r = e.getBoundingClientRect(); return {x: r.left + r.width / 2, y: r.bottom - 20}; });
    await page.mouse.click(list.x, list.y, {button: 'right'});
    const onEmpty = (await menuLabels(page)).map(i => i.label);
    assert.deepEqual(onEmpty, ['Upload', 'Paste files', 'New folder', 'Refresh', 'Search subfolders', 'Unfinished uploads',
                               'Sync with a folder…', 'Upload callback', 'Properties of this folder']);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#dialog[open]');
    await page.keyboard.type('made by menu');
    await page.keyboard.press('Enter');
    await dialogClosed(page);
    assert.deepEqual(await keys('made by menu'), ['made by menu/']);

    // A bucket.
    await clickText(page, '#bucket-list .vlist-row .label', bucket, {button: 'right'});
    assert.deepEqual((await menuLabels(page)).map(i => i.label),
                     ['Open', 'Refresh the bucket list', 'New bucket', 'Unfinished uploads', 'Upload callback', 'Properties',
                      'Delete bucket']);
    await page.keyboard.press('Escape');
  });

  test('copy link from the menu: the link on the clipboard gives the object', async () => {
    await clickText(page, rowLabel('object-list'), 'notes.md', {button: 'right'});
    await chooseMenuItem(page, 'Copy link (1 day)');
    await page.waitForFunction(() => /clipboard/.test(document.querySelector('#object-message').textContent));
    // Pasted into the filter box with Ctrl+V, as a person would paste it anywhere.
    await clickAt(page, '#filter');
    await page.keyboard.down('Control');
    await page.keyboard.press('v');
    await page.keyboard.up('Control');
    const link = await page.$eval('#filter', e => e.value);
    await typeInto(page, '#filter', '');
    const url = new URL(link);
    assert.equal(url.pathname, '/notes.md');
    const expires = Number(url.searchParams.get('Expires'));
    assert.ok(Math.abs(expires - (Date.now() / 1000 + 24 * 3600)) < 600, `expires ${expires}`);
    const fetched = await service.getUrl(link);
    assert.equal(fetched.status, 200);
    assert.equal(fetched.body, '# Notes\n');
  });

  test('rename an object with F2: the name is selected up to its extension; the copy is checked, then the old key deleted', async () => {
    await openFolder(page, 'docs');
    await clickText(page, rowLabel('object-list'), 'a.txt');
    await page.keyboard.press('F2');
    await page.waitForSelector('#dialog[open]');
    assert.deepEqual(await page.$eval('#dialog-field-0', e => [e.value, e.selectionStart, e.selectionEnd]), ['a.txt', 0, 1]);
    await page.keyboard.type('renamed'); // replaces the selected stem, keeps ".txt"
    await page.keyboard.press('Enter');
    await dialogClosed(page);
    assert.deepEqual(await keys('docs/'), ['docs/deep/', 'docs/deep/b.bin', 'docs/deep/c/d.txt', 'docs/renamed.txt']);
    assert.equal((await service.signed({bucket, key: 'docs/renamed.txt'})).body, 'alpha text');
    assert.deepEqual(await listedNames(page), ['deep', 'renamed.txt']);

    // A name that is taken is refused in the dialog, which stays open; nothing changes.
    await put('docs/taken.txt', 'taken');
    await clickText(page, rowLabel('object-list'), 'renamed.txt');
    await page.keyboard.press('F5');
    await listedNames(page);
    await clickText(page, rowLabel('object-list'), 'renamed.txt', {button: 'right'});
    await chooseMenuItem(page, 'Rename');
    await page.waitForSelector('#dialog[open]');
    await page.keyboard.type('taken');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('#dialog-message').textContent !== '');
    assert.match(await page.$eval('#dialog-message', e => e.textContent), /already exists/);
    await page.keyboard.press('Escape');
    await dialogClosed(page);
    assert.equal((await service.signed({bucket, key: 'docs/taken.txt'})).body, 'taken');
  });

  test('rename: a copy whose ETag differs from the source keeps the source', async () => {
    // The service answers the check of the copy with another ETag, as if the copy were wrong.
    const {id} = await service.control('POST', '/_control/faults', {method: 'HEAD', bucket, key: 'docs/checked.txt',
                                                                    etag: '"00000000000000000000000000000000"'});
    try {
      await clickText(page, rowLabel('object-list'), 'taken.txt');
      await page.keyboard.press('F2');
      await page.waitForSelector('#dialog[open]');
      await page.keyboard.type('checked');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.querySelector('#dialog-message').textContent !== '', {timeout: 60000});
      assert.match(await page.$eval('#dialog-message', e => e.textContent), /not complete.*nothing was deleted/);
      await page.keyboard.press('Escape');
      await dialogClosed(page);
    } finally {
      await service.control('DELETE', `/_control/faults/${id}`);
    }
    // The source stays; the copy that could not be vouched for is left for the user to judge.
    assert.equal((await service.signed({bucket, key: 'docs/taken.txt'})).body, 'taken');
    assert.deepEqual(await keys('docs/checked.txt'), ['docs/checked.txt']);
  });

  test('rename a whole folder from the menu: every object below it moves', async () => {
    await clickText(page, rowLabel('object-list'), 'taken.txt');
    await page.keyboard.press('F5');
    await listedNames(page);
    await clickText(page, rowLabel('object-list'), 'deep', {button: 'right'});
    await chooseMenuItem(page, 'Rename');
    await page.waitForSelector('#dialog[open]');
    assert.deepEqual(await page.$eval('#dialog-field-0', e => [e.value, e.selectionStart, e.selectionEnd]), ['deep', 0, 4]);
    await page.keyboard.type('deeper');
    await page.keyboard.press('Enter');
    await dialogClosed(page);
    assert.deepEqual(await keys('docs/dee'), ['docs/deeper/', 'docs/deeper/b.bin', 'docs/deeper/c/d.txt']);
    assert.equal((await service.signed({bucket, key: 'docs/deeper/b.bin'})).body, 'b'.repeat(2000));
    assert.deepEqual(await listedNames(page), ['deeper', 'checked.txt', 'renamed.txt', 'taken.txt']);
  });

  test('properties: every header, editable ones saved with the user metadata; a folder counted on request', async () => {
    await clickText(page, rowLabel('object-list'), 'taken.txt');
    await page.keyboard.press('Backspace');
    await listedNames(page);
    await clickText(page, rowLabel('object-list'), 'notes.md', {button: 'right'});
    await chooseMenuItem(page, 'Properties');
    await page.waitForSelector('#dialog[open] table.props');
    const shown = await page.$$eval('#dialog table.props tr', rows => Object.fromEntries(rows.map(
        r => [r.querySelector('th').textContent, r.querySelector('td').textContent])));
    assert.equal(shown.Key, 'notes.md');
    assert.ok(shown['Last modified'], JSON.stringify(shown));
    assert.match(shown.etag, /^"[0-9a-f]{32}"$/);
    assert.ok(shown['x-zym-request-id'], JSON.stringify(shown));
    const field = async label => page.evaluateHandle(l => [...document.querySelectorAll('#dialog-body label')]
        .find(e => e.textContent === l).control, label);
    assert.equal(await (await field('Content-Type')).evaluate(e => e.value), 'text/markdown');
    // Cache-Control typed into its field, one metadata pair added.
    const cacheId = await page.$$eval('#dialog-body label', ls => ls.find(l => l.textContent === 'Cache-Control').htmlFor);
    await wheelTo(page, `#${cacheId}`);
    const cache = await (await page.$(`#${cacheId}`)).boundingBox();
    await page.mouse.click(cache.x + cache.width / 2, cache.y + cache.height / 2);
    await page.keyboard.type('max-age=60');
    await wheelTo(page, '#meta-add');
    await clickText(page, '#meta-add', 'Add metadata');
    await page.keyboard.type('colour');
    await page.keyboard.press('Tab');
    await page.keyboard.type('deep blue');
    await clickText(page, '#dialog-ok', 'Save');
    await dialogClosed(page);
    const saved = (await head('notes.md')).headers;
    assert.equal(saved['cache-control'], 'max-age=60');
    assert.equal(saved['x-zym-meta-colour'], 'deep blue');
    assert.equal(saved['content-type'], 'text/markdown');

    // Opened again: the metadata is there and a removed pair is removed on the service.
    await clickText(page, rowLabel('object-list'), 'notes.md', {button: 'right'});
    await chooseMenuItem(page, 'Properties');
    await page.waitForSelector('#dialog[open] .meta-row');
    assert.deepEqual(await page.$$eval('.meta-row input', i => i.map(e => e.value)), ['colour', 'deep blue']);
    await wheelTo(page, '.meta-row button');
    await clickText(page, '.meta-row button', 'Remove');
    await clickText(page, '#dialog-ok', 'Save');
    await dialogClosed(page);
    const after = (await head('notes.md')).headers;
    assert.equal(after['x-zym-meta-colour'], undefined);
    assert.equal(after['cache-control'], 'max-age=60');

    // A folder: its size and object count, counted when asked.
    await clickText(page, rowLabel('object-list'), 'docs', {button: 'right'});
    await chooseMenuItem(page, 'Properties');
    await page.waitForSelector('#dialog[open] #count-start');
    assert.equal(await page.$eval('.count-status', e => e.dataset.state ?? ''), '');
    await clickText(page, '#count-start', 'Count');
    await page.waitForSelector('.count-status[data-state=done]');
    const expected = (await service.signed({bucket, query: 'prefix=docs/&max-keys=1000'})).body;
    const sizes = [...expected.matchAll(/<Key>([^<]*)<\/Key>.*?<Size>(\d+)<\/Size>/gs)].filter(m => !m[1].endsWith('/'));
    assert.deepEqual(await page.$eval('.count-status', e => [Number(e.dataset.objects), Number(e.dataset.bytes)]),
                     [sizes.length, sizes.reduce((n, m) => n + Number(m[2]), 0)]);
    await page.keyboard.press('Escape');
    await dialogClosed(page);
  });

  test('unfinished multipart uploads: listed with start time and stored size, aborted one and then all', async () => {
    const start = async key => /<UploadId>([^<]+)</.exec(
        (await service.signed({method: 'POST', bucket, key, query: 'uploads', signQuery: true})).body)[1];
    const uploads = {'part/one.bin': await start('part/one.bin'), 'part/two.bin': await start('part/two.bin'),
                     'three.bin': await start('three.bin')};
    await service.signed({method: 'PUT', bucket, key: 'part/one.bin', body: 'x'.repeat(3000),
                          query: `partNumber=1&uploadId=${uploads['part/one.bin']}`, signQuery: true});
    await service.signed({method: 'PUT', bucket, key: 'part/one.bin', body: 'y'.repeat(1000),
                          query: `partNumber=2&uploadId=${uploads['part/one.bin']}`, signQuery: true});
    const remaining = async () => [...(await service.signed({bucket, query: 'uploads', signQuery: true}))
        .body.matchAll(/<Key>([^<]+)<\/Key>/g)].map(m => m[1]).sort();

    await clickText(page, '#multipart', 'Unfinished uploads');
    await page.waitForSelector('#dialog[open] .uploads-status[data-complete=true]');
    await page.waitForFunction(() => [...document.querySelectorAll('#multipart-table td.num')].every(td => td.dataset.bytes));
    const rows = await page.$$eval('#multipart-table tbody tr', trs => trs.map(tr => ({
      key: tr.dataset.key, started: tr.children[1].textContent, bytes: Number(tr.querySelector('td.num').dataset.bytes)})));
    assert.deepEqual(rows.map(r => [r.key, r.bytes]), [['part/one.bin', 4000], ['part/two.bin', 0], ['three.bin', 0]]);
    // When each started, as the service says (this year, not a fixed date).
    assert.ok(rows.every(r => r.started.includes(String(new Date().getFullYear()))), JSON.stringify(rows));
    assert.match(await page.$eval('#multipart-table td.num', e => e.textContent), /parts: 2/);

    await clickText(page, '#multipart-table tbody tr:nth-child(2) button', 'Abort');
    await page.waitForFunction(() => document.querySelectorAll('#multipart-table tbody tr').length === 2);
    assert.deepEqual(await remaining(), ['part/one.bin', 'three.bin']);

    // Abort all wants the box ticked first.
    await clickText(page, '#multipart-abort-all', 'Abort all');
    await page.waitForFunction(() => /Tick the box/.test(document.querySelector('.uploads-panel .message').textContent));
    assert.deepEqual(await remaining(), ['part/one.bin', 'three.bin']);
    await clickAt(page, '#multipart-confirm');
    await clickText(page, '#multipart-abort-all', 'Abort all');
    await page.waitForSelector('.uploads-status[data-count="0"]');
    assert.deepEqual(await remaining(), []);
    await page.keyboard.press('Escape');
    await dialogClosed(page);
  });

  test('search across the bucket: matches stream in from every folder below; Stop ends it', async () => {
    // Three pages of a listing; the matches are names of objects and folders at any depth.
    const hay = Array.from({length: 2600}, (_, i) => `hay/${String(i).padStart(5, '0')}.dat`);
    const other = ['needle.txt', 'a/Needle-2.log', 'a/b/c/needles/', 'a/b/c/needles/x.bin', 'z/haystack/needle'];
    await service.control('POST', '/_control/seed', {bucket, keys: [...hay, ...other].map(k => `s/${k}`)});
    await openBucket(page, bucket);
    await openFolder(page, 's');
    await clickAt(page, '#filter');
    await page.keyboard.type('NEEDLE');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#search-status[data-state=done]', {timeout: 60000});
    const names = await page.$$eval('#search-list .vlist-row .label', r => r.map(e => e.textContent));
    assert.deepEqual(names.sort(), ['a/Needle-2.log', 'a/b/c/needles', 'needle.txt', 'z/haystack/needle']);
    assert.match(await page.$eval('#search-status', e => e.textContent), /^4 found in 2,605 objects/);
    // The status line counts the matches, not the open folder's names under the filter text.
    assert.equal(await page.$eval('#object-status', e => e.textContent), '4 found');
    await clickText(page, rowLabel('search-list'), 'needle.txt');
    assert.equal(await page.$eval('#object-status', e => e.textContent), '4 found · 1 selected');

    // Double-click a folder of the results: it opens and the results close.
    await clickText(page, rowLabel('search-list'), 'a/b/c/needles', {count: 2});
    await page.waitForFunction(() => document.querySelector('#crumbs [aria-current]')?.textContent === 'needles');
    assert.equal(await page.$eval('#search-panel', e => e.hidden), true);
    assert.deepEqual(await listedNames(page), ['x.bin']);

    // A slow service: the search is under way when Stop is pressed, and it stops.
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Backspace');
    await page.waitForFunction(() => document.querySelector('#crumbs [aria-current]')?.textContent === 's');
    const {id} = await service.control('POST', '/_control/faults', {method: 'GET', bucket, query: 'marker=s', delay_ms: 3000});
    try {
      await clickAt(page, '#filter');
      await page.keyboard.type('needle');
      await page.keyboard.press('Enter');
      await page.waitForSelector('#search-status[data-state=running]');
      assert.match(await page.$eval('#object-status', e => e.textContent), /^\d+ found · searching…$/);
      await clickText(page, '#search-stop', 'Stop');
      await page.waitForSelector('#search-status[data-state=stopped]');
      assert.match(await page.$eval('#search-status', e => e.textContent), /Stopped/);
      assert.equal(await page.$eval('#search-stop', e => e.hidden), true);
    } finally {
      await service.control('DELETE', `/_control/faults/${id}`);
    }
    await clickText(page, '#search-close', 'Close the results');
    assert.equal(await page.$eval('#search-panel', e => e.hidden), true);
    await typeInto(page, '#filter', ''); // the text stays in the filter until the person clears it
  });

  test('preview: double-click shows text with its encoding, a picture, the first 1 MiB of a long text; one left loading stays out of the next; a folder opens', async () => {
    await openBucket(page, bucket);
    const preview = async (name, kind) => {
      await clickText(page, rowLabel('object-list'), name, {count: 2});
      await page.waitForFunction(k => document.querySelector('#preview').dataset.kind === k, {timeout: 30000}, kind);
    };
    await preview('hello.txt', 'text');
    assert.equal(await page.$eval('.preview-text', e => e.textContent), '你好，世界\nhello\n');
    assert.equal(await page.$eval('#preview-encoding', e => e.value), 'utf-8');
    await preview('wide.txt', 'text');
    assert.equal(await page.$eval('.preview-text', e => e.textContent), 'wide text');
    assert.equal(await page.$eval('#preview-encoding', e => e.value), 'utf-16le');
    await preview('big.log', 'text');
    assert.equal(await page.$eval('.preview-text', e => e.textContent.length), 1024 * 1024);
    assert.match(await page.$eval('#preview-info', e => e.textContent), /first 1\.0 MiB of 1\.0 MiB/);

    // A slow preview left for another: its late bytes never land in the panel of the next.
    const {id} = await service.control('POST', '/_control/faults', {method: 'GET', bucket, key: 'big.log', throttle_bps: 600_000});
    try {
      await clickText(page, rowLabel('object-list'), 'big.log', {count: 2});
      await page.waitForFunction(() => document.querySelector('#preview').dataset.kind === 'loading');
      await preview('hello.txt', 'text');
      await new Promise(r => setTimeout(r, 5000)); // well past the slow read's 1.8 s
      assert.deepEqual(await page.$$eval('.preview-text', all => all.map(e => e.textContent)), ['你好，世界\nhello\n']);
      assert.equal(await page.$eval('#preview-title', e => e.textContent), 'hello.txt');
    } finally {
      await service.control('DELETE', `/_control/faults/${id}`);
    }

    await preview('photo.png', 'image');
    await page.waitForFunction(() => document.querySelector('.preview-image').naturalWidth === 2);
    const src = await page.$eval('.preview-image', e => e.src);
    const url = new URL(src);
    assert.ok(Number(url.searchParams.get('Expires')) - Date.now() / 1000 <= 300);
    const fetched = await service.getUrl(src);
    assert.equal(fetched.status, 200);
    assert.equal(fetched.headers['cache-control'], 'no-store'); // the engine keeps it out of its disk cache
    assert.deepEqual(fetched.bytes, png);

    await preview('clip.mp4', 'video');
    assert.match(await page.$eval('.preview-video', e => e.src), /clip\.mp4\?/);

    // A PDF: read into memory and shown by the engine's own viewer (its plugin element), not
    // offered as a download.
    await preview('one.pdf', 'pdf');
    assert.match(await page.$eval('.preview-pdf', e => e.src), /^blob:/);
    await pollUntil('the PDF viewer', async () => {
      const frame = page.frames().find(f => f.url().startsWith('blob:'));
      return frame && frame.evaluate(() => !!document.querySelector('embed')).catch(() => false);
    }, 30000);

    // Escape closes the panel; a double-click on a folder opens it.
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.querySelector('#preview').hidden);
    const shown = await openFolder(page, 'docs');
    const expected = (await keys('docs/')).map(k => k.slice('docs/'.length).split('/')[0]);
    assert.deepEqual(new Set(shown), new Set(expected));
  });
});
