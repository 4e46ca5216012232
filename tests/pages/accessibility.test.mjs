// The accessibility audit of the shipped pages: axe-core runs in the real program on every view
// and dialog (the log-in window, the object browser with its menu, preview, search results and
// dialogs, the three transfer lists, the settings) in the light and the dark colour theme, each
// reached with real input; any finding, minor ones too, fails, named with its elements.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {shippedUiFolder, startProgram} from './harness.mjs';
import {clickAt, clickBucket, clickObject, clickText, doubleClickObject, logInByHand, press, typeInto,
        waitForFolder} from './input.mjs';
import {pollUntil} from './test_data.mjs';
import {startService, uniqueName} from './zym_service.mjs';

const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// Runs the audit on the document as it is shown now; answers every finding, minor ones too, each
// with the elements it names.
async function auditFindings(page) {
  if (!await page.evaluate(() => !!window.axe)) await page.addScriptTag({content: axeSource});
  return page.evaluate(async () => {
    const result = await window.axe.run(document, {resultTypes: ['violations']});
    const named = v => ({rule: v.id, impact: v.impact,
                         nodes: v.nodes.slice(0, 5).map(n => `${n.target.join(' ')}: ${n.failureSummary}`)});
    return result.violations.map(named);
  });
}

async function audit(page, what) {
  const findings = await auditFindings(page);
  assert.deepEqual(findings, [], `${what}: ${JSON.stringify(findings, null, 1)}`);
}

// Opens one of the page's dialogs with `open`, audits it and closes it with Escape.
async function auditDialog(page, what, open) {
  await open();
  await page.waitForSelector('#dialog[open]');
  // a dialog that lists what it fetches (unfinished uploads) has listed it
  await page.waitForFunction(() => !document.querySelector('#dialog-body').textContent.includes('Loading…'));
  await audit(page, what);
  await press(page, 'Escape');
  await page.waitForFunction(() => !document.querySelector('#dialog').open);
}

for (const theme of [{name: 'light', setting: 1}, {name: 'dark', setting: 2}]) {
  describe(`the accessibility audit of every view and dialog, ${theme.name} theme`, () => {
    let service;
    let app;
    let login;
    let page;
    const bucket = uniqueName('audit');
    before(async () => {
      service = await startService();
      await service.createBucket(bucket);
      for (const [key, body] of [['docs/a.txt', 'alpha'], ['notes.txt', 'some notes\n'], ['report.txt', 'the report']])
        await service.signed({method: 'PUT', bucket, key, body});
      app = await startProgram({UIPath: shippedUiFolder, ServiceDomain: service.domain, Theme: theme.setting}, {}, {
        prepare(home) {
          fs.mkdirSync(path.join(home, 'Downloads'));
          fs.writeFileSync(path.join(home, '.config', 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
        },
      });
      login = await app.page('login.html');
      await login.waitForSelector('body[data-ready=true]');
    });
    after(async () => {
      await app?.stop();
      await service?.stop();
    });

    test('the log-in window, empty and with its errors shown', async () => {
      const loginTheme = await login.evaluate(() => document.documentElement.dataset.theme);
      await audit(login, 'log-in window');
      await clickText(login, '#login-button');
      await login.waitForSelector('#keys-message.shown');
      await audit(login, 'log-in window with errors');
      await logInByHand(login, {id: 'demo-key-id', secret: 'demo-key-secret'}, 'cn-east');
      page = await app.page('launchpad.html');
      await page.waitForSelector('body[data-ready=true]');
      // Both windows in the theme of the setting (checked last: the audits come first).
      assert.deepEqual([loginTheme, await page.evaluate(() => document.documentElement.dataset.theme)],
                       [theme.name, theme.name]);
    });

    test('the object browser: no bucket open, a folder listed, its context menu, a preview, search results', async () => {
      await page.waitForFunction(n => [...document.querySelectorAll('#bucket-list .label')].some(r => r.textContent === n),
                                 {}, bucket);
      await audit(page, 'object browser, no bucket open');
      await clickBucket(page, bucket);
      await waitForFolder(page, bucket);
      await page.waitForSelector('#object-status[data-complete=true]');
      await clickObject(page, 'notes.txt');
      await audit(page, 'object browser, a folder listed');

      await clickText(page, '#object-list .vlist-row .label', 'notes.txt', {button: 'right'});
      await page.waitForSelector('.menu[role=menu]');
      await audit(page, 'context menu');
      await press(page, 'Escape');
      await page.waitForFunction(() => !document.querySelector('.menu'));

      await doubleClickObject(page, 'notes.txt');
      await page.waitForFunction(() => document.querySelector('#preview .preview-text')?.textContent.startsWith('some notes'));
      await audit(page, 'preview of a text');
      await clickAt(page, '#preview-close');
      await page.waitForSelector('#preview', {hidden: true});

      await typeInto(page, '#filter', 'a');
      await press(page, 'Enter');
      await page.waitForSelector('#search-status[data-state=done]');
      await audit(page, 'search results');
      await clickAt(page, '#search-close');
      await page.waitForSelector('#search-panel', {hidden: true});
      await typeInto(page, '#filter', '');
    });

    test('the object browser\'s dialogs', async () => {
      await clickObject(page, 'notes.txt');
      const dialogs = [
        ['new bucket', () => clickAt(page, '#new-bucket')],
        ['new folder', () => clickText(page, '#new-folder')],
        ['delete question', () => clickText(page, '#delete')],
        ['copy to', () => clickText(page, '#copy')],
        ['rename', () => press(page, 'F2')],
        ['properties', () => clickText(page, '#properties')],
        ['share link', () => clickText(page, '#share')],
        ['upload callback', () => clickText(page, '#callback-rule')],
        ['unfinished uploads', () => clickText(page, '#multipart')],
      ];
      for (const [what, open] of dialogs) {
        if (what === 'rename') await clickObject(page, 'notes.txt'); // F2 acts on the list's selection
        await auditDialog(page, `${what} dialog`, open);
      }
    });

    test('the transfer view: downloads with a finished row, uploads, history', async () => {
      await clickObject(page, 'report.txt');
      await clickText(page, '#download');
      await pollUntil('the download on disk', () => fs.existsSync(path.join(app.home, 'Downloads', 'report.txt')));
      await clickText(page, '#tab-transfers');
      await clickText(page, '#tab-downloads');
      await page.waitForSelector('#transfer-list .vlist-row[data-status=finished] .row-actions button');
      await audit(page, 'downloads');
      await clickText(page, '#tab-uploads');
      await page.waitForFunction(() => document.querySelector('#tab-uploads').getAttribute('aria-selected') === 'true');
      await audit(page, 'uploads');
      await clickText(page, '#tab-history');
      await page.waitForSelector('#history-table tbody tr');
      await audit(page, 'history');
    });

    test('the settings view, with an error shown', async () => {
      await clickText(page, '#tab-settings');
      await page.waitForSelector('#view-settings:not([hidden])');
      await page.waitForFunction(() => document.querySelector('#error-log li'));
      await audit(page, 'settings');
      await typeInto(page, '#limits [name=upload_task_max]', '500');
      await press(page, 'Enter');
      await page.waitForSelector('#limits-message.shown');
      await audit(page, 'settings with an error');
    });
  });
}
