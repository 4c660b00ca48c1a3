// The file in transfer and the job's time left, under the overall bar. Loaded
// after app.js, whose helpers it uses; app.js feeds it the progress events.
'use strict';

// The job's rate is a moving average of bytes per second whose weights fade
// with a time constant of RATE_WINDOW_MS, taken from the job's downloaded
// bytes rather than from one transfer's speed, so it does not jump when a
// small file starts. A time left is shown once MIN_ESTIMATE_MS have been
// seen; the line hides when no progress came for TRANSFER_IDLE_MS.
const RATE_WINDOW_MS = 10000;
const MIN_ESTIMATE_MS = 3000;
const MIN_SPEED_MS = 1000;
const TRANSFER_IDLE_MS = 10000;
// Decimal units, as everywhere on the page.
const KB = 1e3;
const MB = 1e6;
const GB = 1e9;
const NO_ESTIMATE = '—';

let transfer__rate = null;
let transfer__idle_timeout = null;

const start_rate = (now, downloaded) => ({since: now, at: now, downloaded, average: 0});

// The rate after `downloaded` bytes of the job were reported at `now` (ms).
// Reports of the same instant are folded into the next one.
const add_rate_sample = (rate, now, downloaded) => {
  const elapsed = now - rate.at;
  if (elapsed <= 0) return rate;
  const bytes_per_second = Math.max(0, downloaded - rate.downloaded) * 1000 / elapsed;
  const weight = 1 - Math.exp(-elapsed / RATE_WINDOW_MS);
  const average = rate.average + weight * (bytes_per_second - rate.average);
  return {...rate, at: now, downloaded, average};
};

// Bytes per second, or null while too little time has been seen. The average
// starts from 0, so it is divided by the weight gathered so far.
const smoothed_rate = (rate, min_ms = MIN_ESTIMATE_MS) => {
  const seen = rate.at - rate.since;
  if (seen < min_ms) return null;
  return rate.average / (1 - Math.exp(-seen / RATE_WINDOW_MS));
};

// Seconds the job has left given its "overall" progress, or null when no
// estimate is meaningful (too early, nothing moving, or no known total).
const estimate_time_left = (rate, overall) => {
  const total = Number(overall.total) || 0;
  if (!rate || total === 0) return null;
  const bytes_per_second = smoothed_rate(rate);
  if (!(bytes_per_second > 0)) return null;
  return Math.max(0, total - (Number(overall.downloaded) || 0)) / bytes_per_second;
};

const two_digits = (value) => String(value).padStart(2, '0');

const format_time_left = (seconds) => {
  if (seconds === null) return NO_ESTIMATE;
  const whole = Math.ceil(seconds);
  if (whole < 60) return `${whole} s`;
  const minutes = Math.floor(whole / 60);
  if (minutes < 60) return `${minutes} min ${two_digits(whole % 60)} s`;
  return `${Math.floor(minutes / 60)} h ${two_digits(minutes % 60)} min`;
};

const format_size = (bytes) => {
  const value = Number(bytes) || 0;
  if (value >= GB) return `${(value / GB).toFixed(2)} GB`;
  if (value >= MB) return `${(value / MB).toFixed(1)} MB`;
  if (value >= KB) return `${(value / KB).toFixed(1)} kB`;
  return `${value} B`;
};

// The file's name, its bytes of its size and its bar; without a known size
// only the bytes.
const show_current_file = (download) => {
  const {span__transfer__file_name, span__transfer__file_bytes, div__transfer__file_bar,
         div__transfer__file_fill} = orv.e;
  const name = String(download.filename ?? '');
  span__transfer__file_name.textContent = name;
  span__transfer__file_name.title = name;
  const downloaded = Number(download.downloaded) || 0;
  const size = Number(download.size) || 0;
  const sized = size > 0;
  span__transfer__file_bytes.textContent =
      sized ? `${format_size(downloaded)} / ${format_size(size)}` : format_size(downloaded);
  set_shown(div__transfer__file_bar, sized);
  div__transfer__file_fill.style.width = sized ? `${Math.min(100, downloaded / size * 100)}%` : '0';
};

const record_job_bytes = (overall) => {
  const now = performance.now();
  const downloaded = Number(overall.downloaded) || 0;
  transfer__rate = transfer__rate ? add_rate_sample(transfer__rate, now, downloaded)
                                  : start_rate(now, downloaded);
};

// The job's speed in bytes per second while it transfers, or null before a
// second of it has been seen or once the line is hidden.
const job_speed = () => (transfer__rate ? smoothed_rate(transfer__rate, MIN_SPEED_MS) : null);

// Hides the line and forgets the rate: the next progress starts afresh.
const hide_transfer = () => {
  clearTimeout(transfer__idle_timeout);
  transfer__idle_timeout = null;
  transfer__rate = null;
  set_shown(orv.e.div__transfer, false);
};

const follow_transfer = (payload) => {
  if (!payload.download) return;
  show_current_file(payload.download);
  record_job_bytes(payload.overall);
  orv.e.span__transfer__time_left.textContent =
      format_time_left(estimate_time_left(transfer__rate, payload.overall));
  set_shown(orv.e.div__transfer, true);
  clearTimeout(transfer__idle_timeout);
  transfer__idle_timeout = setTimeout(hide_transfer, TRANSFER_IDLE_MS);
};
