// A stand-in for the bridge the shell injects: it records every call and
// answers from a table, and lets a test fire events.
//
// An answer is {ok: value}, {error: text}, {hold: true} (stays pending until
// __fake.release(name, answer)), or {seq: [answer, ...]} (one per call, the
// last one repeating). Names missing from the table reject as the core
// rejects an unknown name.

export const SIGNED_OUT = {authenticated: false, user: null, studio: null, adminUnlocked: false};

export const DEMO_USER = {email: 'demo@orvelle.test', name: 'Dana Demo', picture: null};
export const DEMO_STUDIO = {id: 1001, name: 'Harbor Light Studio', url: 'harborlight'};
export const SIGNED_IN = {authenticated: true, user: DEMO_USER, studio: DEMO_STUDIO, adminUnlocked: false};

export function queueStatus(fields = {}) {
  const status = {
    queued: 0, active: 0, completed: 0, failed: 0, total: 0, bytesDownloaded: 0, totalBytes: 0,
    percentage: 0, studioId: 1001, downloadPath: '~/Downloads/Orvelle', maxConcurrent: 4,
    bandwidthLimit: 0, paused: false, ...fields,
  };
  if (!('total' in fields)) status.total = status.queued + status.active + status.completed + status.failed;
  // The core's job figures and state word, as a job holding these counts
  // has them, unless the test gives its own.
  const left = status.queued + status.active;
  status.job = {
    files: status.total, filesDone: status.completed, filesOnDisk: 0, filesLeft: left,
    failed: status.failed, bytes: status.totalBytes, bytesDone: status.bytesDownloaded,
    bytesOnDisk: 0, percentage: status.percentage, ...fields.job,
  };
  if (!('state' in fields)) {
    status.state = status.paused && left > 0 ? 'paused'
        : left > 0 ? 'running' : status.total > 0 ? 'finished' : 'idle';
  }
  if (!('retryInMs' in fields)) status.retryInMs = null;
  return status;
}

export const DEFAULT_ANSWERS = {
  auth_get_state: {ok: SIGNED_OUT},
  auth_login: {ok: {success: true, profile: SIGNED_IN}},
  auth_logout: {ok: {success: true}},
  set_admin_unlocked: {ok: null},
  get_download_catalog: {ok: {studio: null, files: null, playlists: null, postings: null,
                              stats: {total_files: 12, total_bytes: 1610612736}}},
  get_studios: {ok: []},
  start_download: {ok: {batchId: '1767607200000', count: 3, skipped: 0}},
  retry_failed: {ok: 0},
  switch_studio: {ok: queueStatus()},
  get_queue_status: {ok: queueStatus()},
  get_failed_files: {ok: []},
  pause_all: {ok: true},
  resume_all: {ok: true},
  cancel_all: {ok: true},
  reset_state: {ok: true},
  clear_files: {ok: true},
  set_concurrent_downloads: {ok: true},
  set_bandwidth_limit: {ok: true},
  set_download_path: {ok: true},
  check_download_path: {ok: {exists: true, file_count: 0, file_in_the_way: null, studio_folder_exists: false, total_bytes: 0}},
  select_folder: {ok: null},
  check_for_update: {ok: {available: false, currentVersion: '1.0.9'}},
  open_update_download: {ok: true},
  repair_backup: {ok: {toRepair: 2, kept: [], notKept: [], batchId: '1767607200000', count: 2, skipped: 5}},
  open_backup_receipt: {ok: true},
  get_backup_schedule: {ok: {schedule: 'never', enabled: null, problem: null, lastRun: null}},
  set_backup_schedule: {ok: {schedule: 'never', enabled: null, problem: null, lastRun: null}},
};

// Runs in the page before any of its scripts (page.addInitScript).
export function installFakeBridge(table) {
  const answers = new Map(Object.entries(table));
  const calls = [];
  const served = new Map();
  const held = [];
  const listeners = new Map();

  const settle = (answer, resolve, reject) => {
    if ('error' in answer) reject(answer.error);
    else resolve(JSON.parse(JSON.stringify(answer.ok)));
  };

  // A folder check the test wrote without the core's name of the studio
  // folder answers the slug as sent (the sample slugs are safe names already).
  const completed = (name, args, answer) => {
    if (name !== 'check_download_path' || !answer.ok || 'folder_name' in answer.ok) return answer;
    return {ok: {...answer.ok, folder_name: args ? args.studioUrl : null}};
  };

  const invoke = (name, args) => new Promise((resolve, reject) => {
    calls.push({name, args: args === undefined ? undefined : JSON.parse(JSON.stringify(args))});
    let answer = answers.get(name);
    if (!answer) {
      reject(`Unknown command: ${name}`);
      return;
    }
    if (answer.seq) {
      const n = served.get(name) || 0;
      served.set(name, n + 1);
      answer = answer.seq[Math.min(n, answer.seq.length - 1)];
    }
    if (answer.hold) held.push({name, args, resolve, reject});
    else queueMicrotask(() => settle(completed(name, args, answer), resolve, reject));
  });

  const listen = (name, handler) => {
    if (!listeners.has(name)) listeners.set(name, []);
    listeners.get(name).push(handler);
    return () => {
      const list = listeners.get(name);
      list.splice(list.indexOf(handler), 1);
    };
  };

  window.__fake = {
    calls,
    answer: (name, answer) => {
      answers.set(name, answer);
      served.delete(name);
    },
    release: (name, answer) => {
      const at = held.findIndex((entry) => entry.name === name);
      if (at < 0) throw new Error(`no held call of ${name}`);
      const [entry] = held.splice(at, 1);
      settle(completed(name, entry.args, answer), entry.resolve, entry.reject);
    },
    held: () => held.map((entry) => entry.name),
    emit: (name, payload) => {
      for (const handler of (listeners.get(name) || []).slice()) handler({event: name, payload});
    },
  };
  window.__ORVELLE__ = Object.freeze({core: Object.freeze({invoke}), event: Object.freeze({listen})});
}
