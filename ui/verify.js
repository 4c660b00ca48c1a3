// The backup check: "Verify Backup" compares the download folder with the
// studio's catalog and shows what it found; "Repair" (enabled once a
// verification found something to repair) downloads it anew. Every receipt
// the core writes gets a link in the log. Loaded after app.js, whose helpers
// it uses; it attaches itself once app.js has found the page's elements.
'use strict';

// The answer's lists, in the order they are shown, with their headings.
const VERIFY_LISTS = [
  ['missing', 'Missing'],
  ['different_size', 'Different size'],
  ['partial', 'Partial'],
  ['changed', 'Changed on the service'],
  ['not_checked', 'Not checked'],
  ['no_longer_on_service', 'No longer on the service'],
];
const REPAIRABLE = ['missing', 'different_size', 'partial', 'changed'];
// A long list shows its first files; the receipt has them all.
const VERIFY_LIST_SHOWN = 50;

const verify__count = (answer, key) => Number(answer?.counts?.[key]) || 0;

const verify__to_repair = (answer) => REPAIRABLE.reduce((sum, key) => sum + verify__count(answer, key), 0);

const verify_summary = (answer) => {
  const parts = [`${verify__count(answer, 'in_backup')} in the backup`];
  for (const [key, heading] of VERIFY_LISTS) {
    const count = verify__count(answer, key);
    if (count > 0) parts.push(`${count} ${heading.toLowerCase()}`);
  }
  return parts.join(', ');
};

const verify_list_element = (heading, files, count) => {
  const block = document.createElement('div');
  block.className = 'verify-list';
  const title = document.createElement('h3');
  title.textContent = `${heading} (${count})`;
  const list = document.createElement('ul');
  for (const file of files.slice(0, VERIFY_LIST_SHOWN)) {
    const item = document.createElement('li');
    const size = file.size ?? file.localSize;
    item.textContent = size != null ? `${file.path} — ${format_size(size)}` : String(file.path);
    if (file.reason) item.textContent += ` (${file.reason})`;
    list.append(item);
  }
  block.append(title, list);
  if (count > VERIFY_LIST_SHOWN) {
    const more = document.createElement('p');
    more.className = 'muted';
    more.textContent = `… and ${count - VERIFY_LIST_SHOWN} more (see the receipt)`;
    block.append(more);
  }
  return block;
};

// Repair stays reachable by keyboard while it has nothing to do: it is
// marked disabled for assistive technology and ignores presses.
const set_repair_enabled = (enabled) => {
  const button = orv.e.button__repair_backup;
  button.setAttribute('aria-disabled', enabled ? 'false' : 'true');
  button.style.opacity = enabled ? '' : '0.5';
};

const repair_enabled = () => orv.e.button__repair_backup.getAttribute('aria-disabled') === 'false';

const show_verification = (answer) => {
  const {span__verify__counts, div__verify__lists} = orv.e;
  span__verify__counts.textContent = verify_summary(answer);
  const blocks = [];
  for (const [key, heading] of VERIFY_LISTS) {
    const files = Array.isArray(answer[key]) ? answer[key] : [];
    const count = verify__count(answer, key);
    if (count > 0) blocks.push(verify_list_element(heading, files, count));
  }
  div__verify__lists.replaceChildren(...blocks);
  set_shown(orv.e.details__verify__details, blocks.length > 0);
  set_repair_enabled(verify__to_repair(answer) > 0);
};

const set_verify_busy = (busy) => {
  orv.e.button__verify_backup.disabled = busy;
  if (busy) set_repair_enabled(false);
};

const verify_backup = async () => {
  set_verify_busy(true);
  orv.e.span__verify__progress.textContent = 'Verifying...';
  orv.f.log('Verifying the backup...');
  try {
    const answer = await invoke('verify_backup', {});
    orv.e.span__verify__progress.textContent = '';
    show_verification(answer);
    orv.f.log(`Verification: ${verify_summary(answer)}`,
              verify__to_repair(answer) > 0 ? 'error' : 'success');
    set_verify_busy(false);
    set_repair_enabled(verify__to_repair(answer) > 0);
  } catch (error) {
    orv.e.span__verify__progress.textContent = '';
    orv.f.log(`Verification failed: ${error}`, 'error');
    set_verify_busy(false);
  }
};

const repair_backup = async () => {
  if (!repair_enabled()) return;
  set_verify_busy(true);
  orv.f.log('Repairing the backup...');
  try {
    const answer = await invoke('repair_backup', {});
    const kept = Array.isArray(answer.kept) ? answer.kept.length : 0;
    orv.f.log(`Repair: ${Number(answer.count) || 0} files queued, ${kept} kept under ` +
              '"Previous versions"', 'success');
    for (const file of Array.isArray(answer.notKept) ? answer.notKept : []) {
      orv.f.log(`Not kept aside: ${file.path} (${file.reason})`, 'error');
    }
    orv.e.div__verify__lists.replaceChildren();
    set_shown(orv.e.details__verify__details, false);
    orv.e.span__verify__counts.textContent = '';
    orv.f.start_polling();
  } catch (error) {
    orv.f.log(`Repair failed: ${error}`, 'error');
  }
  set_verify_busy(false);
  set_repair_enabled(false);
};

const on_verify_progress = ({payload}) => {
  if (payload.done) return;
  orv.e.span__verify__progress.textContent =
      `Verifying... ${Number(payload.checked) || 0} of ${Number(payload.listed) || 0} files`;
};

// The newest receipt gets a link in the log entry that announces it.
const on_backup_receipt = ({payload}) => {
  const path = String(payload.path ?? '');
  const what = payload.kind === 'verification' ? 'verification' : 'run';
  orv.f.log(`Backup receipt of the ${what} written`, 'success');
  const link = document.createElement('a');
  link.href = '#';
  link.className = 'receipt-link';
  link.textContent = 'Open receipt';
  link.title = path;
  link.addEventListener('click', async (event) => {
    event.preventDefault();
    try {
      await invoke('open_backup_receipt', {path});
    } catch (error) {
      orv.f.log(`Could not open the receipt: ${error}`, 'error');
    }
  });
  const entry = orv.e.div__activity_log.firstElementChild;
  entry.append(' ', link);
};

const attach_verify = () => {
  set_repair_enabled(false);
  orv.e.button__verify_backup.addEventListener('click', verify_backup);
  orv.e.button__repair_backup.addEventListener('click', repair_backup);
  const {listen} = window.__ORVELLE__.event;
  listen('verify-progress', on_verify_progress);
  listen('backup-receipt', on_backup_receipt);
};

document.addEventListener('DOMContentLoaded', attach_verify);
