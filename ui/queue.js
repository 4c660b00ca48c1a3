// The queue as the core reports it: its figures, its state and buttons, the
// failed files, and the events of the files in transfer. Loaded after
// session.js.
'use strict';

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

