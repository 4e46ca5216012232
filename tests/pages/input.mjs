// Real input for page tests: the mouse at the box of the text a person clicks, and the keyboard,
// both through puppeteer's page.mouse and page.keyboard (trusted events at real coordinates).

// A point on the text of the first element matching `selector` whose text is `text` (any, when
// text is undefined), once it is shown: within the box of its text nodes, not of the element
// (the middle, or 20 px in for a long name that may be cut off at the end).
export async function textPoint(page, selector, text, {timeout = 30000} = {}) {
  const handle = await page.waitForFunction((sel, want) => {
    const node = [...document.querySelectorAll(sel)].find(e => want === undefined || e.textContent === want);
    if (!node) return null;
    // A person scrolls what is below the fold into view first (the settings cards).
    node.scrollIntoView({block: 'nearest', inline: 'nearest'});
    const range = document.createRange();
    range.selectNodeContents(node);
    const r = range.getBoundingClientRect();
    if (!r.width || !r.height) return null;
    // the point must hit this very text, not something drawn over it
    const x = r.x + Math.min(r.width / 2, 20);
    const y = r.y + r.height / 2;
    const hit = document.elementFromPoint(x, y);
    return hit && (hit === node || node.contains(hit)) ? {x, y} : null;
  }, {timeout, polling: 100}, selector, text);
  return handle.jsonValue();
}

// Clicks the text (options as page.mouse.click: count 2 for a double click, button 'right').
// Modifiers are held while clicking: ['Control'], ['Shift'].
export async function clickText(page, selector, text, {count = 1, button = 'left', modifiers = []} = {}) {
  const {x, y} = await textPoint(page, selector, text);
  for (const m of modifiers) await page.keyboard.down(m);
  try {
    await page.mouse.click(x, y, {count, button});
  } finally {
    for (const m of modifiers.slice().reverse()) await page.keyboard.up(m);
  }
}

// The name of a row of the object list or of the bucket list.
export const objectName = '#object-list .vlist-row .label';
export const bucketName = '#bucket-list .vlist-row .label';

export const clickObject = (page, name, options) => clickText(page, objectName, name, options);
export const doubleClickObject = (page, name) => clickText(page, objectName, name, {count: 2});
export const clickBucket = (page, name) => clickText(page, bucketName, name);

// Clicks an element at the middle of its box (a button, a field), as page.click does, once it
// can be clicked.
export async function clickAt(page, selector) {
  const element = await page.waitForSelector(`${selector}:not([disabled])`, {visible: true});
  // A person scrolls a field below the fold into sight before clicking it.
  const inSight = await element.evaluate(e => {
    const r = e.getBoundingClientRect();
    return r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth;
  });
  if (!inSight) await element.scrollIntoView();
  const box = await element.boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
}

// Replaces a field's text as a person does: click into it, select all, type.
export async function typeInto(page, selector, text) {
  await clickAt(page, selector);
  await page.keyboard.down('Control');
  await page.keyboard.press('a');
  await page.keyboard.up('Control');
  if (text === '') await page.keyboard.press('Delete');
  else await page.keyboard.type(text);
}

// A key with modifiers held: press(page, 'F', ['Control']).
export async function press(page, key, modifiers = []) {
  for (const m of modifiers) await page.keyboard.down(m);
  try {
    await page.keyboard.press(key);
  } finally {
    for (const m of modifiers.slice().reverse()) await page.keyboard.up(m);
  }
}

// Presses Tab until the element matching `selector` has the focus (at most `limit` times).
export async function tabTo(page, selector, {limit = 60, back = false} = {}) {
  for (let i = 0; i < limit; ++i) {
    if (await page.evaluate(s => document.activeElement?.matches(s), selector)) return;
    await press(page, 'Tab', back ? ['Shift'] : []);
  }
  throw new Error(`Tab never reached ${selector}`);
}

// The page's one dialog: fills its fields in order from the keyboard (the dialog starts on its
// first field; Tab goes to the next; a text field's text is replaced; a list is chosen by
// typing the start of an entry), then clicks OK, or presses Enter with submit 'enter'.
export async function fillDialog(page, values, {submit = 'click'} = {}) {
  await page.waitForSelector('#dialog[open]');
  for (const [i, v] of values.entries()) {
    if (i > 0) await press(page, 'Tab');
    const field = `#dialog-field-${i}`;
    const kind = await page.$eval(field, e => (e === document.activeElement ? e.tagName : 'unfocused'));
    if (kind === 'unfocused') throw new Error(`the keyboard did not reach ${field}`);
    if (kind !== 'SELECT') {
      await press(page, 'a', ['Control']);
      await press(page, 'Delete');
    }
    if (v !== '') await page.keyboard.type(v);
    if (kind === 'SELECT') {
      const chosen = await page.$eval(field, e => e.selectedOptions[0]?.textContent ?? '');
      if (!chosen.startsWith(v)) throw new Error(`typing "${v}" chose "${chosen}" in ${field}`);
    }
  }
  if (submit === 'enter') await press(page, 'Enter');
  else await clickAt(page, '#dialog-ok');
}

// Waits until the dialog has closed; when it stays open, the error says what it shows.
export const dialogClosed = (page, timeout = 60000) =>
  page.waitForFunction(() => !document.querySelector('#dialog').open, {timeout}).catch(async error => {
    const shown = await page.$eval('#dialog', d => `${d.querySelector('h2').textContent}: ${
      d.querySelector('#dialog-message').textContent} [${[...d.querySelectorAll('input')].map(i => i.value)}]`);
    throw new Error(`${error.message}; the dialog still shows ${shown}`);
  });

// Waits until the object list shows this folder (its last crumb).
export const waitForFolder = (page, name) =>
  page.waitForFunction(n => document.querySelector('#crumbs [aria-current]')?.textContent === n, {}, name);

// The names the object list shows, in order, once its listing has finished.
export async function listedNames(page) {
  await page.waitForSelector('#object-status[data-complete=true]');
  return page.$$eval('#object-list .vlist-row .label', rows => rows.map(r => r.textContent));
}

// The names of the selected rows of the object list.
export const selectedNames = page => page.$$eval('#object-list .vlist-row[aria-selected=true] .label',
                                                 rows => rows.map(r => r.textContent));

// Chooses the entry with this value in a list box (<select>) from the keyboard: Tab to it, then
// the arrow keys, each of which changes the choice at once as on a desktop.
export async function chooseOption(page, selector, value) {
  await tabTo(page, selector);
  for (let i = 0; i < 30; ++i) {
    const {now, at, wanted} = await page.$eval(selector, (e, v) => ({
      now: e.value, at: e.selectedIndex, wanted: [...e.options].findIndex(o => o.value === v)}), value);
    if (now === value) return;
    if (wanted < 0) throw new Error(`${selector} has no entry ${value}`);
    await press(page, wanted > at ? 'ArrowDown' : 'ArrowUp');
  }
  throw new Error(`the arrow keys did not reach ${value} in ${selector}`);
}

// Logs in through the log-in window's form with the keyboard and mouse.
export async function logInByHand(login, keys, location) {
  await typeInto(login, '#keyid', keys.id);
  await typeInto(login, '#keysecret', keys.secret);
  await typeInto(login, '#location', location);
  await clickText(login, '#login-button');
}
