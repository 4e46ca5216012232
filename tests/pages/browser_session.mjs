// The start-up the object browser's walks share: a scratch folder whose "uploads" folder is
// what the selection dialog shows (filled with `files`, name -> bytes), a local service that
// `seed(service)` prepares, the program logged in with that folder as its upload folder and the
// test control socket, a dialog left open by a failed test closed before the next one, and
// everything stopped and removed after the last test. Call it inside describe(); the returned
// object's service, app and page are set once its before hook has run.
import fs from 'node:fs';
import path from 'node:path';
import {after, afterEach, before} from 'node:test';

import {startLoggedIn} from './harness.mjs';
import {press} from './input.mjs';
import {scratchFolder} from './test_data.mjs';
import {startService} from './zym_service.mjs';

export function browserSession({stem, files = {}, settings = {}, seed = async () => {}}) {
  const local = scratchFolder(stem);
  const session = {local, uploads: path.join(local, 'uploads'), socket: path.join(local, 'control')};
  before(async () => {
    fs.mkdirSync(session.uploads);
    for (const [name, bytes] of Object.entries(files)) {
      fs.mkdirSync(path.dirname(path.join(session.uploads, name)), {recursive: true});
      fs.writeFileSync(path.join(session.uploads, name), bytes);
    }
    session.service = await startService();
    await seed(session.service);
    ({app: session.app, launchpad: session.page} = await startLoggedIn(
        session.service, {settings: {UploadPath: session.uploads, ...settings}, env: {ZYM_TEST_CONTROL: session.socket}}));
  });
  after(async () => {
    await session.app?.stop();
    await session.service?.stop();
    fs.rmSync(local, {recursive: true, force: true});
  });
  afterEach(async () => {
    if (await session.page?.$eval('#dialog', d => d.open)) await press(session.page, 'Escape');
  });
  return session;
}
