// Word to the desktop from the real program over a session bus of the test's own (dbus-daemon,
// with dbus-monitor recording every message): the task bar entry's progress while a download
// made with the mouse runs, a notification when a batch is done or a download fails while no
// window of the program is active (the test-control socket stands in for the person switching
// to another program), and none while the window is active.
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {control} from './control.mjs';
import {logInThroughPage, shippedUiFolder, startProgram} from './harness.mjs';
import {clickAt, clickBucket, clickObject, waitForFolder} from './input.mjs';
import {pollUntil, scratchFolder} from './test_data.mjs';
import {demo, startService, uniqueName} from './zym_service.mjs';

// A private session bus; answers its address and a stop function.
async function startBus() {
  // Its complaints (no raised fd limit, the monitor's arrival) are not the test's business.
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {stdio: ['ignore', 'pipe', 'ignore']});
  let out = '';
  daemon.stdout.on('data', d => { out += d; });
  await pollUntil('the bus address', () => out.includes('\n'), 10000);
  return {address: out.trim(), stop: () => daemon.kill()};
}

// Every message on the bus as dbus-monitor prints it: one entry per message, its header line
// and the lines of its arguments.
function startMonitor(address) {
  const monitor = spawn('dbus-monitor', ['--address', address], {stdio: ['ignore', 'pipe', 'inherit']});
  let out = '';
  monitor.stdout.on('data', d => { out += d; });
  return {
    messages: () => out.split(/\n(?=\S)/).filter(Boolean),
    stop: () => monitor.kill(),
  };
}

const notifications = monitor => monitor.messages()
    .filter(m => m.startsWith('method call') && m.includes('member=Notify'))
    .map(m => [...m.matchAll(/^\s+string "(.*)"$/gm)].map(s => s[1]));
const launcherUpdates = monitor => monitor.messages()
    .filter(m => m.startsWith('signal') && m.includes('interface=com.canonical.Unity.LauncherEntry'))
    .map(m => ({
      entry: /string "(application:\/\/[^"]*)"/.exec(m)?.[1],
      progress: Number(/"progress"\s+variant\s+double ([0-9.e-]+)/.exec(m)?.[1]),
      visible: /"progress-visible"\s+variant\s+boolean (true|false)/.exec(m)?.[1] === 'true',
    }));

describe('notifications and task bar progress', () => {
  let service;
  let bus;
  let monitor;
  let app;
  let page;
  let fetched;
  const bucket = uniqueName('notice');
  const scratch = scratchFolder('notice');
  const socket = path.join(scratch, 'control');
  const windows = path.join(scratch, 'windows.json');
  const title = () => {
    try {
      return JSON.parse(fs.readFileSync(windows, 'utf8')).windows.find(w => w.kind === 'launchpad')?.title;
    } catch {
      return undefined;
    }
  };

  before(async () => {
    service = await startService();
    await service.createBucket(bucket);
    await service.signed({method: 'PUT', bucket, key: 'seen.txt', body: Buffer.alloc(2_000_000, 2)});
    await service.signed({method: 'PUT', bucket, key: 'away.bin', body: Buffer.alloc(3_000_000, 1)});
    await service.signed({method: 'PUT', bucket, key: 'doomed.txt', body: 'removed before it is fetched'});
    for (const key of ['seen.txt', 'away.bin']) {
      await service.control('POST', '/_control/faults', {method: 'GET', bucket, key, throttle_bps: 100_000});
    }
    bus = await startBus();
    monitor = startMonitor(bus.address);
    await pollUntil('the monitor on the bus', () => monitor.messages().length > 0, 10000);
    app = await startProgram({UIPath: shippedUiFolder, ServiceDomain: service.domain}, {
      DBUS_SESSION_BUS_ADDRESS: bus.address, ZYM_TEST_CONTROL: socket, ZYM_WINDOW_REPORT: windows,
    }, {
      prepare(home) {
        fetched = path.join(home, 'Fetched');
        fs.mkdirSync(fetched);
        fs.writeFileSync(path.join(home, '.config', 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Fetched"\n');
      },
    });
    const login = await app.page('login.html');
    await login.waitForSelector('body[data-ready=true]');
    await logInThroughPage(login, {id: demo.id, secret: demo.secret}, 'cn-east');
    page = await app.page('launchpad.html');
    await page.waitForSelector('body[data-ready=true]');
    await clickBucket(page, bucket);
    await waitForFolder(page, bucket);
  });
  after(async () => {
    await app?.stop();
    monitor?.stop();
    bus?.stop();
    await service?.stop();
    fs.rmSync(scratch, {recursive: true, force: true});
  });

  test('a batch done while the window is active sends no notification', async () => {
    await clickObject(page, 'seen.txt');
    await clickAt(page, '#download');
    await pollUntil('the share in the title', () => title() === '0% – ZYM');
    // The plain title again: the page has seen the queue done (and would have told the desktop).
    await pollUntil('the plain title', () => title() === 'ZYM', 120000);
    assert.equal(fs.statSync(path.join(fetched, 'seen.txt')).size, 2_000_000);
    assert.deepEqual(notifications(monitor), []);
  });

  test('while a download runs in the background the task bar shows its share; its end is notified', async () => {
    await clickObject(page, 'away.bin');
    await clickAt(page, '#download');
    // One of two rows finished: the bar at a half, on the program's desktop entry.
    await pollUntil('the task bar progress', () => launcherUpdates(monitor).some(u => u.visible && u.progress === 0.5));
    assert.ok(launcherUpdates(monitor).every(u => u.entry === 'application://zymclient.desktop'));
    assert.deepEqual(await control(socket, {do: 'deactivate'}), {ok: true});
    await pollUntil('the notification', () => notifications(monitor).length === 1, 120000);
    assert.deepEqual(notifications(monitor)[0], ['ZYM Client', 'zymclient', 'Transfers done', '1 transfer finished.']);
    assert.equal(fs.statSync(path.join(fetched, 'away.bin')).size, 3_000_000);
    // The bar goes away with the last transfer.
    await pollUntil('the bar hidden', () => launcherUpdates(monitor).at(-1)?.visible === false);
  });

  test('a download that fails in the background is notified with its reason', async () => {
    await clickObject(page, 'doomed.txt');
    await service.signed({method: 'DELETE', bucket, key: 'doomed.txt'});
    await clickAt(page, '#download');
    await control(socket, {do: 'deactivate'});
    await pollUntil('the failure notification', () => notifications(monitor).some(n => n[2] === 'A transfer failed'));
    const failure = notifications(monitor).find(n => n[2] === 'A transfer failed');
    assert.ok(failure[3].startsWith(`${path.join(fetched, 'doomed.txt')}: `), failure[3]);
    assert.ok(failure[3].length > `${path.join(fetched, 'doomed.txt')}: `.length, 'the reason is given');
  });
});
