// Small helpers shared by the screens: building elements from text, showing errors next to
// what failed, formats, and the one modal dialog.
import {ZymError, kNoAnswer, kUnavailable} from './client.js';
import {t} from './i18n.js';

// Text is always set as text: keys, names and messages never become markup.
export function el(tag, props = {}, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(props)) {
    if (value === undefined || value === null || value === false) continue;
    if (name === 'text') node.textContent = String(value);
    else if (name === 'className') node.className = value;
    else if (name === 'dataset') Object.assign(node.dataset, value);
    else if (name.startsWith('on')) node.addEventListener(name.slice(2), value);
    else node.setAttribute(name, value === true ? '' : String(value));
  }
  for (const c of children) node.append(c instanceof Node ? c : document.createTextNode(String(c)));
  return node;
}

export function describeError(error) {
  if (error instanceof ZymError) {
    const fn = error.fn && error.fn !== 'fetch' ? `ZYMClient.${error.fn}` : '';
    if (error.code === kNoAnswer) return t('common.noAnswer', {fn});
    if (error.code === kUnavailable) return t('common.unavailable', {fn});
    const text = error.message || t('common.errorCode', {n: error.code});
    return error.code === 9 ? t('common.network', {text}) : text;
  }
  return String(error?.message || error);
}

// Shows the error next to what failed; an empty call clears it.
export function showError(target, error, retry) {
  target.replaceChildren();
  target.classList.toggle('shown', !!error);
  if (!error) return;
  target.append(el('span', {className: 'text', text: describeError(error)}));
  if (error instanceof ZymError) target.dataset.code = String(error.code);
  if (retry) target.append(' ', el('button', {type: 'button', className: 'small', text: t('common.retry'), onclick: retry}));
}

// A neutral answer that asks for something (nothing was chosen): not an error, not a success.
// action: an optional {label, run} button beside it.
export function showWarning(target, text, action) {
  target.replaceChildren();
  target.classList.toggle('shown', !!text);
  target.removeAttribute('data-code');
  if (!text) return;
  target.append(el('span', {className: 'text warning', text}));
  if (action) target.append(' ', el('button', {type: 'button', className: 'small', text: action.label, onclick: action.run}));
}

export function showNote(target, text) {
  target.replaceChildren();
  target.classList.toggle('shown', !!text);
  target.removeAttribute('data-code');
  if (text) target.append(el('span', {className: 'text note', text}));
}

// Binary units with their IEC names (1 KiB = 1024 bytes), as the program's selection dialog
// shows sizes too; one convention on every screen.
const kUnits = ['B', 'KiB', 'MiB', 'GiB', 'TiB'];
export function formatSize(bytes) {
  let n = Number(bytes) || 0;
  let u = 0;
  while (n >= 1024 && u < kUnits.length - 1) {
    n /= 1024;
    ++u;
  }
  return u === 0 ? `${n} B` : `${n.toFixed(n < 10 ? 1 : 0)} ${kUnits[u]}`;
}

export function formatSpeed(bytesPerSecond) {
  return `${formatSize(bytesPerSecond)}/s`;
}

export function formatDuration(seconds) {
  if (!isFinite(seconds) || seconds < 0) return '';
  seconds = Math.round(seconds);
  const h = Math.floor(seconds / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  const s = seconds % 60;
  return h ? `${h}:${String(m).padStart(2, '0')}:${String(s).padStart(2, '0')}` : `${m}:${String(s).padStart(2, '0')}`;
}

export function formatDate(text) {
  if (!text) return '';
  const d = new Date(text);
  return isNaN(d) ? text : d.toLocaleString(document.documentElement.lang || undefined);
}

// The name a person sees for a field: its label, else its aria-label or placeholder.
function fieldName(input) {
  const label = input.labels?.[0];
  const text = label ? [...label.childNodes].filter(n => n !== input).map(n => n.textContent).join('') : '';
  return (text || input.getAttribute('aria-label') || input.placeholder || input.name || '').trim();
}

// Checks the fields with their own rules (required, min, max, type) and says what is wrong in
// the page's language next to them, instead of the browser's bubble (which speaks the browser's
// language). Marks the wrong field and gives it the focus; true when all are valid.
export function checkFields(inputs, messageEl) {
  let first = null;
  for (const input of inputs) {
    const valid = input.checkValidity();
    if (input.type !== 'checkbox') input.setAttribute('aria-invalid', valid ? 'false' : 'true');
    if (!valid && !first) first = input;
  }
  if (!first) return true;
  const v = first.validity;
  const name = fieldName(first);
  let text;
  if (v.valueMissing) text = t('common.fieldNeeded', {name});
  else if (v.rangeUnderflow || v.rangeOverflow || v.stepMismatch || v.badInput) {
    text = t('common.fieldRange', {name, min: first.min, max: first.max});
  } else text = t('common.fieldInvalid', {name});
  showError(messageEl, new ZymError(0, text));
  first.focus();
  return false;
}

// After a dialog: the focus goes back to what had it, or, when that is gone or disabled (the
// Delete button of a selection that was deleted), to the list of the view, so the keyboard
// user keeps a visible place to go on from.
function returnFocus(opener) {
  const usable = e => e && e !== document.body && e.isConnected && !e.disabled && e.getClientRects().length > 0;
  if (usable(opener)) {
    opener.focus();
    return;
  }
  // the list nearest to the opener (the object list for the object toolbar), else the view's first
  let near = opener?.isConnected ? opener.parentElement : null;
  while (near && !near.querySelector('.vlist')) near = near.parentElement;
  (near?.querySelector('.vlist') || document.querySelector('[role=tabpanel]:not([hidden]) .vlist'))?.focus();
}

// One modal dialog for every question. fields: [{name, label, type, value, options, required}].
// run(values) does the work; while it runs the dialog stays open and shows its error if it throws.
// head and tail: nodes of the caller's own shown before and after the fields. stopRun: run only
// reads, so Cancel closes the dialog while it runs, calls stopRun and drops run's late answer;
// without it Cancel waits for run.
export function openDialog({title, text, fields = [], okText, cancelText, run, danger = false, head, tail, wide = false,
                            stopRun}) {
  const dialog = document.getElementById('dialog');
  const body = document.getElementById('dialog-body');
  const message = document.getElementById('dialog-message');
  const ok = document.getElementById('dialog-ok');
  const cancel = document.getElementById('dialog-cancel');
  document.getElementById('dialog-title').textContent = title;
  dialog.classList.toggle('wide', wide);
  body.replaceChildren();
  showError(message, null);
  if (text) body.append(el('p', {text}));
  if (head) body.append(head);
  const inputs = {};
  fields.forEach((f, i) => {
    const id = `dialog-field-${i}`;
    let input;
    if (f.type === 'select') {
      input = el('select', {id, name: f.name});
      for (const o of f.options) input.append(el('option', {value: o.value, text: o.label}));
      input.value = f.value ?? '';
    } else if (f.type === 'textarea') {
      input = el('textarea', {id, name: f.name, rows: f.rows || 3, readonly: f.readonly});
      input.value = f.value ?? '';
    } else {
      input = el('input', {id, name: f.name, type: f.type || 'text', required: f.required, readonly: f.readonly,
                           autocomplete: 'off', spellcheck: 'false', min: f.min, max: f.max});
      input.value = f.value ?? '';
      if (f.suggestions?.length) {
        const list = el('datalist', {id: `${id}-list`});
        for (const v of f.suggestions) list.append(el('option', {value: v}));
        input.setAttribute('list', list.id);
        body.append(list);
      }
    }
    inputs[f.name] = input;
    if (f.type === 'checkbox') {
      input.checked = !!f.value;
      body.append(el('label', {className: 'check', for: id}, input, ' ', f.label));
    } else {
      body.append(el('label', {for: id, text: f.label}), input);
    }
  });
  if (tail) body.append(tail);
  ok.textContent = okText || t('common.ok');
  cancel.textContent = cancelText || t('common.cancel');
  ok.classList.toggle('danger', danger);
  ok.hidden = !run;
  return new Promise(resolve => {
    let busy = false;
    let closed = false; // the dialog element may already serve the next question
    const values = () => Object.fromEntries(Object.entries(inputs).map(
        ([k, input]) => [k, input.type === 'checkbox' ? input.checked : input.value]));
    const finish = result => {
      closed = true;
      ok.disabled = false;
      dialog.close();
      returnFocus(opener);
      form.removeEventListener('submit', onSubmit);
      cancel.removeEventListener('click', onCancel);
      dialog.removeEventListener('cancel', onCancel);
      resolve(result);
    };
    const form = document.getElementById('dialog-form');
    const onSubmit = async e => {
      e.preventDefault();
      if (busy || !run) return;
      if (!checkFields(Object.values(inputs), message)) return;
      busy = true;
      ok.disabled = true;
      showError(message, null);
      try {
        const result = await run(values());
        if (!closed) finish(result ?? true);
      } catch (error) {
        if (!closed) showError(message, error);
      } finally {
        busy = false;
        if (!closed) ok.disabled = false;
      }
    };
    const onCancel = e => {
      e.preventDefault();
      if (busy && stopRun) stopRun();
      if (!busy || stopRun) finish(null);
    };
    form.addEventListener('submit', onSubmit);
    cancel.addEventListener('click', onCancel);
    dialog.addEventListener('cancel', onCancel);
    const opener = document.activeElement;
    dialog.showModal();
    const first = Object.values(inputs)[0];
    // A question about something that cannot be undone starts on the harmless answer, so a
    // stray Enter does not delete.
    (first || (run && !danger ? ok : cancel)).focus();
    if (first && first.select && first.type !== 'checkbox') first.select();
  });
}
