// The start the transfer view's walks share: a first run makes the demo account's queue, the
// test puts rows in it as an earlier run would have left them, and the program starts again on
// the same home, logged in through its page, with the transfers screen showing those rows.
import {execFileSync} from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

import {logInThroughPage, shippedUiFolder, startLoggedIn, startProgram} from './harness.mjs';
import {clickText} from './input.mjs';
import {demo} from './zym_service.mjs';

// A statement on a queue file; waits while the program holds it in a write (a busy time-out,
// not a failure).
export const sql = (db, statement) =>
  execFileSync('sqlite3', ['-cmd', '.timeout 10000', db, statement], {encoding: 'utf8'}).trim();

// fill({queue, local, host}) puts the rows in: `queue` is the queue file, `local` an empty
// folder of the home for the rows' files, `host` the rows' service host. `rows`: how many the
// transfers screen then lists. Returns {app, page, queue, local}.
export async function startOnEarlierQueue(service, rows, fill) {
  const first = await startLoggedIn(service);
  const home = first.app.home;
  const queue = path.join(home, '.local/share/ZYMClient', crypto.createHash('sha1').update(demo.id).digest('hex'),
                          'transdb.db');
  await first.app.stop({keepHome: true});
  const local = path.join(home, 'files');
  fs.mkdirSync(local);
  fill({queue, local, host: `cn-east${service.domain}`});

  const app = await startProgram({UIPath: shippedUiFolder, ServiceDomain: service.domain}, {}, {keepHome: home});
  const login = await app.page('login.html');
  await login.waitForSelector('body[data-ready=true]');
  await logInThroughPage(login, demo, 'cn-east');
  const page = await app.page('launchpad.html');
  await page.waitForSelector('body[data-ready=true]');
  await clickText(page, '#tab-transfers');
  await page.waitForFunction(n => document.querySelectorAll('#transfer-list .vlist-row .label').length === n, {},
                             rows);
  return {app, page, queue, local};
}
