// The history of finished transfers (getHistory): kept across log-ins until cleared, newest
// first, with the time each one ended; a finished download's file opens from here too.
import {direct, directJson} from './client.js';
import {t} from './i18n.js';
import {el, formatSize, openDialog, showError, showNote} from './ui.js';

const kShown = 500;
const $ = id => document.getElementById(id);

export function openDownloadButtons(fullpath) {
  const name = fullpath.slice(fullpath.lastIndexOf('/') + 1);
  const button = (text, label, folder) => el('button', {
    type: 'button', className: 'small', text, 'aria-label': label,
    onclick: e => {
      e.stopPropagation();
      direct('openDownload', JSON.stringify({path: fullpath, folder: folder ? 1 : 0}));
    },
  });
  return el('span', {className: 'row-actions'},
            button(t('transfers.open'), t('transfers.openNamed', {name}), false),
            button(t('transfers.showInFolder'), t('transfers.showNamed', {name}), true));
}

function row(entry) {
  const download = entry.kind === 'download';
  const name = download ? entry.fullpath : `${entry.bucket}/${entry.object}`;
  return el('tr', {},
            el('td', {className: 'name'}, el('span', {className: 'label', text: name}),
               download ? openDownloadButtons(entry.fullpath) : ''),
            el('td', {text: t(download ? 'transfers.kindDownload' : 'transfers.kindUpload')}),
            el('td', {text: formatSize(Number(entry.filesize) || 0)}),
            el('td', {text: new Date(Number(entry.endtime) * 1000).toLocaleString(document.documentElement.lang || undefined)}));
}

export function loadHistory() {
  const body = $('history-table').tBodies[0];
  try {
    const answer = directJson('getHistory', JSON.stringify({start: 0, count: kShown}));
    const list = Array.isArray(answer.list) ? answer.list : [];
    body.replaceChildren(...list.map(row));
    const total = Number(answer.total) || 0;
    $('history-note').textContent = !total ? t('transfers.historyEmpty')
      : total > list.length ? t('transfers.historyShown', {n: list.length, total})
        : t('transfers.historyCount', {n: total});
    showError($('history-message'), null);
  } catch (error) {
    body.replaceChildren();
    $('history-note').textContent = '';
    showError($('history-message'), error, loadHistory);
  }
}

async function clearHistory() {
  const sure = await openDialog({title: t('transfers.confirm'), text: t('transfers.clearHistoryText'), danger: true,
                                 okText: t('transfers.clearHistory'), run: async () => true});
  if (!sure) return;
  try {
    direct('clearHistory');
    loadHistory();
    showNote($('history-message'), t('transfers.historyCleared'));
  } catch (error) {
    showError($('history-message'), error);
  }
}

export function initHistory() {
  $('h-refresh').addEventListener('click', loadHistory);
  $('h-clear').addEventListener('click', clearHistory);
}
