// Several accounts and the switch between them from the launchpad's caption, with real input:
// two key pairs of the local service; the caption's account menu lists the accounts logged in on
// this machine, "Add account..." and "Log off". A switch logs off (asking first while a transfer
// runs) and the next run's login window opens on the chosen account's key ID and location, so
// only its secret is typed. Each account keeps its own queue.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {control, waitFor} from './control.mjs';
import {relaunchedPid, shippedUiFolder, startProgram, stopPid} from './harness.mjs';
import {clickBucket, clickObject, clickText, listedNames, logInByHand, typeInto} from './input.mjs';
import {demo, startService, uniqueName} from './zym_service.mjs';
import {pattern} from './test_data.mjs';

const second = {id: 'second-key-id', secret: 'second-key-secret'};

const menuItems = page => page.$$eval('.menu [role=menuitem]', items => items.map(
  i => ({label: i.textContent, disabled: i.getAttribute('aria-disabled') === 'true'})));

// Waits until the download list shows exactly these rows (by file name; the list shows the local path).
async function expectDownloads(page, want) {
  await clickText(page, '#tab-transfers');
  await clickText(page, '#tab-downloads');
  await page.waitForFunction(w => JSON.stringify([...document.querySelectorAll('#transfer-list .vlist-row .label')]
      .map(l => l.textContent.split('/').pop()).sort()) === JSON.stringify(w), {timeout: 30000}, [...want].sort()).catch(async e => {
    const shown = await page.$$eval('#transfer-list .vlist-row .label', ls => ls.map(l => l.textContent));
    throw new Error(`${e.message}: the download list shows ${JSON.stringify(shown)}, not ${JSON.stringify(want)}`);
  });
  await clickText(page, '#tab-browser');
}

async function download(page, name) {
  await clickObject(page, name);
  await clickText(page, '#download');
  await page.waitForFunction(() => /added to the download list/.test(document.querySelector('#object-message').textContent));
  await page.$eval('#object-message', e => { e.textContent = ''; }); // the next note is a new one
}

describe('switching accounts from the launchpad', () => {
  let service;
  let app;
  const relaunched = [];
  const local = fs.mkdtempSync(path.join(os.tmpdir(), 'zym-accounts-'));
  const socket = path.join(local, 'control');
  const bucket = uniqueName('accounts');
  // Slowed down so the download still runs at the switch.
  const settings = {UIPath: shippedUiFolder, DownloadLimit: 16, SavePath: path.join(local, 'saved')};

  before(async () => {
    service = await startService(['--account', `${demo.id}:${demo.secret}`, '--account', `${second.id}:${second.secret}`]);
    settings.ServiceDomain = service.domain;
    await service.createBucket(bucket);
    await service.signed({method: 'PUT', bucket, key: 'slow.bin', body: pattern(2 * 1024 * 1024 + 5, 3)});
    await service.signed({method: 'PUT', bucket, key: 'small.txt', body: 'small'});
    app = await startProgram(settings, {ZYM_TEST_CONTROL: socket});
  });
  after(async () => {
    if (app && app.child.exitCode !== null) {
      // A failed check may leave the run Startover started unnamed: look for it once it has had time to start.
      await new Promise(r => setTimeout(r, 3000));
      relaunched.push(relaunchedPid(app.port));
    }
    for (const pid of relaunched.filter(p => p)) await stopPid(pid);
    await app?.stop();
    await service?.stop();
    fs.rmSync(local, {recursive: true, force: true});
  });

  // Runs `act` (which ends this run by a log-off), stops the run Startover started, and starts
  // the program again on the same home, as Startover would; answers the new run's login page.
  async function logOffAndRestart(act) {
    const ended = new Promise(r => app.child.once('exit', (code, signal) => r({code, signal})));
    await act();
    assert.deepEqual(await ended, {code: 0, signal: null});
    let pid = 0;
    for (let i = 0; i < 100 && !pid; ++i) {
      await new Promise(r => setTimeout(r, 100));
      pid = relaunchedPid(app.port);
    }
    assert.ok(pid > 0, 'the log-off starts the program again');
    relaunched.push(pid);
    await stopPid(pid);
    await app.stop({keepHome: true});
    // The settings stay as the earlier run left them (the account list and the switch are there).
    const file = path.join(app.home, '.config/ZymClient/settings.reg');
    const kept = fs.readFileSync(file);
    app = await startProgram(settings, {ZYM_TEST_CONTROL: socket},
                             {keepHome: app.home, prepare: () => fs.writeFileSync(file, kept)});
    const login = await app.page('login.html');
    await login.waitForSelector('body[data-ready=true]');
    return login;
  }

  async function launchpadOf(who) {
    const page = await app.page('launchpad.html');
    await page.waitForSelector('body[data-ready=true]');
    assert.equal(await page.$eval('#account', e => e.textContent), `${who.id} · cn-east`);
    // The bucket list is the other account's signed listing.
    await clickBucket(page, bucket);
    assert.deepEqual(await listedNames(page), ['slow.bin', 'small.txt']);
    return page;
  }

  test('a new account from the menu, while a download runs: the question, then the empty login window', async () => {
    let login = await app.page('login.html');
    await login.waitForSelector('body[data-ready=true]');
    await logInByHand(login, demo, 'cn-east');
    let page = await launchpadOf(demo);
    await download(page, 'slow.bin');
    await expectDownloads(page, ['slow.bin']);

    await clickText(page, '#account');
    await page.waitForSelector('.menu');
    assert.deepEqual(await menuItems(page), [
      {label: `${demo.id} · cn-east (current)`, disabled: true},
      {label: 'Add account…', disabled: false}, {label: 'Log off', disabled: false}]);
    login = await logOffAndRestart(async () => {
      await clickText(page, '.menu [role=menuitem] .menu-label', 'Add account…');
      const question = await waitFor(socket, {do: 'dialog'}, a => a.kind === 'message');
      assert.equal(question.default, 'Cancel', 'Enter does not end running transfers');
      const logOff = question.buttons.find(b => b !== 'Cancel');
      assert.deepEqual(await control(socket, {do: 'dialog-button', text: logOff}), {ok: true});
    });
    assert.equal(await login.$eval('#keys-form', f => f.hidden), false);
    assert.equal(await login.$eval('#keyid', e => e.value), '');

    await logInByHand(login, second, 'cn-east');
    page = await launchpadOf(second);
    // A queue of its own: its own download shows, the first account's does not.
    await download(page, 'small.txt');
    await expectDownloads(page, ['small.txt']);
  });

  test('the other saved account from the menu: its login window is filled, its queue is back', async () => {
    const page = await app.page('launchpad.html');
    await clickText(page, '#account');
    await page.waitForSelector('.menu');
    assert.deepEqual(await menuItems(page), [
      {label: `${second.id} · cn-east (current)`, disabled: true}, {label: `${demo.id} · cn-east`, disabled: false},
      {label: 'Add account…', disabled: false}, {label: 'Log off', disabled: false}]);
    // Nothing runs for this account: no question.
    const login = await logOffAndRestart(async () => {
      // The window may be gone before the browser has confirmed the click: that is the log-off.
      await clickText(page, '.menu [role=menuitem] .menu-label', `${demo.id} · cn-east`).catch(e => {
        if (!/Target closed|Session closed/.test(e.message)) throw e;
      });
    });
    assert.deepEqual(await login.$eval('#keyid', e => e.value), demo.id);
    assert.deepEqual(await login.$eval('#location', e => e.value), 'cn-east');
    assert.equal(await login.evaluate(() => document.activeElement.id), 'keysecret');
    await typeInto(login, '#keysecret', demo.secret);
    await clickText(login, '#login-button');
    const back = await launchpadOf(demo);
    await expectDownloads(back, ['slow.bin']); // its queue kept its row, and has none of the other's
  });
});
