// The interface language at a first start comes from the locale, and the login window switches
// it with its own choice (real keys), live and stored.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {describe, test} from 'node:test';

import {shippedUiFolder, startProgram} from './harness.mjs';
import {tabTo} from './input.mjs';
import {scratchFolder} from './test_data.mjs';

const storedLanguage = home => {
  const text = fs.readFileSync(path.join(home, '.config', 'ZymClient', 'settings.reg'), 'utf8');
  const m = /^"Language"=dword:([0-9a-f]{8})/m.exec(text);
  return m ? parseInt(m[1], 16) : undefined;
};

// A first start: no Language stored yet, the locale variables as given (the others empty).
async function firstStart(locale, env = {}) {
  return startProgram({UIPath: shippedUiFolder, Language: undefined},
                      {LC_ALL: '', LC_MESSAGES: '', LANG: '', ...locale, ...env});
}

describe('the language of a first start', () => {
  const cases = [
    {locale: {LANG: 'C'}, language: 2, title: 'Log in to ZYM', tag: 'en'},
    {locale: {LANG: 'en_US.UTF-8', LC_MESSAGES: 'zh_HK.UTF-8'}, language: 3, title: '登入 ZYM', tag: 'zh-TW'},
    {locale: {LANG: 'de_DE.UTF-8', LC_ALL: 'ko_KR.UTF-8'}, language: 4, title: 'ZYM 로그인', tag: 'ko'},
  ];
  for (const c of cases) {
    test(`${JSON.stringify(c.locale)} starts in language ${c.language} and stores it`, async () => {
      const app = await firstStart(c.locale);
      try {
        const login = await app.page('login.html');
        await login.waitForSelector('body[data-ready=true]');
        assert.equal(storedLanguage(app.home), c.language);
        assert.equal(await login.$eval('.caption .brand', e => e.textContent), c.title);
        assert.equal(await login.evaluate(() => document.documentElement.lang), c.tag);
      } finally {
        await app.stop();
      }
    });
  }
});

// The width of a typographic quote in the page's font, in ems: a CJK font draws it full-width (1 em).
const quoteWidth = page => page.evaluate(() => {
  const probe = document.createElement('span');
  probe.textContent = '\u201c';
  probe.style.position = 'absolute'; // its own width, not the width of the body's column
  document.body.append(probe);
  const width = probe.getBoundingClientRect().width / parseFloat(getComputedStyle(probe).fontSize);
  probe.remove();
  return width;
});

describe('the login window\'s language choice', () => {
  test('switches the window at once and is kept for the next start', async () => {
    const socket = path.join(scratchFolder('ctl'), 'control');
    const app = await firstStart({LANG: 'C'}, {ZYM_TEST_CONTROL: socket});
    let again;
    let stopped = false;
    try {
      const login = await app.page('login.html');
      await login.waitForSelector('body[data-ready=true]');
      assert.equal(await login.$eval('#login-language', s => s.selectedOptions[0].textContent), 'English');
      // English text takes a Latin font: its quotes are not the full-width ones of a CJK font.
      assert.ok(await quoteWidth(login) < 0.6, `quote width ${await quoteWidth(login)} em`);
      // From the key field back to the choice with the keyboard, then one step down the list.
      await tabTo(login, '#login-language', {back: true});
      await login.keyboard.press('ArrowDown');
      await login.waitForFunction(() => document.documentElement.lang === 'zh-TW');
      assert.equal(await login.$eval('.caption .brand', e => e.textContent), '登入 ZYM');
      assert.equal(await login.$eval('label[for=location]', e => e.textContent), '區域');
      assert.equal(storedLanguage(app.home), 3);
      assert.ok(await quoteWidth(login) > 0.8, `quote width ${await quoteWidth(login)} em`);
      await app.stop({keepHome: true});
      stopped = true;
      again = await startProgram({UIPath: shippedUiFolder, Language: 3}, {LANG: 'C', LC_ALL: '', LC_MESSAGES: ''},
                                 {keepHome: app.home});
      const next = await again.page('login.html');
      await next.waitForSelector('body[data-ready=true]');
      assert.equal(await next.$eval('.caption .brand', e => e.textContent), '登入 ZYM');
    } finally {
      await again?.stop();
      if (!stopped) await app.stop();
      else fs.rmSync(app.home, {recursive: true, force: true});
      fs.rmSync(path.dirname(socket), {recursive: true, force: true});
    }
  });
});
