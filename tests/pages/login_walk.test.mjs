// A walk through the log-in window with real input: an empty form is answered in words, a log-in
// that saves a key file writes it to disk, and the next run logs in with that file through the
// window's key-file button. (The password lock: logoff.test.mjs and login.test.mjs; the language
// choice: language_choice.test.mjs.)
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {control, waitFor} from './control.mjs';
import {shippedUiFolder, startProgram} from './harness.mjs';
import {clickText, typeInto} from './input.mjs';
import {demo, startService} from './zym_service.mjs';
import {scratchFolder} from './test_data.mjs';

describe('the log-in window, walked through by hand', () => {
  let service;
  let scratch;
  let socket;
  let keyFile;
  let home;
  const start = keepHome => startProgram({UIPath: shippedUiFolder, ServiceDomain: service.domain},
                                         {ZYM_TEST_CONTROL: socket}, {keepHome});
  before(async () => {
    service = await startService();
    scratch = scratchFolder('loginwalk');
    socket = path.join(scratch, 'control');
    keyFile = path.join(scratch, 'my keys.key');
  });
  after(async () => {
    await service?.stop();
    if (home) fs.rmSync(home, {recursive: true, force: true});
    fs.rmSync(scratch, {recursive: true, force: true});
  });

  test('an empty form is answered next to it; keys with "Save a key file" log in and write the file', async () => {
    const app = await start();
    home = app.home;
    try {
      const login = await app.page('login.html');
      await login.waitForSelector('body[data-ready=true]');
      await clickText(login, '#login-button');
      assert.equal(await login.$eval('#keys-message', e => e.textContent), 'Enter the access key ID, the secret and the location.');
      assert.equal(await login.evaluate(() => document.activeElement.id), 'keyid');
      assert.equal(await login.$eval('#keyid', e => e.getAttribute('aria-invalid')), 'true');

      await typeInto(login, '#keyid', demo.id);
      await typeInto(login, '#keysecret', demo.secret);
      await typeInto(login, '#location', 'cn-east');
      await clickText(login, '#save-keyfile + span');
      await clickText(login, '#login-button');
      await waitFor(socket, {do: 'dialog'}, a => a.kind === 'folder');
      assert.deepEqual(await control(socket, {do: 'dialog-type', text: keyFile}), {ok: true});
      assert.deepEqual(await control(socket, {do: 'dialog-accept'}), {ok: true});
      const launchpad = await app.page('launchpad.html');
      await launchpad.waitForSelector('body[data-ready=true]');
      assert.ok(fs.statSync(keyFile).size > 0, 'the key file is on disk');
      assert.ok(!fs.readFileSync(keyFile).includes(Buffer.from(demo.secret)), 'the secret is not stored in clear');
    } finally {
      await app.stop({keepHome: true});
    }
  });

  test('the next run logs in with the key file through the window\'s button', async () => {
    const app = await start(home);
    try {
      const login = await app.page('login.html');
      await login.waitForSelector('body[data-ready=true]');
      // The location is asked for first (the field offers the last one used: emptied here).
      await typeInto(login, '#location', '');
      await clickText(login, '#keyfile-button');
      assert.equal(await login.$eval('#keys-message', e => e.textContent), 'Enter the location first.');
      await typeInto(login, '#location', 'cn-east');
      await clickText(login, '#keyfile-button');
      await waitFor(socket, {do: 'dialog'}, a => a.kind === 'folder');
      assert.deepEqual(await control(socket, {do: 'dialog-type', text: keyFile}), {ok: true});
      assert.deepEqual(await control(socket, {do: 'dialog-accept'}), {ok: true});
      const launchpad = await app.page('launchpad.html');
      await launchpad.waitForSelector('body[data-ready=true]');
      assert.equal(await launchpad.$eval('#account', e => e.textContent), `${demo.id} · cn-east`);
      // The launchpad lists the account's buckets with the keys from the file: the service answered.
      await launchpad.waitForFunction(() => document.querySelector('#bucket-list .vlist-footer')?.textContent !== 'Loading…');
    } finally {
      await app.stop({keepHome: true});
    }
  });
});
