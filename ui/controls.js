// The download controls: the folder, the two settings, Start, Pause, Resume,
// Retry Failed, Cancel and the two Clear buttons. Loaded after queue.js.
'use strict';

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

