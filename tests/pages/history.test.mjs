// The history of finished transfers as a person uses it: a download made with the mouse is
// still listed, with the time it ended, after the program was closed and the account logged in
// again (when the queue itself has dropped the finished row); its file opens from there; "Clear
// history" empties it. Checked in the history file beside the queue and in what the recording
// opener was handed.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {logInThroughPage, shippedUiFolder, startProgram} from './harness.mjs';
import {clickAt, clickBucket, clickObject, clickText, waitForFolder} from './input.mjs';
import {pollUntil, scratchFolder} from './test_data.mjs';
import {demo, startService, uniqueName} from './zym_service.mjs';

// Rows of the account's history file, oldest first: [kind, bucket, object, fullpath, filesize, endtime].
function historyRows(home) {
  const file = path.join(home, '.local/share/ZYMClient', crypto.createHash('sha1').update(demo.id).digest('hex'),
                         'history.db');
  const r = spawnSync('python3', ['-c', `
import json, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
print(json.dumps(db.execute("select kind,bucket,object,fullpath,filesize,endtime from History order by id").fetchall()))
`, file], {encoding: 'utf8'});
  assert.equal(r.status, 0, r.stderr);
  return JSON.parse(r.stdout);
}

describe('the transfer history', () => {
  let service;
  let app;
  let page;
  let home;
  const bucket = uniqueName('kept');
  const scratch = scratchFolder('history');
  const record = path.join(scratch, 'opened.txt');
  const env = {ZYM_TEST_OPENER: record};

  async function start(keepHome) {
    app = await startProgram({UIPath: shippedUiFolder, ServiceDomain: service.domain}, env, {
      keepHome,
      prepare(h) {
        fs.mkdirSync(path.join(h, 'Fetched'), {recursive: true});
        fs.writeFileSync(path.join(h, '.config', 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Fetched"\n');
      },
    });
    home = app.home;
    const login = await app.page('login.html');
    await login.waitForSelector('body[data-ready=true]');
    await logInThroughPage(login, {id: demo.id, secret: demo.secret}, 'cn-east');
    page = await app.page('launchpad.html');
    await page.waitForSelector('body[data-ready=true]');
  }

  before(async () => {
    service = await startService();
    await service.createBucket(bucket);
    await service.signed({method: 'PUT', bucket, key: 'kept.txt', body: 'kept in the history'});
    await start();
  });
  after(async () => {
    await app?.stop();
    await service?.stop();
    fs.rmSync(scratch, {recursive: true, force: true});
  });

  test('a finished download is kept with its end time across a restart and a new log-in', async () => {
    const began = Math.floor(Date.now() / 1000);
    await clickBucket(page, bucket);
    await waitForFolder(page, bucket);
    await clickObject(page, 'kept.txt');
    await clickAt(page, '#download');
    const file = path.join(home, 'Fetched', 'kept.txt');
    await pollUntil('the download', () => historyRows(home).length === 1);
    const [[kind, b, object, fullpath, size, ended]] = historyRows(home);
    assert.deepEqual([kind, b, object, fullpath, size], [0, bucket, 'kept.txt', file, 19]);
    assert.ok(ended >= began - 1 && ended <= Math.floor(Date.now() / 1000) + 1, `${ended} within the test`);
    assert.equal(fs.readFileSync(file, 'utf8'), 'kept in the history');

    await app.stop({keepHome: true});
    await start(home);
    await clickAt(page, '#tab-transfers');
    await clickAt(page, '#tab-downloads');
    // The queue dropped its finished row when it opened again; the history still has it.
    await page.waitForFunction(() => document.querySelector('#transfer-list .vlist-footer').textContent ===
                                     'The list is empty.');
    await clickText(page, '#tab-history');
    await clickText(page, '#history-table td.name .label', file);
    const cells = await page.$$eval('#history-table tbody tr', rows => rows.map(r => [...r.cells].map(c => c.textContent)));
    assert.equal(cells.length, 1);
    assert.equal(cells[0][1], 'Download');
    // The same local time; Chromium and Node may differ in the kind of space before "PM".
    const spaced = text => text.replace(/\s/g, ' ');
    assert.equal(spaced(cells[0][3]), spaced(new Date(ended * 1000).toLocaleString('en')));
    assert.equal(await page.$eval('#history-note', e => e.textContent), '1 finished transfers.');

    // Its file opens from the history as from the list.
    await clickText(page, '#history-table button[aria-label="Open kept.txt"]', 'Open');
    await pollUntil('the file opened', () => fs.existsSync(record) &&
                    fs.readFileSync(record, 'utf8').trim().split('\n').includes(`file://${file}`));
  });

  test('"Clear history", confirmed, empties the history file and the table', async () => {
    await clickText(page, '#h-clear', 'Clear history');
    await page.waitForSelector('#dialog[open]');
    await clickText(page, '#dialog-ok', 'Clear history');
    await page.waitForFunction(() => document.querySelector('#history-note').textContent ===
                                     'No finished transfers are kept.');
    assert.deepEqual(historyRows(home), []);
    assert.equal(await page.$$eval('#history-table tbody tr', rows => rows.length), 0);
  });
});
