// One pop-up menu at a time: items are buttons in a role="menu" list, moved through with the
// arrow keys, Home and End, chosen with Enter or Space (or a click), closed with Escape, Tab,
// a click outside or when the window loses focus. Focus returns to where it came from.
import {el} from './ui.js';

let open = null; // {node, returnFocus, cleanup}

export function closeMenu({restoreFocus = true} = {}) {
  if (!open) return;
  const {node, returnFocus, cleanup} = open;
  open = null;
  cleanup();
  node.remove();
  if (restoreFocus && returnFocus?.isConnected) returnFocus.focus({preventScroll: true});
}

export function menuOpen() {
  return !!open;
}

// items: [{label, shortcut, action, disabled, id}] and 'separator'. x, y: page coordinates of
// the corner it opens from (moved inside the window when it would stick out).
export function showMenu({x, y, items, label, returnFocus = document.activeElement}) {
  closeMenu({restoreFocus: false});
  const node = el('div', {className: 'menu', role: 'menu', 'aria-label': label, tabindex: '-1'});
  const buttons = [];
  for (const item of items) {
    if (item === 'separator') {
      node.append(el('div', {className: 'menu-sep', role: 'separator'}));
      continue;
    }
    const button = el('button', {type: 'button', role: 'menuitem', tabindex: '-1', id: item.id,
                                 'aria-disabled': item.disabled ? 'true' : undefined},
                      el('span', {className: 'menu-label', text: item.label}),
                      item.shortcut ? el('kbd', {text: item.shortcut}) : '');
    button.addEventListener('click', e => {
      e.preventDefault();
      if (item.disabled) return;
      closeMenu();
      item.action();
    });
    button.addEventListener('mousemove', () => {
      if (document.activeElement !== button) button.focus({preventScroll: true});
    });
    buttons.push(button);
    node.append(button);
  }
  // Inside the page's main landmark, where assistive technology looks for content.
  (document.querySelector('main') || document.body).append(node);
  // Inside the window: open to the left or upwards when there is no room.
  const width = node.offsetWidth;
  const height = node.offsetHeight;
  const left = Math.max(0, Math.min(x, window.innerWidth - width - 2));
  const top = Math.max(0, y + height > window.innerHeight ? Math.max(0, window.innerHeight - height - 2) : y);
  node.style.left = `${left}px`;
  node.style.top = `${top}px`;

  const enabled = () => buttons.filter(b => b.getAttribute('aria-disabled') !== 'true');
  const move = step => {
    const list = enabled();
    if (!list.length) return;
    const at = list.indexOf(document.activeElement);
    const next = at < 0 ? (step > 0 ? 0 : list.length - 1) : (at + step + list.length) % list.length;
    list[next].focus({preventScroll: true});
  };
  node.addEventListener('keydown', e => {
    e.stopPropagation(); // the list under the menu must not act on these keys
    if (e.key === 'ArrowDown') move(1);
    else if (e.key === 'ArrowUp') move(-1);
    else if (e.key === 'Home') enabled()[0]?.focus();
    else if (e.key === 'End') enabled().at(-1)?.focus();
    else if (e.key === 'Escape' || e.key === 'ContextMenu' || (e.shiftKey && e.key === 'F10')) closeMenu();
    else if (e.key === 'Tab') closeMenu();
    else if (e.key === 'Enter' || e.key === ' ') {
      if (document.activeElement?.parentNode === node) document.activeElement.click();
    } else {
      // A letter jumps to the next item that starts with it.
      const letter = e.key.length === 1 ? e.key.toLocaleLowerCase() : '';
      if (!letter) return;
      const list = enabled();
      const start = list.indexOf(document.activeElement);
      for (let i = 1; i <= list.length; ++i) {
        const b = list[(start + i) % list.length];
        if (b.textContent.trim().toLocaleLowerCase().startsWith(letter)) {
          b.focus();
          break;
        }
      }
    }
    e.preventDefault();
  });
  const outside = e => {
    if (!node.contains(e.target)) closeMenu({restoreFocus: false});
  };
  const away = () => closeMenu({restoreFocus: false});
  // The opening click or key is over by now; listen from the next turn on.
  const timer = setTimeout(() => {
    document.addEventListener('mousedown', outside, true);
    window.addEventListener('blur', away);
    window.addEventListener('resize', away);
  }, 0);
  open = {node, returnFocus, cleanup: () => {
    clearTimeout(timer);
    document.removeEventListener('mousedown', outside, true);
    window.removeEventListener('blur', away);
    window.removeEventListener('resize', away);
  }};
  (enabled()[0] || node).focus({preventScroll: true});
  return node;
}
