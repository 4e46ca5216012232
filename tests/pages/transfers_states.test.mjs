// The transfer view's states with real input: a multipart upload reads "Completing" while the
// service puts its parts together, and Start on a selection of a running and a finished row
// starts neither (checked on the service: one multipart upload, one completion, one PUT of the
// small file, each object with its file's bytes).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {sql, startOnEarlierQueue} from './earlier_queue.mjs';
import {clickText} from './input.mjs';
import {pattern, pollUntil} from './test_data.mjs';
import {startService} from './zym_service.mjs';

// Waits while the program holds the file in a write (a busy time-out, not a failure).
const bucket = 'states-transfers';
const MiB = 1024 * 1024;
const label = '#transfer-list .label';

describe('the transfers screen while rows run and finish', () => {
  let service;
  let app;
  let page;
  let queue;
  const rules = {};
  const bytes = {'big-d.bin': pattern(11 * MiB + 9, 21), 'small-e.bin': pattern(90 * 1024 + 1, 23)};
  const statusOf = object => sql(queue, `select status from Upload where object='${object}'`);
  // How many requests each counting rule met.
  const seen = async () => {
    const list = await service.control('GET', '/_control/faults');
    return Object.fromEntries(Object.entries(rules).map(([name, id]) => [name, list.find(r => r.id === id)?.seen]));
  };
  // The state a row of the list shows (its last cell), by the name a person reads.
  const shownState = object => page.evaluate(name => {
    const row = [...document.querySelectorAll('#transfer-list .vlist-row')]
        .find(r => r.querySelector('.label')?.textContent === name);
    return row ? row.querySelector('.col.state').textContent : null;
  }, object);

  before(async () => {
    service = await startService();
    await service.createBucket(bucket);
    const rule = async (name, spec) => {
      const made = await service.control('POST', '/_control/faults', {bucket, ...spec});
      assert.ok(Number.isInteger(made.id), JSON.stringify(made));
      rules[name] = made.id;
    };
    // The service takes 12 s to put the large upload's parts together; its parts move slowly, so
    // the row runs while the test looks. The other rules only count.
    await rule('completions', {method: 'POST', key: 'big-d.bin', query: 'uploadId=', delay_ms: 12000});
    await rule('initiations', {method: 'POST', key: 'big-d.bin', query: 'uploads', delay_ms: 1});
    await rule('parts', {method: 'PUT', key: 'big-d.bin', throttle_bps: 1500000});
    await rule('small puts', {method: 'PUT', key: 'small-e.bin', delay_ms: 1});

    // Both rows stopped in the account's queue, as an earlier run would have left them.
    ({app, page, queue} = await startOnEarlierQueue(service, 2, ({queue: file, local, host}) => {
      for (const [name, body] of Object.entries(bytes)) fs.writeFileSync(path.join(local, name), body);
      const row = (n, name) => `('${String(n).repeat(40)}','${host}','${bucket}','${name}','${path.join(local, name)}',` +
                               `${bytes[name].length},0,3,0,0,'',0,'')`;
      sql(file, `insert into Upload(pathhash,host,bucket,object,fullpath,filesize,last,status,offset,actlast,uploadid,
                 errornum,errormsg) values ${row(1, 'big-d.bin')}, ${row(2, 'small-e.bin')};`);
    }));
  });
  after(async () => {
    await app?.stop();
    await service?.stop();
  });

  test('a finished row, then a multipart upload shown as Completing while the service assembles it', async () => {
    await clickText(page, label, 'small-e.bin');
    await clickText(page, '#t-start');
    await pollUntil('small-e.bin finished', () => statusOf('small-e.bin') === '4');
    await page.waitForFunction(() => [...document.querySelectorAll('#transfer-list .vlist-row')]
        .some(r => r.querySelector('.label')?.textContent === 'small-e.bin' && r.dataset.status === 'finished'));

    await clickText(page, label, 'big-d.bin');
    await clickText(page, '#t-start');
    await pollUntil('big-d.bin shown as completing', async () => (await shownState('big-d.bin')) === 'Completing');
    // Completing is a running row whose every part is sent: the queue still says running.
    assert.equal(statusOf('big-d.bin'), '1');
    const during = await seen();
    assert.equal(during.completions, 1, JSON.stringify(during));
  });

  test('Start on the running and the finished row starts neither', async () => {
    // The large upload is still completing (the service holds its completion for 12 s).
    assert.equal(statusOf('big-d.bin'), '1');
    await clickText(page, label, 'big-d.bin');
    await clickText(page, label, 'small-e.bin', {modifiers: ['Control']});
    assert.equal(await page.$$eval('#transfer-list .vlist-row[aria-selected=true]', rows => rows.length), 2);
    await clickText(page, '#t-start');
    await page.waitForFunction(() => document.querySelector('#transfer-message .text')?.textContent ===
                               'Nothing to start: the chosen rows are running, waiting or finished.');
    await pollUntil('big-d.bin finished', () => statusOf('big-d.bin') === '4');
    await pollUntil('big-d.bin shown as finished', async () => (await shownState('big-d.bin')) === 'Finished');
    // Nothing ran twice: one multipart upload with one completion, one PUT of the small file.
    const counts = await seen();
    assert.deepEqual({initiations: counts.initiations, completions: counts.completions, small: counts['small puts']},
                     {initiations: 1, completions: 1, small: 1}, JSON.stringify(counts));
    assert.equal(statusOf('small-e.bin'), '4');
    for (const [name, body] of Object.entries(bytes)) {
      const stored = await service.signed({bucket, key: name});
      assert.ok(stored.bytes.equals(body), `${name} on the service has the file's bytes`);
    }
  });
});
