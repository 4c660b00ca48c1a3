// The page's base: its element registry and state, the helpers, the activity
// log, the message box and the start-up. After it load, in this order,
// session.js (sign-in, the studio, the path preview), queue.js (the queue's
// figures and events), controls.js (the download buttons), transfer.js (the
// file in transfer), palette.js (the administrator palette), access.js,
// layout.js, schedule.js and verify.js; the start-up runs once all are in. The
// page reaches the core only through the bridge the shell injects
// (window.__ORVELLE__).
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

// Every script is in by now: the functions other scripts share are named
// under orv.f.
document.addEventListener('DOMContentLoaded', async () => {
  Object.assign(orv.f, {
    log, show_modal, show_loading, hide_loading, build_studio_html, fill_studio_card,
    update_path_preview, update_queue_status, start_polling, stop_polling, check_auth_state,
    check_for_update,
  });
  orv.f.refresh_elements();
  attach_controls();
  attach_palette();
  attach_events();
  await show_kept_settings();
  await check_auth_state();
  check_for_update();
});
