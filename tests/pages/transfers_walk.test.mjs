// A walk through the transfers screen with real input: every button once, on rows of a real
// queue, each result checked in the queue file and on the service or on disk. Start and Stop
// without a chosen row answer as a warning, not as a success.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {sql, startOnEarlierQueue} from './earlier_queue.mjs';
import {clickText} from './input.mjs';
import {pattern, pollUntil} from './test_data.mjs';
import {startService} from './zym_service.mjs';

// Waits while the program holds the file in a write (a busy time-out, not a failure).
const bucket = 'walk-transfers';

describe('the transfers screen, walked through by hand', () => {
  let service;
  let app;
  let page;
  let queue;
  let local;
  const bytes = {'up-a.bin': pattern(300 * 1024, 3), 'slow-b.bin': pattern(6 * 1024 * 1024, 5),
                 'down-c.bin': pattern(200 * 1024, 7)};
  const statusOf = (table, where) => sql(queue, `select status from ${table} where ${where}`);

  before(async () => {
    service = await startService();
    await service.createBucket(bucket);
    await service.signed({method: 'PUT', bucket, key: 'down-c.bin', body: bytes['down-c.bin']});
    // Keys starting "slow-" move slowly, so their rows stay running while the test looks.
    await service.control('POST', '/_control/faults', {host: `${bucket}.cn-east.`, key: 'slow-', throttle_bps: 300000});

    // A first run makes the account's queue; stopped rows are then put in it as a person's
    // earlier uploads and downloads would have left them.
    ({app, page, queue, local} = await startOnEarlierQueue(service, 2, ({queue: file, local: folder, host}) => {
      for (const name of ['up-a.bin', 'slow-b.bin']) fs.writeFileSync(path.join(folder, name), bytes[name]);
      const etag = crypto.createHash('md5').update(bytes['down-c.bin']).digest('hex');
      sql(file, `
        insert into Upload(pathhash,host,bucket,object,fullpath,filesize,last,status,offset,actlast,uploadid,errornum,errormsg)
          values ('${'1'.repeat(40)}','${host}','${bucket}','up-a.bin','${path.join(folder, 'up-a.bin')}',${bytes['up-a.bin'].length},0,3,0,0,'',0,''),
                 ('${'2'.repeat(40)}','${host}','${bucket}','slow-b.bin','${path.join(folder, 'slow-b.bin')}',${bytes['slow-b.bin'].length},0,3,0,0,'',0,'');
        insert into Download(hash,fullpath,host,bucket,object,filesize,status,offset,actlast,errornum,errormsg)
          values ('${etag}','${path.join(folder, 'down-c.bin')}','${host}','${bucket}','down-c.bin',${bytes['down-c.bin'].length},3,0,0,0,'');`);
    }));
  });
  after(async () => {
    await app?.stop();
    await service?.stop();
  });

  test('Start and Stop with no row chosen ask for one, styled as a warning', async () => {
    for (const button of ['#t-start', '#t-stop']) {
      await clickText(page, button);
      const shown = await page.$eval('#transfer-message .text', e => ({text: e.textContent, className: e.className,
                                                                        color: getComputedStyle(e).color}));
      assert.equal(shown.text, 'Choose rows first.');
      assert.match(shown.className, /\bwarning\b/);
      assert.doesNotMatch(shown.className, /\bnote\b/);
      assert.notEqual(shown.color, await page.evaluate(() => {
        const probe = document.createElement('span');
        probe.className = 'note';
        document.querySelector('#transfer-message').append(probe);
        const color = getComputedStyle(probe).color;
        probe.remove();
        return color;
      }));
    }
    assert.equal(statusOf('Upload', "object='up-a.bin'"), '3');
  });

  test('a chosen row starts and finishes; its object is on the service with the file\'s bytes', async () => {
    await clickText(page, '#transfer-list .label', 'up-a.bin');
    await clickText(page, '#t-start');
    await pollUntil('up-a.bin finished', () => statusOf('Upload', "object='up-a.bin'") === '4');
    const stored = await service.signed({bucket, key: 'up-a.bin'});
    assert.ok(stored.bytes.equals(bytes['up-a.bin']));
  });

  test('Stop, Start all and Stop all move a running row as they say', async () => {
    await clickText(page, '#transfer-list .label', 'slow-b.bin');
    await clickText(page, '#t-start');
    await pollUntil('slow-b.bin running', () => ['1', '2'].includes(statusOf('Upload', "object='slow-b.bin'")));
    await clickText(page, '#t-stop');
    await pollUntil('slow-b.bin stopped', () => statusOf('Upload', "object='slow-b.bin'") === '3');
    await clickText(page, '#t-start-all');
    await pollUntil('slow-b.bin started again', () => ['1', '2'].includes(statusOf('Upload', "object='slow-b.bin'")));
    await clickText(page, '#t-stop-all');
    await pollUntil('slow-b.bin stopped by Stop all', () => statusOf('Upload', "object='slow-b.bin'") === '3');
  });

  test('Clear finished removes only the finished row; Delete removes the chosen one', async () => {
    await clickText(page, '#t-clear');
    await pollUntil('the finished row gone', () => sql(queue, "select count(*) from Upload where object='up-a.bin'") === '0');
    assert.equal(statusOf('Upload', "object='slow-b.bin'"), '3');
    await page.waitForFunction(() => document.querySelectorAll('#transfer-list .vlist-row .label').length === 1);
    await clickText(page, '#transfer-list .label', 'slow-b.bin');
    await clickText(page, '#t-delete');
    await pollUntil('the deleted row gone', () => sql(queue, 'select count(*) from Upload') === '0');
    // The object already on the service is not touched by the removal of its row.
    assert.ok((await service.listKeys(bucket)).includes('up-a.bin'));
  });

  test('downloads: Start all brings the file, Delete all asks and empties the list', async () => {
    await clickText(page, '#tab-downloads');
    await page.waitForFunction(() => document.querySelector('#transfer-list .vlist-row .label')?.textContent.endsWith('down-c.bin'));
    await clickText(page, '#t-start-all');
    await pollUntil('down-c.bin finished', () => statusOf('Download', "object='down-c.bin'") === '4');
    assert.ok(fs.readFileSync(path.join(local, 'down-c.bin')).equals(bytes['down-c.bin']));

    await clickText(page, '#t-delete-all');
    await page.waitForSelector('#dialog[open]');
    await clickText(page, '#dialog-ok');
    await pollUntil('the download list empty', () => sql(queue, 'select count(*) from Download') === '0');
    // Removing a finished row leaves its file.
    assert.ok(fs.existsSync(path.join(local, 'down-c.bin')));
    await page.waitForFunction(() => document.querySelector('#transfer-list .vlist-footer').textContent === 'The list is empty.');
  });
});
