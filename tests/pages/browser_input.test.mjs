// The object browser as a person uses it, with real mouse and keyboard input at the text they
// click: names of buckets, folders and files, new folders and buckets, the keys of the browser.
// Every result is checked on the service with the test's own signed requests.
import assert from 'node:assert/strict';
import {before, describe, test} from 'node:test';

import {browserSession} from './browser_session.mjs';
import {control, waitFor} from './control.mjs';
import {
  clickAt, clickBucket, clickObject, clickText, dialogClosed, doubleClickObject, fillDialog, listedNames, press,
  selectedNames, tabTo, typeInto, waitForFolder,
} from './input.mjs';
import {uniqueName} from './zym_service.mjs';

describe('the object browser with real input', () => {
  const bucket = uniqueName('hands');
  const batch = Array.from({length: 40}, (_, i) => `batch-${String(i).padStart(2, '0')}.txt`);
  const session = browserSession({
    stem: 'hands',
    files: {'new.bin': Buffer.alloc(5000, 7), ...Object.fromEntries(batch.map(name => [name, name]))},
    seed: async service => {
      await service.createBucket(bucket);
      await service.signed({method: 'PUT', bucket, key: 'docs/a.txt', body: 'aaaa'});
      await service.signed({method: 'PUT', bucket, key: 'docs/deep/b.bin', body: 'bb'});
      await service.signed({method: 'PUT', bucket, key: 'top.txt', body: 'ttt'});
    },
  });
  const {socket} = session;
  let service;
  let page;
  before(() => ({service, page} = session));

  // Uploads these names of the selection dialog's folder into the shown folder.
  async function upload(names) {
    await clickAt(page, '#upload');
    await waitFor(socket, {do: 'dialog'}, a => a.kind === 'select' && a.names?.length > 0);
    assert.deepEqual(await control(socket, {do: 'dialog-select', names}), {ok: true});
    await control(socket, {do: 'dialog-accept'});
    await page.waitForFunction(n => document.querySelector('#object-message').textContent.includes(`${n} item`),
                               {}, names.length);
  }

  // The lines of the error log as the settings view shows them after its Refresh.
  async function errorLogShown() {
    await clickAt(page, '#tab-settings');
    await clickAt(page, '#refresh-log');
    const lines = await page.$$eval('#error-log li', items => items.map(i => i.textContent));
    await clickAt(page, '#tab-browser');
    return lines;
  }

  test('a single click on a bucket\'s name opens the bucket', async () => {
    await clickBucket(page, bucket);
    await waitForFolder(page, bucket);
    assert.deepEqual(await listedNames(page), ['docs', 'top.txt']);
  });

  test('a double click on a folder\'s name opens it, on a file\'s name previews it', async () => {
    await doubleClickObject(page, 'docs');
    await waitForFolder(page, 'docs');
    assert.deepEqual(await listedNames(page), ['deep', 'a.txt']);
    await doubleClickObject(page, 'a.txt');
    await page.waitForSelector('#preview[data-kind=text]');
    assert.equal(await page.$eval('#preview-title', e => e.textContent), 'a.txt');
    assert.equal(await page.$eval('.preview-text', e => e.textContent), 'aaaa');
    await press(page, 'Escape');
    await page.waitForSelector('#preview', {hidden: true});
    await doubleClickObject(page, 'deep');
    await waitForFolder(page, 'deep');
    assert.deepEqual(await listedNames(page), ['b.bin']);
    await press(page, 'Backspace');
    await waitForFolder(page, 'docs');
  });

  test('a click on a name selects its row, Ctrl+click on another adds it', async () => {
    await clickObject(page, 'a.txt');
    assert.deepEqual(await selectedNames(page), ['a.txt']);
    await clickObject(page, 'deep', {modifiers: ['Control']});
    assert.deepEqual(await selectedNames(page), ['deep', 'a.txt']);
    assert.match(await page.$eval('#object-status', e => e.textContent), /2 selected/);
  });

  // Each way a person makes a folder; the folder object must exist on the service.
  const ways = [
    {how: 'the mouse on the button and in the dialog', name: 'by mouse', run: async name => {
      await clickAt(page, '#new-folder');
      await fillDialog(page, [name]);
    }},
    {how: 'the keyboard alone', name: 'by keys ü+%', run: async name => {
      await tabTo(page, '#new-folder');
      await press(page, 'Enter');
      await page.waitForSelector('#dialog[open]');
      await page.keyboard.type(name);
      await press(page, 'Enter');
    }},
  ];
  for (const {how, name, run} of ways) {
    test(`New folder with ${how}: the folder exists on the service and is listed`, async () => {
      await run(name);
      await dialogClosed(page);
      assert.equal(await page.$eval('#dialog-message', e => e.textContent), '');
      assert.ok((await service.listKeys(bucket)).includes(`docs/${name}/`), `docs/${name}/ on the service`);
      assert.ok((await listedNames(page)).includes(name));
    });
  }

  // Names the service would refuse (or, in upper case, could not even tell apart, since host
  // names know no case): the page says which rule is broken and sends nothing.
  const badNames = [
    ['Upper-Case', /upper-case/],
    ['ab', /3 to 63/],
    ['x'.repeat(64), /3 to 63/],
    ['with_underscore', /lower-case letters, digits/],
    ['-dash-first', /begin and end/],
    ['dash-last-', /begin and end/],
    ['two..dots', /next to another dot/],
    ['dot.-dash', /next to another dot or a -/],
    ['192.168.1.20', /IP address/],
  ];
  test('bucket names that break the naming rules are refused in the page, naming the rule', async () => {
    const before = await service.listBuckets();
    await clickAt(page, '#new-bucket');
    for (const [name, rule] of badNames) {
      await typeInto(page, '#dialog-field-0', name);
      await clickAt(page, '#dialog-ok');
      await page.waitForFunction(() => document.querySelector('#dialog-message').textContent !== '');
      const message = await page.$eval('#dialog-message', e => e.textContent);
      assert.match(message, rule, name);
      assert.doesNotMatch(message, /Signature/, name);
      assert.equal(await page.$eval('#dialog', d => d.open), true);
    }
    await clickAt(page, '#dialog-cancel');
    await dialogClosed(page);
    assert.deepEqual(await service.listBuckets(), before);
  });

  test('a bucket name the service refuses shows the service\'s own code and message', async () => {
    const name = uniqueName('refused');
    const {id} = await service.control('POST', '/_control/faults', {
      method: 'PUT', bucket: name, status: 400, code: 'TooManyBuckets', message: 'You have made too many.'});
    try {
      await clickAt(page, '#new-bucket');
      await fillDialog(page, [name]);
      await page.waitForFunction(() => document.querySelector('#dialog-message').textContent !== '');
      assert.equal(await page.$eval('#dialog-message .text', e => e.textContent),
                   'TooManyBuckets: You have made too many.');
      await clickAt(page, '#dialog-cancel');
      await dialogClosed(page);
    } finally {
      await service.control('DELETE', `/_control/faults/${id}`);
    }
    assert.ok(!(await service.listBuckets()).includes(name));
  });

  test('a failed folder creation shows the service\'s cause, and failed creations reach the error log', async () => {
    const {id} = await service.control('POST', '/_control/faults', {
      method: 'PUT', key: 'not allowed', status: 403, code: 'AccessDenied', message: 'No folders here.'});
    try {
      await clickAt(page, '#new-folder');
      await fillDialog(page, ['not allowed']);
      await page.waitForFunction(() => document.querySelector('#dialog-message').textContent !== '');
      assert.equal(await page.$eval('#dialog-message .text', e => e.textContent), 'AccessDenied: No folders here.');
      await clickAt(page, '#dialog-cancel');
      await dialogClosed(page);
    } finally {
      await service.control('DELETE', `/_control/faults/${id}`);
    }
    const lines = await errorLogShown();
    const all = lines.join('\n');
    assert.ok(lines.some(l => l.endsWith(`[Page][createFolder:${bucket}/docs/not allowed/][403,AccessDenied: No folders here.]`)),
              all);
    assert.ok(lines.some(l => /\[Page\]\[createBucket:refused-[0-9a-f]+\]\[400,TooManyBuckets: You have made too many\.\]$/
        .test(l)), all);
    assert.ok(!lines.some(l => l.includes('Upper-Case')), 'a name refused in the page sent nothing, so logged nothing');
    await waitForFolder(page, 'docs');
  });

  test('the delete question starts on Cancel: Enter keeps the object; the focus comes back with its ring', async () => {
    await clickObject(page, 'a.txt');
    await press(page, 'Delete');
    await page.waitForSelector('#dialog[open]');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'dialog-cancel');
    await press(page, 'Enter');
    await dialogClosed(page);
    assert.ok((await service.listKeys(bucket)).includes('docs/a.txt'), 'Enter did not delete');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'object-list');
    assert.ok(await page.evaluate(() => document.activeElement.matches(':focus-visible')));
    // Deleted on purpose: Tab to the Delete button of the question
    await press(page, 'Delete');
    await page.waitForSelector('#dialog[open]');
    await press(page, 'Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'dialog-ok');
    await press(page, 'Enter');
    await dialogClosed(page);
    assert.ok(!(await service.listKeys(bucket)).includes('docs/a.txt'));
    assert.ok(!(await listedNames(page)).includes('a.txt'));
    assert.ok(await page.evaluate(() => document.activeElement.matches('#object-list:focus-visible')));
  });

  test('after a dialog the focus is back where it was, or on the list when that button is gone, ring shown', async () => {
    await tabTo(page, '#new-folder');
    await press(page, 'Enter');
    await page.waitForSelector('#dialog[open]');
    await press(page, 'Escape');
    await dialogClosed(page);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'new-folder');
    assert.ok(await page.evaluate(() => document.activeElement.matches(':focus-visible')));
    // The toolbar's Delete is disabled once its selection is gone: the list takes the focus.
    await service.signed({method: 'PUT', bucket, key: 'docs/ring.txt', body: 'r'});
    await clickObject(page, 'deep');
    await press(page, 'F5');
    await clickObject(page, 'ring.txt');
    await tabTo(page, '#delete');
    await press(page, 'Enter');
    await page.waitForSelector('#dialog[open]');
    await press(page, 'Tab');
    await press(page, 'Enter');
    await dialogClosed(page);
    assert.ok(!(await service.listKeys(bucket)).includes('docs/ring.txt'));
    assert.equal(await page.evaluate(() => document.activeElement.id), 'object-list');
    assert.ok(await page.evaluate(() => document.activeElement.matches(':focus-visible')));
  });

  test('F5 refreshes wherever the focus is in the browser', async () => {
    const places = [
      ['the filter', () => clickAt(page, '#filter')],
      ['the bucket list', () => tabTo(page, '#bucket-list', {back: true})],
      ['no element (a click on the status line)', async () => {
        await clickText(page, '#object-status');
        assert.ok(await page.evaluate(() => document.activeElement === document.body));
      }],
    ];
    for (const [i, [where, focus]] of places.entries()) {
      const name = `f5-${i}.txt`;
      await service.signed({method: 'PUT', bucket, key: `docs/${name}`, body: 'x'});
      await focus();
      await press(page, 'F5');
      await page.waitForFunction(n => [...document.querySelectorAll('#object-list .label')].some(e => e.textContent === n),
                                 {timeout: 10000}, name).catch(() => assert.fail(`F5 in ${where} did not refresh`));
    }
  });

  test('an opened folder starts with its first row chosen, so the toolbar acts at once', async () => {
    await doubleClickObject(page, 'deep');
    await waitForFolder(page, 'deep');
    await listedNames(page);
    assert.deepEqual(await selectedNames(page), ['b.bin']);
    await clickAt(page, '#properties');
    await page.waitForSelector('#dialog[open] table.props');
    assert.equal(await page.$eval('#dialog table.props tr td', e => e.textContent), 'docs/deep/b.bin'); // the Key row
    await press(page, 'Escape');
    await dialogClosed(page);
  });

  test('Ctrl+F goes to the filter; Alt+Left and Alt+Right go back and forward', async () => {
    await clickObject(page, 'b.bin');
    await press(page, 'f', ['Control']);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'filter');
    await press(page, 'ArrowLeft', ['Alt']);
    await waitForFolder(page, 'docs');
    await clickObject(page, 'deep');
    await press(page, 'ArrowRight', ['Alt']);
    await waitForFolder(page, 'deep');
    await press(page, 'ArrowLeft', ['Alt']);
    await waitForFolder(page, 'docs');
  });

  test('an upload into the shown folder shows up when it finishes, without F5', async () => {
    await upload(['new.bin']);
    await page.waitForFunction(() => [...document.querySelectorAll('#object-list .label')]
        .some(e => e.textContent === 'new.bin'), {timeout: 60000});
    assert.ok((await service.listKeys(bucket)).includes('docs/new.bin'));
  });

  test('a batch of 40 uploads is listed as it finishes, with a few listings rather than one per file', async () => {
    await service.signed({method: 'PUT', bucket, key: 'docs/many/'});
    await press(page, 'F5');
    await doubleClickObject(page, 'many');
    await waitForFolder(page, 'many');
    const rule = (await service.control('POST', '/_control/faults',
                                        {bucket, method: 'GET', query: 'prefix=docs%2Fmany', delay_ms: 1})).id;
    await upload(batch);
    await page.waitForFunction(n => {
      const status = document.querySelector('#object-status');
      return status.dataset.complete === 'true' && status.dataset.loaded === String(n);
    }, {timeout: 90000, polling: 250}, batch.length);
    const seen = (await service.control('GET', '/_control/faults')).find(r => r.id === rule).seen;
    await service.control('DELETE', `/_control/faults/${rule}`);
    assert.ok(seen >= 1 && seen <= 12, `${seen} listings for ${batch.length} uploads`);
    assert.equal((await service.listKeys(bucket)).filter(k => k.startsWith('docs/many/batch-')).length, batch.length);
  });
});
