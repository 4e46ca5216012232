// Preview of an object in a side panel: pictures, text (the first 1 MiB, decoded with the
// encoding it carries or the one the user picks), sound, video and PDF, shown by the browser
// engine from a short-lived signed address. The address asks the service for
// "Cache-Control: no-store", so the engine keeps nothing in its disk cache; text and PDF are
// read into memory only.
import {t, currentLanguage} from './i18n.js';
import {headObject, signedUrl} from './service.js';
import {el, formatSize, showError} from './ui.js';

export const kTextLimit = 1024 * 1024;
const kLinkLifetimeS = 300;
const kBlobLimit = 64 * 1024 * 1024; // a PDF bigger than this is not read into memory

const kByExtension = {
  image: ['png', 'jpg', 'jpeg', 'gif', 'webp', 'bmp', 'svg', 'ico', 'avif'],
  audio: ['mp3', 'ogg', 'oga', 'wav', 'flac', 'm4a', 'aac', 'opus', 'weba'],
  video: ['mp4', 'webm', 'ogv', 'mov', 'm4v', 'mkv'],
  pdf: ['pdf'],
  text: ['txt', 'md', 'log', 'csv', 'tsv', 'json', 'xml', 'html', 'htm', 'css', 'js', 'mjs', 'ts', 'yaml', 'yml',
         'ini', 'conf', 'cfg', 'toml', 'sh', 'py', 'c', 'h', 'cpp', 'hpp', 'cc', 'java', 'go', 'rs', 'sql', 'srt',
         'vtt', 'properties', 'gitignore', 'svgz'],
};

// What kind of preview an object gets, from its content type, else from its name.
export function previewKind(contentType, key) {
  const type = (contentType || '').split(';')[0].trim().toLowerCase();
  if (type === 'image/svg+xml' || /^image\//.test(type)) return 'image';
  if (/^audio\//.test(type)) return 'audio';
  if (/^video\//.test(type)) return 'video';
  if (type === 'application/pdf') return 'pdf';
  if (/^text\//.test(type) || /[/+](json|xml|javascript|x-sh|x-yaml|yaml|toml)$/.test(type)) return 'text';
  const name = key.split('/').pop();
  const ext = name.includes('.') ? name.split('.').pop().toLowerCase() : '';
  for (const [kind, list] of Object.entries(kByExtension)) if (list.includes(ext)) return kind;
  return '';
}

// Encodings offered for text; the first guess follows the byte order mark, the declared
// charset, UTF-8 when the bytes are valid UTF-8, else the interface language's usual one.
export const kEncodings = ['utf-8', 'utf-16le', 'utf-16be', 'gb18030', 'big5', 'euc-kr', 'shift_jis', 'windows-1252'];
const kLanguageEncoding = {chs: 'gb18030', tw: 'big5', korean: 'euc-kr', en: 'windows-1252'};

export function guessEncoding(bytes, contentType, language = 'en') {
  if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) return 'utf-8';
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return 'utf-16le';
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return 'utf-16be';
  const declared = /charset=["']?([\w.:-]+)/i.exec(contentType || '')?.[1]?.toLowerCase();
  if (declared) {
    try {
      return new TextDecoder(declared).encoding;
    } catch (e) {
      // an unknown name: guess from the bytes
    }
  }
  try {
    new TextDecoder('utf-8', {fatal: true}).decode(bytes, {stream: true}); // a cut character at the end is fine
    return 'utf-8';
  } catch (e) {
    return kLanguageEncoding[language] || 'windows-1252';
  }
}

function decode(bytes, encoding) {
  return new TextDecoder(encoding).decode(bytes, {stream: true});
}

let panel;
// The preview shown: {entry, cleanup, stop}. Closing it or opening another aborts its reads, so
// a slow one never lands in the panel of the next.
let current = null;

function $(id) {
  return document.getElementById(id);
}

function clear() {
  current?.stop.abort();
  current?.cleanup?.();
  current = null;
  $('preview-body').replaceChildren();
  $('preview-info').textContent = '';
  showError($('preview-message'), null);
}

export function closePreview() {
  if (panel.hidden) return;
  clear();
  panel.hidden = true;
  panel.dataset.kind = '';
  $('view-browser').classList.remove('previewing');
  document.getElementById('object-list')?.focus();
}

export function previewOpen() {
  return !panel.hidden;
}

async function showText(url, headers, body, info, signal) {
  const response = await fetch(url, {cache: 'no-store', headers: {Range: `bytes=0-${kTextLimit - 1}`}, signal});
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  const bytes = new Uint8Array(await response.arrayBuffer()).subarray(0, kTextLimit);
  signal.throwIfAborted();
  const total = Number(headers['content-length']) || bytes.length;
  const encoding = guessEncoding(bytes, headers['content-type'], currentLanguage().file);
  const pre = el('pre', {className: 'preview-text', tabindex: '0', role: 'region', 'aria-label': t('preview.textLabel')});
  const select = el('select', {id: 'preview-encoding', 'aria-label': t('preview.encoding')});
  for (const name of kEncodings) select.append(el('option', {value: name, text: name.toUpperCase()}));
  select.value = kEncodings.includes(encoding) ? encoding : 'utf-8';
  const show = () => {
    pre.textContent = decode(bytes, select.value);
    pre.dataset.encoding = select.value;
  };
  select.addEventListener('change', show);
  show();
  body.append(el('label', {className: 'inline-label', for: 'preview-encoding', text: t('preview.encoding')}), select, pre);
  info.push(total > bytes.length ? t('preview.truncated', {shown: formatSize(bytes.length), total: formatSize(total)})
                                 : formatSize(total));
}

async function showPdf(url, headers, body, signal) {
  if (Number(headers['content-length']) > kBlobLimit) {
    body.append(el('p', {text: t('preview.tooBig')}));
    return null;
  }
  const response = await fetch(url, {cache: 'no-store', signal});
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  const blob = new Blob([await response.arrayBuffer()], {type: 'application/pdf'});
  signal.throwIfAborted();
  const address = URL.createObjectURL(blob);
  body.append(el('iframe', {className: 'preview-pdf', src: address, title: t('preview.pdfLabel')}));
  return () => URL.revokeObjectURL(address);
}

// view: {state, bucketHost}; entry: an object of the open bucket.
export async function showPreview(view, entry, {download} = {}) {
  if (!entry || entry.folder) return;
  const bucket = view.state.bucket;
  clear();
  const mine = {entry, stop: new AbortController()};
  current = mine;
  panel.hidden = false;
  $('view-browser').classList.add('previewing'); // the list gives up its date column to the panel
  $('preview-title').textContent = entry.key.split('/').pop();
  $('preview-title').title = entry.key;
  const body = $('preview-body');
  body.append(el('p', {className: 'muted', text: t('common.loading')}));
  panel.dataset.kind = 'loading';
  try {
    const host = view.bucketHost(bucket);
    const headers = await headObject(host, bucket.name, entry.key);
    if (current !== mine) return;
    const url = signedUrl({host, bucket: bucket.name, key: entry.key, lifetimeS: kLinkLifetimeS, subresources: {
      'response-cache-control': 'no-store', 'response-content-disposition': 'inline'}});
    const kind = previewKind(headers['content-type'], entry.key);
    body.replaceChildren();
    const info = [headers['content-type'] || ''];
    if (kind === 'image') {
      const img = el('img', {className: 'preview-image', src: url, alt: entry.key.split('/').pop()});
      img.addEventListener('load', () => { $('preview-info').textContent = [...info, `${img.naturalWidth} × ${img.naturalHeight}`, formatSize(headers['content-length'])].filter(Boolean).join(' · '); });
      body.append(img);
    } else if (kind === 'audio' || kind === 'video') {
      body.append(el(kind, {className: `preview-${kind}`, src: url, controls: true, preload: 'metadata'}));
      info.push(formatSize(headers['content-length']));
    } else if (kind === 'pdf') {
      mine.cleanup = await showPdf(url, headers, body, mine.stop.signal);
      info.push(formatSize(headers['content-length']));
    } else if (kind === 'text') {
      await showText(url, headers, body, info, mine.stop.signal);
    } else {
      body.append(el('p', {text: t('preview.none')}));
      if (download) body.append(el('button', {type: 'button', text: t('browser.download'), onclick: download}));
      info.push(formatSize(headers['content-length']));
    }
    if (current !== mine) return;
    panel.dataset.kind = kind || 'none';
    if (!$('preview-info').textContent) $('preview-info').textContent = info.filter(Boolean).join(' · ');
  } catch (error) {
    if (current !== mine) return;
    body.replaceChildren();
    panel.dataset.kind = 'error';
    showError($('preview-message'), error);
  }
}

export function initPreview() {
  panel = $('preview');
  $('preview-close').addEventListener('click', closePreview);
  panel.addEventListener('keydown', e => {
    if (e.key === 'Escape') {
      e.preventDefault();
      closePreview();
    }
  });
}
