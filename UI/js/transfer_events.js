// Finished transfers passed on to the views that show their results: the transfer view holds
// the one registration per direction the program allows (changeUpload/changeDownload) and hands
// every report here; the object browser listens for uploads into the folder it shows.
const listeners = new Set();
const failureListeners = new Set();

// listener(direction, row) for each row of a report whose status is finished (4).
export function onTransferFinished(listener) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

// listener(direction, row) for each row of a report whose status is failed (5).
export function onTransferFailed(listener) {
  failureListeners.add(listener);
  return () => failureListeners.delete(listener);
}

export function announceFinished(direction, text) {
  if (!listeners.size && !failureListeners.size) return;
  let report;
  try {
    report = JSON.parse(text);
  } catch (e) {
    return;
  }
  for (const row of Array.isArray(report?.list) ? report.list : []) {
    if (row?.status === 5) for (const listener of failureListeners) listener(direction, row);
    if (row?.status !== 4) continue;
    for (const listener of listeners) listener(direction, row);
  }
}
