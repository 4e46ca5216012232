// The bandwidth limits as a person sets them: in the settings page (typed, then Save) and in the
// transfer view beside the speeds (typed, then Enter), with real mouse and key events on the
// shipped pages; checked where they land, in the settings file on disk, and in the other view.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {startLoggedIn} from './harness.mjs';
import {clickText, typeInto} from './input.mjs';
import {fixtureOrOwnService} from './zym_service.mjs';
import {pollUntil} from './test_data.mjs';

// The DWORD of a value in the program's settings file; undefined when it is not there.
function storedSetting(home, name) {
  const text = fs.readFileSync(path.join(home, '.config', 'ZymClient', 'settings.reg'), 'utf8');
  const found = text.match(new RegExp(`"${name}"=dword:([0-9a-f]{8})`));
  return found ? parseInt(found[1], 16) : undefined;
}

describe('bandwidth limits in the shipped pages', () => {
  let service;
  let app;
  let page;
  before(async () => {
    service = await fixtureOrOwnService();
    ({app, launchpad: page} = await startLoggedIn(service));
  });
  after(async () => {
    await app?.stop();
    await service?.stop();
  });

  test('the settings page stores the download and upload limits; 0 is no limit', async () => {
    await clickText(page, '[role=tab]', 'Settings');
    await page.waitForFunction(() => !document.querySelector('#view-settings').hidden);
    await typeInto(page, '#limits input[name=download_limit]', '20480');
    await typeInto(page, '#limits input[name=upload_limit]', '0');
    await clickText(page, '#limits button', 'Save');
    await pollUntil('the limits in the settings file',
                    () => storedSetting(app.home, 'DownloadLimit') === 20480 &&
                          storedSetting(app.home, 'UploadLimit') === 0, 10000);
    assert.equal(await page.$eval('#limits-message', e => e.textContent), 'Saved.');
  });

  test('the transfer view shows the limits and sets one with Enter', async () => {
    await clickText(page, '[role=tab]', 'Transfers');
    await page.waitForFunction(() => !document.querySelector('#view-transfers').hidden);
    await page.waitForFunction(() => document.querySelector('#rate-limits input[name=download_limit]').value === '20480');
    assert.equal(await page.$eval('#rate-limits input[name=upload_limit]', e => e.value), '0');
    await typeInto(page, '#rate-limits input[name=upload_limit]', '512');
    await page.keyboard.press('Enter');
    await pollUntil('the upload limit in the settings file', () => storedSetting(app.home, 'UploadLimit') === 512, 10000);
    assert.equal(storedSetting(app.home, 'DownloadLimit'), 20480);
    await page.waitForFunction(() => document.querySelector('#transfer-message').textContent === 'Limit set.');
    // A value that is no number of KiB/s is refused and stores nothing.
    await typeInto(page, '#rate-limits input[name=download_limit]', '-5');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => /whole number/.test(document.querySelector('#transfer-message').textContent));
    assert.equal(storedSetting(app.home, 'DownloadLimit'), 20480);
    // The settings page shows what the transfer view set.
    await clickText(page, '[role=tab]', 'Settings');
    await page.waitForFunction(() => document.querySelector('#limits input[name=upload_limit]').value === '512');
  });
});
