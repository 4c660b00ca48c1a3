// Placeholder page: shows that calls reach the core and events reach the page.
'use strict';

const bridge = window.__ORVELLE__;
const byId = (id) => document.getElementById(id);

function show(id, text, kind) {
  const element = byId(id);
  element.textContent = text;
  element.className = kind || '';
}

async function refreshStatus() {
  try {
    const status = await bridge.core.invoke('get_queue_status');
    show('queue-state',
         `${status.queued} queued, ${status.active} active, ` +
         `${status.completed} completed, ${status.failed} failed`);
  } catch (error) {
    show('queue-state', error, 'error');
  }
}

async function browseFolder() {
  try {
    const folder = await bridge.core.invoke('select_folder');
    show('folder-state', folder === null ? 'no folder chosen' : folder);
  } catch (error) {
    show('folder-state', error, 'error');
  }
}

function logEvent(event) {
  const entry = document.createElement('li');
  entry.textContent = `${event.event}: ${JSON.stringify(event.payload)}`;
  const log = byId('event-log');
  log.prepend(entry);
  while (log.children.length > 50) log.lastElementChild.remove();
}

document.addEventListener('DOMContentLoaded', () => {
  if (!bridge) {
    show('bridge-state', 'not available', 'error');
    return;
  }
  show('bridge-state', 'connected', 'ok');
  for (const name of ['download-progress', 'download-complete', 'download-error']) {
    bridge.event.listen(name, logEvent);
  }
  byId('refresh-status').addEventListener('click', refreshStatus);
  byId('browse-folder').addEventListener('click', browseFolder);
  refreshStatus();
});
