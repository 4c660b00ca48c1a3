// The page: sign-in, the studio card, the download controls, progress and the
// activity log; the file in transfer (transfer.js) and the administrator
// palette (palette.js) load after it. It reaches the core only through the
// bridge the shell injects (window.__ORVELLE__).
//
// Anything that comes from outside (names, file names, error texts, release
// notes, search results) is set as text, never parsed as HTML.
'use strict';

window.orv = {e: {}, f: {}, g: {}};

// Every element the script touches carries an `orv` handle; it is found
// under "<tag>__<handle>" (a div with handle "login_prompt" is
// orv.e.div__login_prompt).
orv.f.refresh_elements = () => {
  for (const key of Object.keys(orv.e)) delete orv.e[key];
  for (const element of document.querySelectorAll('[orv]')) {
    const key = `${element.tagName.toLowerCase()}__${element.getAttribute('orv').toLowerCase()}`;
    orv.e[key] = element;
  }
};

const meta_content = (name) => {
  const element = document.querySelector(`meta[name="${name}"]`);
  return element ? element.getAttribute('content') : '';
};

const ADMIN_KEY_DIGEST = meta_content('orv-admin-key-digest').toLowerCase();
const PUBLIC_DOMAIN = meta_content('orv-public-domain');
const DEFAULT_LOG_TYPE = 'info';
const MAX_LOG_ENTRIES = 100;
const POLL_INTERVAL_MS = 1000;

let selected__studio = null;
let download__in_progress = false;
// Set by Cancel until the queue runs again: the core starts no transfer
// meanwhile, so retried files wait for Resume.
let queue__cancelled = false;
let status__poll_interval = null;
// The queue's state word at the last status, and the failed count the failed
// list was last read for.
let status__last_state = null;
let status__listed_failures = null;

// ---------------------------------------------------------------- helpers

const invoke = (name, args) => window.__ORVELLE__.core.invoke(name, args);

const set_shown = (element, shown) => {
  element.style.display = shown ? '' : 'none';
};

const is_shown = (element) => getComputedStyle(element).display !== 'none';

// Sizes and rates in decimal units throughout: 1 MB is 10^6 bytes, 1 GB 10^9.
const MEGABYTE = 1e6;
const GIGABYTE = 1e9;
const gigabytes = (bytes) => (Number(bytes) || 0) / GIGABYTE;
const format_gb = (bytes) => gigabytes(bytes).toFixed(2);
const format_speed = (bytes_per_second) => ((Number(bytes_per_second) || 0) / MEGABYTE).toFixed(2);
// A total at a glance: "289 MB" below a gigabyte, "1.6 GB" from there (what
// would round to "1000 MB" already reads "1.0 GB").
const format_total_size = (bytes) => {
  const value = Number(bytes) || 0;
  if (value < GIGABYTE - MEGABYTE / 2) return `${Math.round(value / MEGABYTE)} MB`;
  return `${gigabytes(value).toFixed(1)} GB`;
};
// "1 file", "2 files".
const count_of = (count, noun) => `${count} ${Number(count) === 1 ? noun : `${noun}s`}`;

// The core keeps the bandwidth limit in its own unit, 131,072 bytes per
// second; the field shows and takes MB/s.
const LIMIT_UNIT_BYTES = 131072;
const limit_as_mb_per_s = (limit) => Number(((Number(limit) || 0) * LIMIT_UNIT_BYTES / MEGABYTE)
    .toFixed(2));
const limit_of_mb_per_s = (mb_per_s) => Math.round(mb_per_s * MEGABYTE / LIMIT_UNIT_BYTES);
const format_percentage = (value) => `${(Number(value) || 0).toFixed(1)}%`;

const studio_host = (url) => `${url}.${PUBLIC_DOMAIN}`;

// ---------------------------------------------------------- folder names

// What names the studio's folder: its URL slug, or its number when it has
// no slug. check_download_path makes it safe itself.
const studio_folder_source = (studio) => {
  if (studio.url) return String(studio.url);
  return studio.id != null ? String(studio.id) : '';
};

// -------------------------------------------------------------- the log

const log = (message, type = DEFAULT_LOG_TYPE) => {
  const entry = document.createElement('div');
  entry.className = `log-entry ${type}`;
  const timestamp = document.createElement('span');
  timestamp.className = 'timestamp';
  timestamp.textContent = `[${new Date().toLocaleTimeString()}]`;
  entry.append(timestamp, document.createTextNode(` ${message}`));
  const activity_log = orv.e.div__activity_log;
  activity_log.prepend(entry);
  while (activity_log.children.length > MAX_LOG_ENTRIES) activity_log.lastElementChild.remove();
};

// -------------------------------------------------- message box, busy bar

// A box that asks before deleting files puts the focus on "Cancel", so that
// a stray Enter keeps them. Escape answers as "Cancel" does (as "OK" when the
// box only informs).
const show_modal = (message, show_cancel, {focus_cancel = false} = {}) => new Promise((resolve) => {
  const {div__modal, div__modal__box, div__modal__message, button__modal__confirm,
         button__modal__cancel} = orv.e;
  div__modal__message.textContent = message;
  set_shown(button__modal__cancel, Boolean(show_cancel));
  let release_focus = null;
  const answer = (value) => () => {
    set_shown(div__modal, false);
    button__modal__confirm.removeEventListener('click', on_confirm);
    button__modal__cancel.removeEventListener('click', on_cancel);
    release_focus();
    resolve(value);
  };
  const on_confirm = answer(true);
  const on_cancel = answer(false);
  button__modal__confirm.addEventListener('click', on_confirm);
  button__modal__cancel.addEventListener('click', on_cancel);
  set_shown(div__modal, true);
  const first = show_cancel && focus_cancel ? button__modal__cancel : button__modal__confirm;
  release_focus = orv.f.hold_focus_in(div__modal__box, first, show_cancel ? on_cancel : on_confirm);
});

const show_loading = () => orv.e.div__loading_bar.classList.add('active');
const hide_loading = () => orv.e.div__loading_bar.classList.remove('active');

// ------------------------------------------------------ signed in or out

const show_logged_out = () => {
  set_shown(orv.e.div__auth__logged_out, true);
  set_shown(orv.e.div__login_prompt, true);
  set_shown(orv.e.div__auth__logged_in, false);
  set_shown(orv.e.main__app_main, false);
  selected__studio = null;
};

// A studio without a number cannot be switched to or downloaded, so it
// counts as no studio.
const has_studio = (state) => Boolean(state && state.studio && state.studio.id != null);

const show_user = (user) => {
  orv.e.span__auth__user_name.textContent = user.name || user.email || '';
  const avatar = orv.e.img__auth__avatar;
  if (user.picture) {
    avatar.src = user.picture;
    set_shown(avatar, true);
  } else {
    avatar.removeAttribute('src');
    set_shown(avatar, false);
  }
};

const show_logged_in = (state) => {
  set_shown(orv.e.div__auth__logged_out, false);
  set_shown(orv.e.div__login_prompt, false);
  set_shown(orv.e.div__auth__logged_in, true);
  set_shown(orv.e.main__app_main, true);
  if (state.user) show_user(state.user);
  if (has_studio(state)) {
    const {id, name, url} = state.studio;
    selected__studio = {id, organization: name, url};
    orv.e.span__auth__user_studio.textContent = name || '';
    fill_studio_card({id, name, url});
    update_path_preview();
    log(`Signed in as ${state.user ? state.user.email : null} — Studio: ${name}`, 'success');
  } else {
    log('Signed in but no studio linked to this account', 'error');
  }
};

// ------------------------------------------------------------ studio card

const build_studio_html = (element, studio, lines) => {
  element.replaceChildren();
  const heading = document.createElement('h3');
  heading.textContent = studio.name;
  const host = document.createElement('p');
  const host_label = document.createElement('b');
  host_label.textContent = 'URL: ';
  host.append(host_label, document.createTextNode(studio_host(studio.url)));
  element.append(heading, host);
  for (const line of lines) {
    const paragraph = document.createElement('p');
    if (line.class_name) paragraph.className = line.class_name;
    const label = document.createElement('b');
    label.textContent = `${line.label}: `;
    paragraph.append(label, document.createTextNode(String(line.value)));
    element.append(paragraph);
  }
};

const fill_studio_card = async (studio) => {
  const card = orv.e.div__studio_details;
  build_studio_html(card, studio, [
    {label: 'Studio ID', value: studio.id},
    {label: '', value: 'Loading content stats...', class_name: 'loading-stats'},
  ]);
  try {
    const catalog = await invoke('get_download_catalog');
    if (catalog && catalog.stats) {
      const bytes = catalog.stats.total_bytes ?? 0;
      const files = catalog.stats.total_files ?? 0;
      const size = format_total_size(bytes);
      build_studio_html(card, studio, [
        {label: 'Files', value: files},
        {label: 'Total Size', value: size},
      ]);
      log(`Studio catalog: ${count_of(files, 'file')}, ${size} total`);
    }
  } catch (error) {
    log(`Could not load catalog stats: ${error}`, 'error');
  }
};

// ---------------------------------------------------------- path preview

// Answers can arrive out of order while the user types: only the newest
// check may change the preview.
let path_preview_generation = 0;
// The studio folder's name as the core last answered it, for the studio it
// was asked for: the line shows it at once while the next answer is on its
// way.
let path_preview_folder = {source: null, name: null};

const show_path_line = (preview, path, folder_name) => {
  const folder = document.createElement('b');
  folder.textContent = folder_name;
  preview.replaceChildren(document.createTextNode(`Files will be saved to: ${path}/`), folder,
                          document.createTextNode('/'));
};

const path_note = (check) => {
  const note = document.createElement('span');
  if (check.file_in_the_way) {
    // A download job refuses this folder; the user chooses another one.
    note.className = 'path-blocked';
    note.textContent =
        `"${check.file_in_the_way}" is a file, not a folder — choose another folder`;
  } else if (!check.exists) {
    note.className = 'path-missing';
    note.textContent = 'Path does not exist — it will be created on download';
  } else if (check.studio_folder_exists === true && check.file_count > 0) {
    note.className = 'path-existing';
    note.textContent = `${count_of(check.file_count, 'file')} already downloaded ` +
        `(${format_total_size(check.total_bytes)}) — duplicates will be skipped`;
  } else {
    return null;
  }
  return note;
};

// The line for the field's folder, when the core has named the selected
// studio's folder: else nothing until it answers.
const show_known_line = (preview) => {
  const path = orv.e.input__download_path.value;
  if (selected__studio && path &&
      path_preview_folder.source === studio_folder_source(selected__studio)) {
    show_path_line(preview, path, path_preview_folder.name);
  } else {
    preview.replaceChildren();
  }
};

// The line names the folder a download fills as the core names it
// (check_download_path answers it), never by a rule of the page's own.
const update_path_preview = async () => {
  const preview = orv.e.div__download_path_preview;
  const generation = ++path_preview_generation;
  const path = orv.e.input__download_path.value;
  show_known_line(preview);
  if (!selected__studio || !path) return;
  const source = studio_folder_source(selected__studio);
  let check;
  try {
    check = await invoke('check_download_path', {downloadPath: path, studioUrl: source});
  } catch (error) {
    console.error('check_download_path error !!! ', error);
    return;
  }
  if (check && typeof check.folder_name === 'string') {
    path_preview_folder = {source, name: check.folder_name};
  }
  if (generation !== path_preview_generation) {
    // A late answer names the folder still, but says nothing of the newer path.
    if (!preview.firstChild) show_known_line(preview);
    return;
  }
  show_known_line(preview);
  if (!check) return;
  const note = path_note(check);
  if (note && preview.firstChild) preview.append(document.createElement('br'), note);
};

// The typed folder is kept once the user leaves the field, picks a folder or
// starts a job: keeping it at every keystroke would write the state file each
// time.
const save_download_path = () => {
  const path = orv.e.input__download_path.value;
  if (!selected__studio || !path) return;
  invoke('set_download_path', {downloadPath: path}).catch((error) => {
    console.error('set_download_path failed !!! ', error);
  });
};

// The job's first file creates the folder the line may still call missing;
// once the line says otherwise, later files leave it be.
const recheck_missing_path = () => {
  if (orv.e.div__download_path_preview.querySelector('.path-missing')) update_path_preview();
};

// --------------------------------------------------------- queue status

// Every figure shown comes from the core's job figures ("job" of the status):
// the page adds none of its own.

const EMPTY_JOB = {files: 0, filesDone: 0, filesOnDisk: 0, filesLeft: 0, failed: 0, bytes: 0,
                   bytesDone: 0, bytesOnDisk: 0, percentage: 0};

const job_of = (status) => ({...EMPTY_JOB, ...(status && status.job)});

const everything_in_place = (job) => job.files > 0 && job.filesOnDisk === job.files;

const job_stats = (job) => {
  if (everything_in_place(job)) return `all ${count_of(job.files, 'file')} already in the backup`;
  let text = `${job.filesDone} / ${count_of(job.files, 'file')}`;
  if (job.filesOnDisk > 0) text += ` (${job.filesOnDisk} already in the backup)`;
  return text;
};

// What a finished job did, for the log.
const job_outcome = (job) => {
  if (everything_in_place(job)) return `All ${count_of(job.files, 'file')} already in the backup`;
  let text = `${count_of(job.filesDone - job.filesOnDisk, 'file')} downloaded`;
  if (job.filesOnDisk > 0) text += `, ${job.filesOnDisk} already in the backup`;
  if (job.failed > 0) text += `, ${count_of(job.failed, 'file')} failed`;
  return text;
};

const retry_seconds = (status) => Math.max(1, Math.ceil((Number(status.retryInMs) || 0) / 1000));

const state_words = (status) => {
  const job = job_of(status);
  switch (status.state) {
    case 'running': return 'Downloading';
    case 'paused': return 'Paused';
    case 'cancelled': return 'Cancelled';
    case 'waiting': return `Waiting for the service — retrying in ${retry_seconds(status)} s`;
    case 'finished':
      return job.failed > 0 ? `Finished — ${count_of(job.failed, 'file')} failed` : 'Finished';
    default: return '';
  }
};

const is_moving = (state) => state === 'running' || state === 'waiting';

// A button is enabled only when pressing it does something.
const show_buttons = (status) => {
  const {state} = status;
  const e = orv.e;
  e.button__start_download.disabled = download__in_progress || is_moving(state) ||
      state === 'paused';
  e.button__pause.disabled = !is_moving(state);
  e.button__resume.disabled = !(state === 'paused' || (state === 'cancelled' && status.queued > 0));
  e.button__cancel.disabled = !(is_moving(state) || state === 'paused');
  e.button__retry_failed.disabled = !(status.failed > 0);
  set_shown(e.button__retry_failed, status.failed > 0);
};

// A job just queued can be paused or cancelled at once, before the next
// status says it runs.
const show_job_started = () => {
  orv.e.button__pause.disabled = false;
  orv.e.button__cancel.disabled = false;
  orv.e.button__start_download.disabled = true;
};

// Only while bytes flow: a wait for the service has no speed.
const show_speed = (state) => {
  const speed = state === 'running' ? job_speed() : null;
  orv.e.span__download_speed.textContent = speed === null ? '' : `${format_speed(speed)} MB/s`;
};

const show_queue_status = (status) => {
  const job = job_of(status);
  const paused = status.state === 'paused';
  orv.e.span__queue_label.textContent = paused ? 'Paused:' : 'Queued:';
  orv.e.span__queue_count.textContent = String(status.queued);
  orv.e.span__active_count.textContent = String(status.active);
  orv.e.span__completed_count.textContent = String(job.filesDone);
  orv.e.span__failed_count.textContent = String(job.failed);
  orv.e.span__overall_stats.textContent = job_stats(job);
  show_percentage(job.percentage);
  orv.e.span__downloaded_bytes.textContent =
      `${format_gb(job.bytesDone)} GB / ${format_gb(job.bytes)} GB`;
  orv.e.span__queue_state.textContent = state_words(status);
  show_speed(status.state);
  show_buttons(status);
  if (status.state !== 'running') hide_transfer();
  if (status.failed !== status__listed_failures) refresh_failed_files(status.failed);
};

// One line a failed file: its name and the reason, the failure's own text
// one click away.
const failed_file_item = (file) => {
  const item = document.createElement('li');
  const name = document.createElement('strong');
  name.textContent = String(file.filename ?? '');
  const reason = document.createElement('span');
  reason.textContent = ` — ${file.reason ?? ''}`;
  const details = document.createElement('details');
  details.style.display = 'inline';  // one line a file until it is opened
  const summary = document.createElement('summary');
  summary.style.display = 'inline';
  summary.textContent = ' (details)';
  const error = document.createElement('code');
  error.textContent = String(file.error ?? '');
  details.append(summary, error);
  item.append(name, reason, details);
  return item;
};

const refresh_failed_files = async (count) => {
  status__listed_failures = count;
  let files = [];
  if (count > 0) {
    try {
      files = await invoke('get_failed_files');
    } catch (error) {
      console.error('Reading the failed files failed !!! ', error);
      status__listed_failures = null;
      return;
    }
  }
  orv.e.ul__failed_list.replaceChildren(...(files || []).map(failed_file_item));
  set_shown(orv.e.div__failed_files, files && files.length > 0);
};

// Log lines for the moments the user must know of: the service gone and back.
const log_state_change = (status) => {
  const before = status__last_state;
  status__last_state = status.state;
  if (status.state === 'waiting' && before !== 'waiting') {
    log('Cannot reach the service — the download waits and goes on by itself when it is back',
        'error');
  } else if (before === 'waiting' && status.state === 'running') {
    log('The service answers again — downloading', 'success');
  }
};

const show_percentage = (value) => {
  const text = format_percentage(value);
  orv.e.span__overall_percentage.textContent = text;
  orv.e.div__overall_progress_fill.style.width = text;
};

const update_queue_status = async () => {
  let status;
  try {
    status = await invoke('get_queue_status');
  } catch (error) {
    console.error('Error updating queue status !!! ', error);
    return;
  }
  log_state_change(status);
  const finished = download__in_progress && status.queued === 0 && status.active === 0;
  if (finished) download__in_progress = false;
  show_queue_status(status);
  if (finished) {
    stop_polling();
    const job = job_of(status);
    if (job.failed > 0) {
      log(`Download complete! ${job_outcome(job)} — click "Retry Failed" to try again`, 'error');
    } else {
      log(`Download complete! ${job_outcome(job)}`, 'success');
    }
    hide_transfer();
    // The job filled the folder that the path line describes.
    update_path_preview();
  }
};

const start_polling = () => {
  if (status__poll_interval !== null) return;
  status__poll_interval = setInterval(update_queue_status, POLL_INTERVAL_MS);
};

const stop_polling = () => {
  if (status__poll_interval === null) return;
  clearInterval(status__poll_interval);
  status__poll_interval = null;
};

// ------------------------------------------------------- session check

// The two settings fields show what the core runs with: the values it kept
// from the last run, whether or not anyone is signed in.
const show_settings = (status) => {
  if (status.maxConcurrent) orv.e.input__concurrent_downloads.value = String(status.maxConcurrent);
  if (status.bandwidthLimit != null) {
    orv.e.input__bandwidth_limit.value = String(limit_as_mb_per_s(status.bandwidthLimit));
  }
};

const show_kept_settings = async () => {
  try {
    show_settings(await invoke('get_queue_status'));
  } catch (error) {
    console.error('Reading the download settings failed !!! ', error);
  }
};

// Fills the fields from the status a start-up switch answered and resumes a
// saved queue.
const restore_studio_session = async (status) => {
  if (status.downloadPath) {
    orv.e.input__download_path.value = status.downloadPath;
    update_path_preview();
  }
  show_settings(status);
  await update_queue_status();
  const job = job_of(status);
  // Only a queue that was running when the app closed goes on by itself; a
  // paused one waits for Resume.
  if (status.state === 'paused') {
    log(`Download paused: ${count_of(job.filesLeft, 'file')} left — press "Resume" to go on`);
  } else if (status.queued > 0) {
    log(`Resumed the download left running: ${job.filesDone} / ${count_of(job.files, 'file')} done, ` +
        `${count_of(job.filesLeft, 'file')} left`);
    download__in_progress = true;
    await invoke('resume_all');
    start_polling();
  }
  if (status.failed > 0) log(`${count_of(status.failed, 'file')} failed — click "Retry Failed"`, 'error');
};

const check_auth_state = async () => {
  try {
    show_loading();
    const state = await invoke('auth_get_state');
    hide_loading();
    if (!state || !state.authenticated) {
      show_logged_out();
      return;
    }
    cp__admin_unlocked = state.adminUnlocked === true;
    show_logged_in(state);
    if (has_studio(state)) {
      const status = await invoke('switch_studio', {studioId: state.studio.id});
      await restore_studio_session(status);
    }
  } catch (error) {
    hide_loading();
    show_logged_out();
    log(`Error checking auth state: ${error}`, 'error');
  }
};

// --------------------------------------------------- sign-in, sign-out

const show_login_error = (text) => {
  orv.e.div__login__error.textContent = text;
  set_shown(orv.e.div__login__error, true);
};

const sign_in = async (event) => {
  event.preventDefault();
  const email = orv.e.input__login__email.value.trim();
  const password = orv.e.input__login__password.value;
  set_shown(orv.e.div__login__error, false);
  if (!email || !password) {
    show_login_error('Enter your email and password');
    return;
  }
  try {
    show_loading();
    log('Signing in...');
    const outcome = await invoke('auth_login', {email, password});
    hide_loading();
    if (outcome && outcome.success === true) {
      orv.e.input__login__password.value = '';
      show_logged_in(outcome.profile);
      if (has_studio(outcome.profile)) {
        await invoke('switch_studio', {studioId: outcome.profile.studio.id});
        await update_queue_status();
      }
    } else {
      const error = (outcome && outcome.error) || 'Sign in failed';
      show_login_error(error);
      log(`Sign in failed: ${error}`, 'error');
    }
  } catch (error) {
    hide_loading();
    show_login_error(String(error));
    log(`Sign in failed: ${error}`, 'error');
  }
};

const sign_out = async () => {
  try {
    await invoke('auth_logout');
  } catch (error) {
    console.error('auth_logout failed !!! ', error);
    return;
  }
  show_logged_out();
  log('Signed out');
};

// ------------------------------------------------------ download controls

const browse_folder = async () => {
  try {
    const folder = await invoke('select_folder');
    if (typeof folder === 'string' && folder) {
      orv.e.input__download_path.value = folder;
      save_download_path();
      update_path_preview();
      log(`Download location set to: ${folder}`);
    }
  } catch (error) {
    log(`Error selecting folder: ${error}`, 'error');
  }
};

// The core opens the download folder it knows; the page names no path.
const open_folder = async () => {
  try {
    await invoke('open_download_folder');
  } catch (error) {
    log(`Could not open the download folder: ${error}`, 'error');
  }
};

const apply_settings = async () => {
  const count = parseInt(orv.e.input__concurrent_downloads.value, 10) || 1;
  const bandwidth = parseFloat(orv.e.input__bandwidth_limit.value);
  // A limit below the core's unit still limits: it never turns into none.
  const limit = bandwidth > 0 ? Math.max(1, limit_of_mb_per_s(bandwidth)) : 0;
  try {
    await invoke('set_concurrent_downloads', {count});
    await invoke('set_bandwidth_limit', {limitMbps: limit});
  } catch (error) {
    console.error('Applying the download settings failed !!! ', error);
  }
};

const start_message = (count, skipped) => {
  if (count === 0 && skipped > 0) return `All ${count_of(skipped, 'file')} already in the backup`;
  let message = `Download started: ${count_of(count, 'file')} queued`;
  if (skipped > 0) message += ` (${skipped} already in the backup, skipped)`;
  return message;
};

const start_download = async () => {
  if (!selected__studio) {
    await show_modal('No studio linked to your account', false);
    return;
  }
  if (download__in_progress) {
    await show_modal('Download already in progress', false);
    return;
  }
  const path = orv.e.input__download_path.value;
  if (!path) {
    await show_modal('Please specify a download location', false);
    return;
  }
  const button = orv.e.button__start_download;
  download__in_progress = true;
  button.disabled = true;
  show_loading();
  log(`Starting download for ${selected__studio.organization}...`);
  // The job's first progress may come before its answer; it starts a fresh rate.
  hide_transfer();
  try {
    const result = await invoke('start_download',
                                {studioId: selected__studio.id, downloadPath: path});
    queue__cancelled = false;
    const count = Number(result.count) || 0;
    const skipped = Number(result.skipped) || 0;
    log(start_message(count, skipped), count > 0 ? 'success' : 'info');
    hide_loading();
    button.disabled = false;
    // A job that queued nothing has nothing to wait for; keeping the flag
    // would only block the next start.
    if (count > 0) {
      start_polling();
      show_job_started();
    } else {
      download__in_progress = false;
      // Everything in place: the view says so at once.
      update_queue_status();
    }
    // The path line as the new job found the disk.
    update_path_preview();
  } catch (error) {
    log(`Error starting download: ${error}`, 'error');
    download__in_progress = false;
    button.disabled = false;
    hide_loading();
  }
};

// The path line counts what is on disk, which clearing may have deleted. It
// is checked as a task of its own once the button's steps are done, so those
// stay the cancel, the clearing and the status refresh.
const recheck_path_after_clearing = () => setTimeout(update_path_preview, 0);

// A queue button's steps; a rejected command skips the rest silently.
const run_steps = (steps) => async () => {
  try {
    await steps();
  } catch (error) {
    console.error('Queue command failed !!! ', error);
  }
};

const pause_downloads = run_steps(async () => {
  log('Pausing downloads...');
  await invoke('pause_all');
  hide_transfer();
  log('Downloads paused', 'success');
  await update_queue_status();
});

const resume_downloads = run_steps(async () => {
  log('Resuming downloads...');
  await invoke('resume_all');
  log('Downloads resumed', 'success');
  if (!queue__cancelled) {
    // A queue paused at start-up is followed from its resume on.
    if (!download__in_progress) {
      download__in_progress = true;
      start_polling();
    }
    await update_queue_status();
    return;
  }
  // After a cancel the page stopped following the queue: files retried since
  // then run now.
  queue__cancelled = false;
  const status = await invoke('get_queue_status');
  if (status.queued > 0 && !download__in_progress) {
    download__in_progress = true;
    start_polling();
  }
});

const retry_failed = run_steps(async () => {
  const count = await invoke('retry_failed');
  if (count > 0 && queue__cancelled) {
    log(`Retrying ${count_of(count, 'failed download')}...`);
    log('Downloads are cancelled: the retried files wait for "Resume"', 'error');
    set_shown(orv.e.button__retry_failed, false);
    await update_queue_status();
  } else if (count > 0) {
    log(`Retrying ${count_of(count, 'failed download')}...`);
    download__in_progress = true;
    start_polling();
    set_shown(orv.e.button__retry_failed, false);
  } else {
    log('No failed downloads to retry');
  }
});

const cancel_downloads = run_steps(async () => {
  if (!(await show_modal('Cancel all downloads?', true))) return;
  log('Cancelling downloads...', 'error');
  await invoke('cancel_all');
  queue__cancelled = true;
  download__in_progress = false;
  stop_polling();
  hide_transfer();
  log('Downloads cancelled', 'error');
  await update_queue_status();
});

const clear_state = run_steps(async () => {
  const message = 'Clear download state? This forgets all progress but keeps downloaded files.';
  if (!(await show_modal(message, true))) return;
  await invoke('cancel_all');
  await invoke('reset_state');
  queue__cancelled = false;
  download__in_progress = false;
  stop_polling();
  hide_transfer();
  await update_queue_status();
  log('State cleared — download progress reset');
  recheck_path_after_clearing();
});

const clear_all = run_steps(async () => {
  const message = 'Clear state AND delete all downloaded files? This cannot be undone.';
  if (!(await show_modal(message, true, {focus_cancel: true}))) return;
  await invoke('cancel_all');
  await invoke('clear_files');
  queue__cancelled = false;
  download__in_progress = false;
  stop_polling();
  hide_transfer();
  await update_queue_status();
  log('State and downloaded files deleted', 'error');
  recheck_path_after_clearing();
});

// ------------------------------------------------------------------ events

const on_progress = ({payload}) => {
  if (!payload || !payload.overall) return;
  const {overall} = payload;
  show_percentage(overall.percentage);
  orv.e.span__downloaded_bytes.textContent =
      `${format_gb(overall.downloaded)} GB / ${format_gb(overall.total)} GB`;
  follow_transfer(payload);
  show_speed('running');
};

const on_complete = ({payload}) => {
  log(`Completed: ${payload && payload.filename}`, 'success');
  update_queue_status();
  recheck_missing_path();
};

// The log keeps the failure's own text; the failed list says why in words.
const on_error = ({payload}) => {
  const download = (payload && payload.download) || {};
  log(`Error downloading ${download.filename}: ${payload && payload.error}`, 'error');
  update_queue_status();
};

// A file inside the download folder stood where a folder must be, or a file
// this app did not start stood at a partial download's name: the user learns
// its new name.
const on_moved_aside = ({payload}) => {
  const {from, to} = payload || {};
  log(`A file was in the way and was moved aside: ${from} is now ${to}`);
};

// A server keeps refusing with "too many requests" or "unavailable": the
// core fetches fewer files from it at once, and says so once a job.
const on_host_busy = ({payload}) => {
  const {host, transfers} = payload || {};
  log(`Server busy: ${host} asked to slow down — downloading ${transfers} at a time from it ` +
      'for the rest of this job');
};

// ----------------------------------------------------------- update banner

const check_for_update = async () => {
  let update;
  try {
    update = await invoke('check_for_update');
  } catch (error) {
    console.error('Update check failed !!! ', error);
    return;
  }
  if (!update || update.available !== true) return;
  // A button, so the keyboard reaches it as it reaches the others.
  const banner = document.createElement('button');
  banner.type = 'button';
  banner.className = 'update-banner';
  banner.setAttribute('orv', 'update_banner');
  let text = `Update available: v${update.latestVersion} (current: v${update.currentVersion}) ` +
      '— click to download';
  if (update.notes) text += ` — ${update.notes}`;
  banner.textContent = text;
  banner.addEventListener('click', () => {
    invoke('open_update_download').catch((error) => {
      console.error('Opening the update failed !!! ', error);
    });
  });
  document.body.prepend(banner);
  log(`Update available: v${update.latestVersion}`);
};

// --------------------------------------------------------------- start-up

const attach_controls = () => {
  const {e} = orv;
  e.form__login_form.addEventListener('submit', sign_in);
  e.button__auth__login.addEventListener('click', () => e.input__login__email.focus());
  e.button__auth__logout.addEventListener('click', sign_out);
  // A picture that cannot be loaded leaves no broken-image icon behind.
  e.img__auth__avatar.addEventListener('error', () => set_shown(e.img__auth__avatar, false));
  e.input__download_path.addEventListener('input', update_path_preview);
  e.input__download_path.addEventListener('change', save_download_path);
  e.button__browse_folder.addEventListener('click', browse_folder);
  e.button__open_folder.addEventListener('click', open_folder);
  for (const field of [e.input__concurrent_downloads, e.input__bandwidth_limit]) {
    field.addEventListener('input', apply_settings);
    field.addEventListener('change', apply_settings);
  }
  e.button__start_download.addEventListener('click', start_download);
  e.button__pause.addEventListener('click', pause_downloads);
  e.button__resume.addEventListener('click', resume_downloads);
  e.button__retry_failed.addEventListener('click', retry_failed);
  e.button__cancel.addEventListener('click', cancel_downloads);
  e.button__clear_state.addEventListener('click', clear_state);
  e.button__clear_all.addEventListener('click', clear_all);
};

const attach_palette = () => {
  orv.e.div__cp__backdrop.addEventListener('click', close_palette);
  orv.e.input__cp__key.addEventListener('keydown', on_key_entry);
  orv.e.input__cp__search.addEventListener('input', on_search_input);
};

const attach_events = () => {
  const {listen} = window.__ORVELLE__.event;
  listen('download-progress', on_progress);
  listen('download-complete', on_complete);
  listen('download-error', on_error);
  listen('download-moved-aside', on_moved_aside);
  listen('download-host-busy', on_host_busy);
};

Object.assign(orv.f, {
  log, show_modal, show_loading, hide_loading, build_studio_html, fill_studio_card,
  update_path_preview, update_queue_status, start_polling, stop_polling, check_auth_state,
  check_for_update,
});

document.addEventListener('DOMContentLoaded', async () => {
  orv.f.refresh_elements();
  attach_controls();
  attach_palette();
  attach_events();
  await show_kept_settings();
  await check_auth_state();
  check_for_update();
});
