// The default download folder and a finished download's "Open" and "Show in folder", as a
// person uses them: the mouse on the texts of the settings view, the object browser and the
// download list. Results are checked on disk (the downloaded files, the settings file) and in
// what the recording opener was handed (ZYM_TEST_OPENER stands in for the desktop).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {control, waitFor} from './control.mjs';
import {logInThroughPage, shippedUiFolder, startProgram} from './harness.mjs';
import {clickAt, clickBucket, clickObject, clickText, textPoint, waitForFolder} from './input.mjs';
import {pollUntil, scratchFolder} from './test_data.mjs';
import {startService, uniqueName} from './zym_service.mjs';

// The program's settings file as it stands now: text values unquoted, DWORD values as numbers.
function setting(home, name) {
  const text = fs.readFileSync(path.join(home, '.config', 'ZymClient', 'settings.reg'), 'utf8');
  const m = text.match(new RegExp(`^"${name}"=(?:"((?:[^"\\\\]|\\\\.)*)"|dword:([0-9a-f]{8}))`, 'm'));
  if (!m) return undefined;
  return m[2] !== undefined ? parseInt(m[2], 16) : m[1].replace(/\\(.)/g, '$1');
}

const opened = record => (fs.existsSync(record) ? fs.readFileSync(record, 'utf8').trim().split('\n').filter(Boolean) : []);

describe('the download folder and finished downloads', () => {
  let service;
  let app;
  let page;
  let fetched; // the desktop's Downloads folder (user-dirs.dirs) of the test's home
  const bucket = uniqueName('fetch');
  const scratch = scratchFolder('fetch');
  const socket = path.join(scratch, 'control');
  const record = path.join(scratch, 'opened.txt');
  const windows = path.join(scratch, 'windows.json');
  const chosen = path.join(scratch, 'chosen');

  before(async () => {
    fs.mkdirSync(chosen);
    service = await startService();
    await service.createBucket(bucket);
    await service.signed({method: 'PUT', bucket, key: 'report.txt', body: 'the report'});
    await service.signed({method: 'PUT', bucket, key: 'asked.txt', body: 'asked for a folder'});
    await service.signed({method: 'PUT', bucket, key: 'gone.txt', body: 'removed after download'});
    await service.signed({method: 'PUT', bucket, key: 'slow.bin', body: Buffer.alloc(4_000_000, 5)});
    app = await startProgram({UIPath: shippedUiFolder, ServiceDomain: service.domain},
                             {ZYM_TEST_CONTROL: socket, ZYM_TEST_OPENER: record, ZYM_WINDOW_REPORT: windows}, {
                               prepare(home) {
                                 // The desktop's own Downloads folder, as xdg-user-dirs writes it.
                                 fetched = path.join(home, 'Fetched');
                                 fs.mkdirSync(fetched);
                                 fs.writeFileSync(path.join(home, '.config', 'user-dirs.dirs'),
                                                  'XDG_DOWNLOAD_DIR="$HOME/Fetched"\n');
                               },
                             });
    const login = await app.page('login.html');
    await login.waitForSelector('body[data-ready=true]');
    await logInThroughPage(login, {id: 'demo-key-id', secret: 'demo-key-secret'}, 'cn-east');
    page = await app.page('launchpad.html');
    await page.waitForSelector('body[data-ready=true]');
  });
  after(async () => {
    await app?.stop();
    await service?.stop();
    fs.rmSync(scratch, {recursive: true, force: true});
  });

  async function download(name) {
    await clickAt(page, '#tab-browser');
    await clickBucket(page, bucket);
    await waitForFolder(page, bucket);
    await clickObject(page, name);
    await clickAt(page, '#download');
  }

  test('at first downloads go to the desktop\'s Downloads folder without a dialog', async () => {
    await clickAt(page, '#tab-settings');
    await page.waitForFunction(f => document.querySelector('#save-folder').textContent === f, {}, fetched + '/');
    assert.equal(await page.$eval('#ask-save-folder', e => e.checked), false);
    await download('report.txt');
    const target = path.join(fetched, 'report.txt');
    await pollUntil('the download in the Downloads folder',
                    () => fs.existsSync(target) && fs.readFileSync(target, 'utf8') === 'the report');
    assert.equal((await control(socket, {do: 'dialog'})).kind, 'none', 'no folder dialog opened');
  });

  test('"ask every time" is stored; the next download asks, and its folder becomes the default', async () => {
    await clickAt(page, '#tab-settings');
    await clickText(page, '#downloads-card label span', 'Ask where to save every download');
    await pollUntil('AskSavePath stored', () => setting(app.home, 'AskSavePath') === 1);
    await download('asked.txt');
    await waitFor(socket, {do: 'dialog'}, a => a.kind === 'folder' && a.folder === fetched);
    await control(socket, {do: 'dialog-type', text: chosen});
    await control(socket, {do: 'dialog-accept'});
    const target = path.join(chosen, 'asked.txt');
    await pollUntil('the download in the chosen folder',
                    () => fs.existsSync(target) && fs.readFileSync(target, 'utf8') === 'asked for a folder');
    assert.equal(setting(app.home, 'SavePath'), chosen + '/');

    // Unticked again: the settings view names the chosen folder as the default.
    await clickAt(page, '#tab-settings');
    await page.waitForFunction(f => document.querySelector('#save-folder').textContent === f, {}, chosen + '/');
    await clickText(page, '#downloads-card label span', 'Ask where to save every download');
    await pollUntil('AskSavePath cleared', () => setting(app.home, 'AskSavePath') === 0);
    await page.waitForFunction(f => document.querySelector('#save-message').textContent.includes(f), {}, chosen);
  });

  test('"Open" and "Show in folder" on a finished download hand the file and its folder to the desktop', async () => {
    await clickAt(page, '#tab-transfers');
    await clickAt(page, '#tab-downloads');
    const file = path.join(fetched, 'report.txt');
    await clickText(page, '#transfer-list button[aria-label="Open report.txt"]', 'Open');
    await pollUntil('the file opened', () => opened(record).includes(`file://${file}`));
    await clickText(page, '#transfer-list button[aria-label="Show in folder: report.txt"]', 'Show in folder');
    await pollUntil('the folder opened', () => opened(record).includes(`file://${fetched}`));
    assert.deepEqual(opened(record), [`file://${file}`, `file://${fetched}`]);
    // Unfinished rows have no such buttons: every button belongs to a finished row. The list
    // shows the second download as finished at its next refresh, which may come after its file.
    const rowStates = () => page.$$eval('#transfer-list .row-actions',
                                        nodes => nodes.map(n => n.closest('.vlist-row').dataset.status));
    await pollUntil('both finished downloads with their buttons', async () => (await rowStates()).length >= 2);
    const states = await rowStates();
    assert.ok(states.length >= 2 && states.every(s => s === 'finished'), String(states));
  });

  // A test of the bridge function itself: a page script may hand it anything.
  test('openDownload refuses what is not a finished download still on disk, and logs why', async () => {
    // Downloads now go to the folder chosen last; the row is finished once its button shows.
    await download('gone.txt');
    const gone = path.join(chosen, 'gone.txt');
    await clickAt(page, '#tab-transfers');
    await clickAt(page, '#tab-downloads');
    await textPoint(page, '#transfer-list button[aria-label="Open gone.txt"]', 'Open');
    fs.rmSync(gone);
    const before = opened(record).length;
    const refused = ['/etc/passwd', `${fetched}/../Fetched/report.txt`, 'report.txt', gone,
                     path.join(fetched, 'REPORT.TXT')];
    await page.evaluate(paths => {
      for (const p of paths) ZYMClient.openDownload(JSON.stringify({path: p}));
      ZYMClient.openDownload('not json');
    }, refused);
    assert.equal(opened(record).length, before, opened(record).join('\n'));
    const errors = JSON.parse(await page.evaluate(() => ZYMClient.getErrorLog())).list.map(e => e.msg).join('\n');
    for (const p of refused) assert.ok(errors.includes(`[openDownload][${p}][refused`), `${p} is logged: ${errors}`);
    assert.match(errors, /\[openDownload\]\[\/etc\/passwd\]\[refused: no finished download has this path\]/);
    assert.ok(errors.includes(`[openDownload][${gone}][refused: the file is no longer there]`));
  });

  // The launchpad window's title as the desktop sees it (the program's window report).
  const launchpadTitle = () => {
    try {
      return JSON.parse(fs.readFileSync(windows, 'utf8')).windows.find(w => w.kind === 'launchpad')?.title;
    } catch {
      return undefined; // being rewritten
    }
  };

  test('while a download runs the window title starts with the share of the queue done, then is plain again', async () => {
    // Three finished rows are in the queue; the fourth crawls.
    await service.control('POST', '/_control/faults', {method: 'GET', bucket, key: 'slow.bin', throttle_bps: 100_000});
    assert.equal(launchpadTitle(), 'ZYM');
    await download('slow.bin');
    await pollUntil('the share in the title', () => launchpadTitle() === '75% – ZYM');
    const target = path.join(chosen, 'slow.bin');
    await pollUntil('the plain title once the download is done', () => launchpadTitle() === 'ZYM');
    assert.equal(fs.statSync(target).size, 4_000_000);
  });
});
