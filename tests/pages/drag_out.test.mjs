// Objects dragged out of the object list to a file manager's window, with the real mouse on the
// rows' names. The program runs on a real X display (Xvfb), where its drag reaches other
// programs' windows: the drop window of tests/xds_target takes direct saves (XdndDirectSave0)
// into a folder, as Dolphin, Thunar, Nemo and Caja do, and the objects must arrive there through
// the download queue with their bytes. A drop window that takes only file lists gets no file
// (one not downloaded yet would arrive empty), and the page says to use Download.
//
// Page input (puppeteer's mouse) presses the row and starts the drag; from there the drag follows
// the program's own mouse, which the test-control socket moves to the drop window and lets go.
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import {after, before, describe, test} from 'node:test';

import {control} from './control.mjs';
import {here, logInThroughPage, shippedUiFolder, startProgram} from './harness.mjs';
import {clickBucket, clickObject, listedNames, objectName, textPoint} from './input.mjs';
import {demo, startService, uniqueName} from './zym_service.mjs';
import {pattern} from './test_data.mjs';

const dropProgram = process.env.ZYM_XDS_TARGET || path.resolve(here, '../../build/tests/bin/xds_drop_target');
const dropBox = {x: 1000, y: 560, width: 240, height: 200}; // on the 1280x800 screen, below the launchpad's list

// An X server of our own; answers its display name once it takes clients.
async function startXvfb() {
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'],
                      {stdio: ['ignore', 'ignore', 'ignore', 'pipe']});
  const number = await new Promise((resolve, reject) => {
    let text = '';
    child.stdio[3].on('data', d => {
      text += d;
      if (text.includes('\n')) resolve(text.trim());
    });
    child.once('exit', code => reject(new Error(`Xvfb ended with ${code}`)));
  });
  return {display: `:${number}`, stop: () => child.kill('SIGTERM')};
}

// The drop window on `display`, saving into `folder`; `plain` takes file lists only. Its lines
// (JSON) are kept, and next(test) waits for the first line not yet taken that passes the test.
function startDropWindow(display, folder, {plain = false} = {}) {
  const args = [folder, dropBox.x, dropBox.y, dropBox.width, dropBox.height].map(String);
  const child = spawn(dropProgram, plain ? [...args, 'plain'] : args,
                      {env: {...process.env, DISPLAY: display}, stdio: ['ignore', 'pipe', 'inherit']});
  const lines = [];
  let wake = () => {};
  readline.createInterface({input: child.stdout}).on('line', line => {
    lines.push(JSON.parse(line));
    wake();
  });
  return {
    lines,
    async next(want, timeoutMs = 60000) {
      const end = Date.now() + timeoutMs;
      for (;;) {
        const at = lines.findIndex(want);
        if (at >= 0) return lines.splice(0, at + 1).pop();
        if (Date.now() > end) throw new Error(`the drop window said only ${JSON.stringify(lines)}`);
        await new Promise(r => { wake = r; setTimeout(r, 200); });
      }
    },
    stop: () => child.kill('SIGTERM'),
  };
}

// Waits until every file has exactly its bytes (a download renames its data file into place only
// once every byte is stored and checked).
async function waitForFiles(folder, expected, timeoutMs = 90000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const wrong = Object.entries(expected).filter(([name, bytes]) => {
      const file = path.join(folder, name);
      return !fs.existsSync(file) || !fs.readFileSync(file).equals(bytes);
    }).map(([name]) => name);
    if (!wrong.length) return;
    if (Date.now() > end) throw new Error(`not arrived with their bytes: ${wrong.join(', ')}`);
    await new Promise(r => setTimeout(r, 250));
  }
}

describe('objects dragged out to a file manager', () => {
  let service;
  let xvfb;
  let app;
  let page;
  const bucket = uniqueName('dragout');
  const local = fs.mkdtempSync(path.join(os.tmpdir(), 'zym-dragout-'));
  const socket = path.join(local, 'control');
  const objects = {'top.bin': pattern(3 * 1024 * 1024 + 17, 5), 'docs/a.txt': Buffer.from('aaaaaaaaaa'),
                   'docs/deep/b.bin': pattern(70 * 1024 + 3, 9), 'zeta.log': Buffer.from('z')};
  const inDropBox = {x: dropBox.x + dropBox.width / 2, y: dropBox.y + dropBox.height / 2};

  before(async () => {
    service = await startService();
    await service.createBucket(bucket);
    for (const [key, body] of Object.entries(objects)) await service.signed({method: 'PUT', bucket, key, body});
    xvfb = await startXvfb();
    // The default folder is elsewhere: what arrives in the drop folder came by the drop.
    app = await startProgram({UIPath: shippedUiFolder, ServiceDomain: service.domain, SavePath: path.join(local, 'default')},
                             {DISPLAY: xvfb.display, QT_QPA_PLATFORM: 'xcb', ZYM_TEST_CONTROL: socket,
                              // Xvfb has no GPU: the browser and Qt draw in software.
                              QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu', QT_QUICK_BACKEND: 'software'});
    const login = await app.page('login.html');
    await login.waitForSelector('body[data-ready=true]');
    await logInThroughPage(login, demo, 'cn-east');
    page = await app.page('launchpad.html');
    await page.waitForSelector('body[data-ready=true]');
    await clickBucket(page, bucket);
    assert.deepEqual(await listedNames(page), ['docs', 'top.bin', 'zeta.log']);
  });
  after(async () => {
    await app?.stop();
    xvfb?.stop();
    await service?.stop();
    fs.rmSync(local, {recursive: true, force: true});
  });

  // Presses the row's name, moves the mouse off it (the page's drag starts and the program takes
  // it over), then takes the program's mouse to the drop window and lets go there.
  async function dragRowTo(drop, name) {
    const {x, y} = await textPoint(page, objectName, name);
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 40, y + 12, {steps: 8});
    // The drag runs once the page's call has reached the program: until then moves go nowhere.
    const entered = drop.next(l => l.enter);
    let inside = false;
    entered.then(() => { inside = true; }, () => {});
    for (let i = 0; i < 300 && !inside; ++i) {
      assert.deepEqual(await control(socket, {do: 'pointer', ...inDropBox}), {ok: true});
      await Promise.race([entered, new Promise(r => setTimeout(r, 100))]);
    }
    const enter = await entered;
    const status = await drop.next(l => 'status' in l);
    // One more move after the answer, so the drag has read it before the button goes up.
    await control(socket, {do: 'pointer', ...inDropBox});
    assert.deepEqual(await control(socket, {do: 'pointer', ...inDropBox, release: true}), {ok: true});
    await page.mouse.up();
    // A refused drag leaves the window without a drop.
    return {enter: enter.enter, accepted: status.status, drop: await drop.next(l => l.drop || l.leave)};
  }

  test('a file and a folder dragged to a window that takes direct saves arrive there with their bytes', async () => {
    const folder = path.join(local, 'dropped');
    fs.mkdirSync(folder);
    const drop = startDropWindow(xvfb.display, folder);
    try {
      await drop.next(l => l.ready);
      await clickObject(page, 'docs');
      await clickObject(page, 'top.bin', {modifiers: ['Control']});
      const {enter, accepted, drop: dropped} = await dragRowTo(drop, 'top.bin');
      // Only the direct save is offered: there is no finished file to hand over yet.
      assert.deepEqual(enter, ['XdndDirectSave0']);
      assert.equal(accepted, true);
      assert.equal(dropped.drop, 'direct-save');
      assert.equal(dropped.name, 'docs', 'the first selected name is proposed');
      assert.equal(dropped.answer, 'S');
      await page.waitForFunction(f => document.querySelector('#object-message').textContent.includes(f), {}, folder);
      assert.match(await page.$eval('#object-message', e => e.textContent), /added to the download list, saved to/);
      await waitForFiles(folder, {'top.bin': objects['top.bin'], 'docs/a.txt': objects['docs/a.txt'],
                                  'docs/deep/b.bin': objects['docs/deep/b.bin']});
      assert.deepEqual(fs.readdirSync(folder).sort(), ['docs', 'top.bin'], 'nothing else in the drop folder');
      assert.equal(fs.existsSync(path.join(local, 'default')), false, 'nothing went to the default folder');
    } finally {
      drop.stop();
    }
  });

  test('a window that takes only file lists gets nothing, and the page says to use Download', async () => {
    const folder = path.join(local, 'plain');
    fs.mkdirSync(folder);
    const drop = startDropWindow(xvfb.display, folder, {plain: true});
    try {
      await drop.next(l => l.ready);
      await clickObject(page, 'zeta.log');
      const {accepted, drop: dropped} = await dragRowTo(drop, 'zeta.log');
      assert.equal(accepted, false);
      assert.deepEqual(dropped, {leave: true});
      await page.waitForFunction(() => /does not take downloads dragged out.*use Download/.test(
          document.querySelector('#object-message').textContent));
      assert.deepEqual(fs.readdirSync(folder), []);
    } finally {
      drop.stop();
    }
  });
});
