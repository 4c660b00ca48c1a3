// The administrator palette: two bare Shift presses open it, the administrator key
// unlocks it, and a search switches the whole app to another studio. Loaded
// after app.js, whose helpers it uses.
'use strict';

const DOUBLE_SHIFT_MS = 400;
const KEY_FLASH_MS = 1000;
const SEARCH_DELAY_MS = 300;
// Back to the style sheet's edge colour once the flash is over.
const KEY_BORDER = '';
const KEY_BORDER_WRONG = '#ff6b6b';

let cp__last_shift = 0;
let cp__admin_unlocked = false;
let cp__search_timeout = null;
let cp__key_flash_timeout = null;
// A Shift that is down with no other key pressed since: only its release
// counts as a press, so Shift+Tab and capitals never open the palette.
let cp__shift_bare = false;
let cp__release_focus = null;

const palette_open = () => cp__release_focus !== null;

const open_palette = () => {
  const {div__command_palette, div__cp__box, input__cp__key, div__cp__unlocked,
         input__cp__search} = orv.e;
  if (palette_open()) return;
  set_shown(div__command_palette, true);
  if (cp__admin_unlocked) {
    set_shown(input__cp__key, false);
    set_shown(div__cp__unlocked, true);
    // A search still waiting for its delay would fill the emptied list.
    clearTimeout(cp__search_timeout);
    cp__search_timeout = null;
    input__cp__search.value = '';
    orv.e.div__cp__results.replaceChildren();
    cp__release_focus = orv.f.hold_focus_in(div__cp__box, input__cp__search, close_palette);
  } else {
    set_shown(input__cp__key, true);
    set_shown(div__cp__unlocked, false);
    input__cp__key.value = '';
    cp__release_focus = orv.f.hold_focus_in(div__cp__box, input__cp__key, close_palette);
  }
};

const close_palette = () => {
  set_shown(orv.e.div__command_palette, false);
  const release = cp__release_focus;
  cp__release_focus = null;
  if (release) release();
};

const on_palette_key = (event) => {
  if (!orv.e.div__command_palette) return;  // before the registry is filled
  if (event.key === 'Escape') {
    close_palette();
    return;
  }
  // A held key repeats its keydown; only a real press counts.
  if (event.key === 'Shift' && !event.repeat) cp__shift_bare = true;
  else if (!event.repeat) cp__shift_bare = false;
};

const on_palette_key_up = (event) => {
  if (event.key !== 'Shift' || !cp__shift_bare) return;
  cp__shift_bare = false;
  if (!orv.e.div__command_palette || is_shown(orv.e.div__login_prompt)) return;
  // Over a message box the palette would take its keys.
  if (orv.f.any_box_open() && !palette_open()) return;
  const now = Date.now();
  if (now - cp__last_shift < DOUBLE_SHIFT_MS) {
    open_palette();
    cp__last_shift = 0;
  } else {
    cp__last_shift = now;
  }
};

const sha256_hex = async (text) => {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, '0')).join('');
};

const flash_wrong_key = () => {
  const field = orv.e.input__cp__key;
  field.value = '';
  field.style.borderColor = KEY_BORDER_WRONG;
  clearTimeout(cp__key_flash_timeout);
  cp__key_flash_timeout = setTimeout(() => {
    field.style.borderColor = KEY_BORDER;
  }, KEY_FLASH_MS);
};

const unlock_palette = () => {
  cp__admin_unlocked = true;
  invoke('set_admin_unlocked', {unlocked: true}).catch((error) => {
    console.error('set_admin_unlocked failed !!! ', error);
  });
  set_shown(orv.e.input__cp__key, false);
  set_shown(orv.e.div__cp__unlocked, true);
  orv.e.input__cp__search.focus();
  log('Admin mode unlocked', 'success');
};

const on_key_entry = async (event) => {
  if (event.key !== 'Enter') return;
  event.preventDefault();
  let digest = '';
  try {
    digest = await sha256_hex(orv.e.input__cp__key.value);
  } catch (error) {
    console.error('SHA-256 is not available !!! ', error);
  }
  if (digest && digest === ADMIN_KEY_DIGEST) unlock_palette();
  else flash_wrong_key();
};

// A button, so a studio is chosen by keyboard as by pointer.
const studio_row = (studio) => {
  const row = document.createElement('button');
  row.type = 'button';
  row.className = 'cp-item';
  row.dataset.id = String(studio.id);
  row.dataset.organization = String(studio.organization ?? '');
  row.dataset.url = String(studio.url ?? '');
  const name = document.createElement('span');
  name.className = 'cp-item-name';
  name.textContent = studio.organization || 'Unknown';
  const host = document.createElement('span');
  host.className = 'cp-item-host';
  host.textContent = studio_host(studio.url || studio.id);
  row.append(name, host);
  row.addEventListener('click', () => choose_studio(studio));
  return row;
};

const show_search_results = (studios) => {
  const results = orv.e.div__cp__results;
  results.replaceChildren();
  if (!Array.isArray(studios) || studios.length === 0) {
    const empty = document.createElement('div');
    empty.className = 'cp-empty';
    empty.textContent = 'No studios found';
    results.append(empty);
    return;
  }
  for (const studio of studios) results.append(studio_row(studio || {}));
};

const search_studios = async (text) => {
  let studios;
  try {
    studios = await invoke('get_studios', {search: text});
  } catch (error) {
    console.error('Studio search failed !!! ', error);
    return;
  }
  show_search_results(studios);
};

const on_search_input = () => {
  const text = orv.e.input__cp__search.value.trim();
  clearTimeout(cp__search_timeout);
  cp__search_timeout = null;
  if ([...text].length < 2) {
    orv.e.div__cp__results.replaceChildren();
    return;
  }
  cp__search_timeout = setTimeout(() => {
    cp__search_timeout = null;
    search_studios(text);
  }, SEARCH_DELAY_MS);
};

const choose_studio = async (studio) => {
  close_palette();
  const {id, organization, url} = studio;
  selected__studio = {id, organization, url};
  orv.e.span__auth__user_studio.textContent = organization ?? '';
  download__in_progress = false;
  queue__cancelled = false;
  stop_polling();
  hide_transfer();
  let status;
  try {
    status = await invoke('switch_studio', {studioId: id});
  } catch (error) {
    console.error('switch_studio failed !!! ', error);
    return;
  }
  if (status && status.downloadPath) orv.e.input__download_path.value = status.downloadPath;
  await update_queue_status();
  if (status && (status.queued > 0 || status.failed > 0 || status.completed > 0)) {
    log(`Admin: resumed ${status.queued} queued, ${status.completed} completed for ` +
        `"${organization}"`);
  }
  await fill_studio_card({id, name: organization, url});
  update_path_preview();
  log(`Admin: switched to studio "${organization}" (${studio_host(url)})`, 'success');
};

Object.assign(orv.f, {open_palette, close_palette});

document.addEventListener('keydown', on_palette_key);
document.addEventListener('keyup', on_palette_key_up);
