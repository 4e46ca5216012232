// Log-off and quit from the launchpad, with real input: the log-off button in the caption ends
// the session (the saved log-in is forgotten), the program starts again on its login window;
// closing the window asks whether to quit, in words that say so.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {control, waitFor} from './control.mjs';
import {relaunchedPid, shippedUiFolder, startProgram, stopPid} from './harness.mjs';
import {clickText, logInByHand, tabTo, typeInto} from './input.mjs';
import {demo, startService} from './zym_service.mjs';
import {scratchFolder} from './test_data.mjs';

// Waits while the program holds the file in a write (a busy time-out, not a failure).
const sql = (db, statement) => execFileSync('sqlite3', ['-cmd', '.timeout 10000', db, statement], {encoding: 'utf8'}).trim();

describe('log-off from the launchpad', () => {
  let service;
  let app;
  let socket;
  let relaunched = 0;
  before(async () => {
    service = await startService();
    socket = path.join(scratchFolder('ctl'), 'control');
    app = await startProgram({UIPath: shippedUiFolder, ServiceDomain: service.domain}, {ZYM_TEST_CONTROL: socket});
  });
  async function stopRelaunched() {
    if (!relaunched) return;
    await stopPid(relaunched);
    relaunched = 0;
  }
  after(async () => {
    if (!relaunched && app && app.child.exitCode !== null) {
      // A failed check may leave the new run unnamed: look for it once it has had time to start.
      await new Promise(r => setTimeout(r, 3000));
      relaunched = relaunchedPid(app.port);
    }
    await stopRelaunched();
    await app?.stop();
    await service?.stop();
    fs.rmSync(path.dirname(socket), {recursive: true, force: true});
  });

  test('the close question says it quits, and Cancel keeps the program running', async () => {
    const login = await app.page('login.html');
    await login.waitForSelector('body[data-ready=true]');
    // A log-in locked with a password is saved: the log-off must forget it.
    await typeInto(login, '#keyid', demo.id);
    await typeInto(login, '#keysecret', demo.secret);
    await typeInto(login, '#location', 'cn-east');
    await clickText(login, '#lock + span');
    await typeInto(login, '#lock-password', 'pass word 1');
    await clickText(login, '#login-button');
    const launchpad = await app.page('launchpad.html');
    await launchpad.waitForSelector('body[data-ready=true]');
    const db = path.join(app.home, '.local/share/ZYMClient/zymuser.db');
    assert.equal(sql(db, 'select count(*) from userinfo'), '1');

    assert.deepEqual(await control(socket, {do: 'close', page: 'launchpad.html'}), {ok: true});
    const question = await waitFor(socket, {do: 'dialog'}, a => a.kind === 'message');
    assert.equal(question.text, 'Quit ZYM Client?');
    assert.deepEqual(question.buttons.sort(), ['Cancel', 'Quit']);
    assert.deepEqual(await control(socket, {do: 'dialog-button', text: 'Cancel'}), {ok: true});
    await waitFor(socket, {do: 'dialog'}, a => a.kind === 'none');
    assert.equal(app.child.exitCode, null);
    assert.equal(await launchpad.evaluate(() => document.body.dataset.ready), 'true');
  });

  test('the caption\'s log-off, reached by the keyboard, ends the session and starts the program again', async () => {
    const launchpad = await app.page('launchpad.html');
    const button = await launchpad.$eval('#log-off', b => ({text: b.textContent, shown: b.getClientRects().length > 0}));
    assert.deepEqual(button, {text: 'Log off', shown: true});
    // Keyboard: the button is in the tab order of the caption.
    await clickText(launchpad, '#tab-browser');
    await tabTo(launchpad, '#log-off');
    const ended = new Promise(r => app.child.once('exit', (code, signal) => r({code, signal})));
    // The window may be gone before the browser has confirmed the key: that is the log-off.
    await launchpad.keyboard.press('Enter').catch(e => {
      if (!/Target closed|Session closed/.test(e.message)) throw e;
    });
    assert.deepEqual(await ended, {code: 0, signal: null});

    // Startover starts the program again, on the same home.
    for (let i = 0; i < 100 && !relaunched; ++i) {
      await new Promise(r => setTimeout(r, 100));
      relaunched = relaunchedPid(app.port);
    }
    assert.ok(relaunched > 0, 'a new zymclient runs');
    assert.notEqual(relaunched, app.child.pid);
    // The saved log-in is gone from the account store.
    assert.equal(sql(path.join(app.home, '.local/share/ZYMClient/zymuser.db'), 'select count(*) from userinfo'), '0');
    await stopRelaunched();

    // The next run opens on the keys form, not on the saved log-in's password form, and logs in by hand.
    const next = await startProgram({UIPath: shippedUiFolder, ServiceDomain: service.domain}, {}, {keepHome: app.home});
    try {
      const login = await next.page('login.html');
      await login.waitForSelector('body[data-ready=true]');
      assert.ok(!login.url().endsWith('#loginByPassword'), login.url());
      assert.equal(await login.$eval('#keys-form', f => f.hidden), false);
      await logInByHand(login, demo, 'cn-east');
      const page = await next.page('launchpad.html');
      await page.waitForSelector('body[data-ready=true]');
      assert.match(await page.$eval('#account', e => e.textContent), new RegExp(demo.id));
    } finally {
      await next.stop({keepHome: true});
    }
  });
});
