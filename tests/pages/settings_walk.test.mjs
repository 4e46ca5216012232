// A walk through the settings screen with real input: every field and button once, each result
// checked where it lands (the settings file, the account store, the opener's record), and the
// page's own messages in the page's language instead of the browser's bubbles.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {startLoggedIn} from './harness.mjs';
import {clickText, tabTo, textPoint, typeInto} from './input.mjs';
import {startService} from './zym_service.mjs';
import {scratchFolder} from './test_data.mjs';

// Waits while the program holds the file in a write (a busy time-out, not a failure).
const sql = (db, statement) => execFileSync('sqlite3', ['-cmd', '.timeout 10000', db, statement], {encoding: 'utf8'}).trim();

function settingsFile(home) {
  const text = fs.readFileSync(path.join(home, '.config', 'ZymClient', 'settings.reg'), 'utf8');
  const values = {};
  for (const m of text.matchAll(/^"(\w+)"=dword:([0-9a-f]{8})/gm)) values[m[1]] = parseInt(m[2], 16);
  return values;
}

describe('the settings screen, walked through by hand', () => {
  let service;
  let app;
  let page;
  let opened;
  let userDb;
  before(async () => {
    service = await startService();
    opened = path.join(scratchFolder('opener'), 'opened.txt');
    ({app, launchpad: page} = await startLoggedIn(service, {env: {ZYM_TEST_OPENER: opened}}));
    userDb = path.join(app.home, '.local/share/ZYMClient/zymuser.db');
    await clickText(page, '#tab-settings');
    await page.waitForSelector('#view-settings:not([hidden])');
  });
  after(async () => {
    await app?.stop();
    await service?.stop();
    fs.rmSync(path.dirname(opened), {recursive: true, force: true});
  });

  test('at the default window size every field\'s label stays on one line, fields aligned per card', async () => {
    const layout = await page.evaluate(() => [...document.querySelectorAll('#view-settings .card')].map(card => {
      const rows = [...card.querySelectorAll('label:not(.check)')].filter(l => l.querySelector('input, select'));
      return rows.map(label => {
        const range = document.createRange();
        range.selectNodeContents(label.querySelector('span'));
        const field = label.querySelector('input, select').getBoundingClientRect();
        return {lines: new Set([...range.getClientRects()].map(r => Math.round(r.top))).size,
                left: Math.round(field.left), right: Math.round(field.right)};
      });
    }));
    assert.ok(layout.flat().length >= 6, JSON.stringify(layout));
    for (const rows of layout) {
      for (const row of rows) assert.equal(row.lines, 1, JSON.stringify(layout));
      assert.equal(new Set(rows.map(r => r.left)).size <= 1, true, JSON.stringify(rows));
      assert.equal(new Set(rows.map(r => r.right)).size <= 1, true, JSON.stringify(rows));
    }
  });

  test('transfer limits: typed and saved into the settings file; a value out of range is said in words', async () => {
    const fields = {download_task_max: '3', download_peer_max: '7', upload_task_max: '2', upload_peer_max: '9'};
    for (const [name, value] of Object.entries(fields)) await typeInto(page, `#limits [name=${name}]`, value);
    await clickText(page, '#limits button[type=submit]');
    await page.waitForFunction(() => document.querySelector('#limits-message').textContent === 'Saved.');
    assert.deepEqual(
        (({DownloadMax, DownloadPeerMax, UploadMax, UploadPeerMax}) => ({DownloadMax, DownloadPeerMax, UploadMax, UploadPeerMax}))(
            settingsFile(app.home)),
        {DownloadMax: 3, DownloadPeerMax: 7, UploadMax: 2, UploadPeerMax: 9});

    await typeInto(page, '#limits [name=upload_task_max]', '500');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('#limits-message').textContent !== 'Saved.');
    assert.equal(await page.$eval('#limits-message', e => e.textContent),
                 '“Uploads at once” takes a whole number from 1 to 100.');
    assert.equal(await page.evaluate(() => document.activeElement.name), 'upload_task_max');
    assert.equal(settingsFile(app.home).UploadMax, 2);
    await typeInto(page, '#limits [name=upload_task_max]', '2');
  });

  test('the disposition box and the password lock land in the settings file and the account store', async () => {
    const before = settingsFile(app.home).Disposition;
    await clickText(page, '#disposition + span');
    await page.waitForFunction(b => document.querySelector('#disposition').checked !== b, {}, before === 1);
    assert.equal(settingsFile(app.home).Disposition, before === 1 ? 0 : 1);
    await clickText(page, '#disposition + span');
    assert.equal(settingsFile(app.home).Disposition, before);

    assert.equal(sql(userDb, 'select count(*) from userinfo'), '0');
    await typeInto(page, '#settings-password', 'a lock word');
    await clickText(page, '#lock-form button[type=submit]');
    await page.waitForFunction(() => /locked/.test(document.querySelector('#lock-message').textContent));
    assert.equal(sql(userDb, 'select count(*) from userinfo'), '1');
    await clickText(page, '#clear-password');
    await page.waitForFunction(() => /gone/.test(document.querySelector('#lock-message').textContent));
    assert.equal(sql(userDb, 'select count(*) from userinfo'), '0');
  });

  test('sub-keys: added and removed by hand, kept in the account store; a missing field is said in words', async () => {
    await clickText(page, '#ram-form button[type=submit]');
    assert.equal(await page.$eval('#accounts-message', e => e.textContent), 'Fill in “Sub-key ID”.');
    assert.equal(await page.evaluate(() => document.activeElement.name), 'subkeyid');
    assert.equal(sql(userDb, 'select count(*) from ram'), '0');

    await typeInto(page, '#ram-form [name=subkeyid]', 'sub-one');
    await typeInto(page, '#ram-form [name=subsecret]', 'sub-secret');
    await clickText(page, '#ram-form button[type=submit]');
    await page.waitForFunction(() => document.querySelector('#ram-table tbody').textContent.includes('sub-one'));
    // Stored sealed with the machine's key: one row, and not in clear.
    assert.equal(sql(userDb, 'select count(*) from ram'), '1');
    assert.notEqual(sql(userDb, 'select subkeyid from ram'), 'sub-one');

    await clickText(page, '#ram-table button');
    await page.waitForFunction(() => !document.querySelector('#ram-table tbody').textContent.includes('sub-one'));
    assert.equal(sql(userDb, 'select count(*) from ram'), '0');
  });

  test('the error log: refreshed and its folder opened', async () => {
    await clickText(page, '#refresh-log');
    assert.ok(await page.$eval('#error-log', e => e.children.length > 0));
    await clickText(page, '#open-log');
    const record = fs.readFileSync(opened, 'utf8').trim().split('\n');
    assert.deepEqual(record, [`file://${path.join(app.home, '.local/share/ZYMClient/log')}`]);
  });

  test('the language choice switches every text on the screen, the ones the scripts made included', async () => {
    // An empty error log and a remove button are texts the scripts made.
    await typeInto(page, '#ram-form [name=subkeyid]', 'sub-two');
    await typeInto(page, '#ram-form [name=subsecret]', 'x');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('#ram-table tbody button') !== null);
    await tabTo(page, '#language', {back: true});
    await page.keyboard.press('ArrowDown'); // English -> traditional Chinese
    await page.waitForFunction(() => document.documentElement.lang === 'zh-TW');
    assert.equal(settingsFile(app.home).Language, 3);
    const texts = await page.evaluate(() => ({
      remove: document.querySelector('#ram-table tbody button').textContent,
      removeLabel: document.querySelector('#ram-table tbody button').getAttribute('aria-label'),
      tab: document.querySelector('#tab-settings').textContent,
      logOff: document.querySelector('#log-off').textContent,
      emptyLog: document.querySelector('#error-log .empty')?.textContent ?? null,
    }));
    assert.equal(texts.emptyLog, '沒有錯誤記錄。');
    delete texts.emptyLog;
    assert.deepEqual(texts, {remove: '刪除', removeLabel: '刪除 sub-two', tab: '設定', logOff: '登出'});
    // A point on the screen still finds the switched text.
    await textPoint(page, '#tab-transfers');
    await page.keyboard.press('ArrowUp');
    await page.waitForFunction(() => document.documentElement.lang === 'en');
    assert.equal(settingsFile(app.home).Language, 2);
  });
});
