// The colour theme chosen in the settings view with the keyboard: every view of the launchpad
// changes its computed colours at once, the choice lands in the settings file, the windows' frames
// and native dialogs follow (the window report).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {startLoggedIn} from './harness.mjs';
import {chooseOption, clickText} from './input.mjs';
import {pollUntil} from './test_data.mjs';
import {startService} from './zym_service.mjs';

function setting(home, name) {
  const text = fs.readFileSync(path.join(home, '.config', 'ZymClient', 'settings.reg'), 'utf8');
  const m = new RegExp(`^"${name}"=dword:([0-9a-f]{8})`, 'm').exec(text);
  return m ? parseInt(m[1], 16) : undefined;
}

// Relative luminance of a computed CSS colour ("rgb(r, g, b)").
function luminance(css) {
  const [r, g, b] = css.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number).map(v => {
    const c = v / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

// The colours a person sees in each view: the view's ground, a list or card on it, and its text.
const kViews = [
  {tab: '#tab-browser', ground: '#view-browser .objects', surface: '#object-list', text: '#object-status'},
  {tab: '#tab-transfers', ground: '#view-transfers', surface: '#transfer-list', text: '#totals dt'},
  {tab: '#tab-settings', ground: '#view-settings', surface: '#view-settings .card', text: '#view-settings .card h2'},
];

async function viewColours(page) {
  const seen = {};
  for (const v of kViews) {
    await clickText(page, v.tab);
    await page.waitForSelector(`${v.ground}:not([hidden])`);
    seen[v.tab] = await page.evaluate(({ground, surface, text}) => {
      // What shows through: the nearest background that is not transparent.
      const background = node => {
        for (let n = node; n; n = n.parentElement) {
          const c = getComputedStyle(n).backgroundColor;
          if (c !== 'rgba(0, 0, 0, 0)') return c;
        }
        return 'rgb(255, 255, 255)';
      };
      const $ = s => document.querySelector(s);
      return {ground: background($(ground)), surface: background($(surface)), text: getComputedStyle($(text)).color};
    }, v);
  }
  return seen;
}

function assertLook(colours, dark) {
  for (const [tab, c] of Object.entries(colours)) {
    const shown = JSON.stringify({tab, ...c});
    if (dark) {
      assert.ok(luminance(c.ground) < 0.05 && luminance(c.surface) < 0.05, `dark grounds: ${shown}`);
      assert.ok(luminance(c.text) > 0.3, `light text: ${shown}`);
    } else {
      assert.ok(luminance(c.ground) > 0.8 && luminance(c.surface) > 0.8, `light grounds: ${shown}`);
      assert.ok(luminance(c.text) < 0.3, `dark text: ${shown}`);
    }
  }
}

describe('the colour theme, chosen in the settings view', () => {
  let service;
  let app;
  let page;
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'zym-theme-'));
  const report = path.join(scratch, 'windows.json');
  const windowsDark = () => {
    try {
      return JSON.parse(fs.readFileSync(report, 'utf8')).windows.filter(w => w.visible).map(w => w.dark);
    } catch (e) {
      return [];
    }
  };
  before(async () => {
    service = await startService();
    ({app, launchpad: page} = await startLoggedIn(service, {env: {ZYM_WINDOW_REPORT: report}}));
  });
  after(async () => {
    await app?.stop();
    await service?.stop();
    fs.rmSync(scratch, {recursive: true, force: true});
  });

  test('at first the theme follows the desktop, light here: pages and frames are light', async () => {
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'light');
    assertLook(await viewColours(page), false);
    assert.equal(await page.$eval('#theme', e => e.selectedOptions[0].textContent), 'As the desktop');
    assert.equal(setting(app.home, 'Theme'), undefined);
    await pollUntil('a light window reported', () => windowsDark().length > 0);
    assert.deepEqual([...new Set(windowsDark())], [false]);
  });

  test('Dark, chosen with the keyboard, turns every view, the frames and the dialogs dark and is stored', async () => {
    await clickText(page, '#tab-settings');
    await chooseOption(page, '#theme', '2');
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'dark');
    assert.equal(await page.$eval('#theme', e => e.selectedOptions[0].textContent), 'Dark');
    await pollUntil('Theme stored', () => setting(app.home, 'Theme') === 2);
    const dark = await viewColours(page);
    assertLook(dark, true);
    await pollUntil('the windows reported dark', () => windowsDark().length > 0 && windowsDark().every(d => d));
  });

  test('"As the desktop", chosen with the keyboard, brings every view and window back to light', async () => {
    await clickText(page, '#tab-settings');
    await chooseOption(page, '#theme', '0');
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'light');
    await pollUntil('Theme stored', () => setting(app.home, 'Theme') === 0);
    assertLook(await viewColours(page), false);
    await pollUntil('the windows reported light', () => windowsDark().length > 0 && windowsDark().every(d => !d));
  });
});
