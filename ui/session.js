// Who is signed in and the studio the page works on: the signed-in face, the
// studio card, the path preview, the session check at start, sign-in and
// sign-out, and the update banner. Loaded after app.js.
'use strict';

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

