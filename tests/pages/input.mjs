// Real input for page tests: the mouse goes to the text a person reads (the box of its text
// node), keys go through the keyboard. Nothing here sets values or calls handlers directly.

// The centre of the text of the first element matching `selector` (optionally the one whose
// text is `text`), in page coordinates; an element without text (a field, an icon button) gives
// the centre of its own box. Throws when nothing matches or the box is empty (not shown).
export async function textPoint(page, selector, text) {
  const point = await page.evaluate((selector, text) => {
    const all = [...document.querySelectorAll(selector)];
    const element = text === undefined ? all[0] : all.find(e => e.textContent.trim() === text);
    if (!element) return null;
    const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT,
                                             n => (n.textContent.trim() ? NodeFilter.FILTER_ACCEPT : NodeFilter.FILTER_SKIP));
    const node = walker.nextNode();
    element.scrollIntoView({block: 'nearest', inline: 'nearest'});
    let box;
    if (node) {
      const range = document.createRange();
      range.selectNodeContents(node);
      box = range.getBoundingClientRect();
    } else {
      box = element.getBoundingClientRect();
    }
    if (!box.width || !box.height) return {empty: true};
    return {x: box.left + box.width / 2, y: box.top + box.height / 2};
  }, selector, text);
  if (!point) throw new Error(`nothing matches ${selector}${text === undefined ? '' : ` with the text "${text}"`}`);
  if (point.empty) throw new Error(`${selector} is not shown`);
  return point;
}

// Clicks on the text (count 2: a double click; button 'right': a context click).
export async function clickText(page, selector, {text, count = 1, button = 'left'} = {}) {
  const {x, y} = await textPoint(page, selector, text);
  await page.mouse.click(x, y, {count, button});
}

// Clicks into a field, selects what it holds and types the text over it.
export async function typeInto(page, selector, text) {
  await clickText(page, selector);
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyA');
  await page.keyboard.up('Control');
  if (text === '') await page.keyboard.press('Backspace');
  else await page.keyboard.type(text);
}

// Presses Tab (or Shift+Tab) until the element matching `selector` has the focus.
export async function tabTo(page, selector, {back = false, limit = 40} = {}) {
  for (let i = 0; i < limit; ++i) {
    if (await page.evaluate(s => document.activeElement?.matches(s), selector)) return;
    if (back) await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    if (back) await page.keyboard.up('Shift');
  }
  throw new Error(`${selector} was not reached with the keyboard`);
}

// Logs in through the log-in window's form with the keyboard and mouse.
export async function logInByHand(login, keys, location) {
  await typeInto(login, '#keyid', keys.id);
  await typeInto(login, '#keysecret', keys.secret);
  await typeInto(login, '#location', location);
  await clickText(login, '#login-button');
}
