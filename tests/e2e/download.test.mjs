// The whole road in the real app: the test build in a real window under Xvfb,
// driven by WebKitWebDriver like a user, against the stand-in service on a
// free port, with a temporary HOME. Sign in with the sample account, start
// the download of its studio (throttled, paused once and resumed), wait for
// "Download complete!", check every file byte for byte against what the
// stand-in serves, quit, start again and find the signed-in view with the
// completed counts. On the way: the file in transfer and the time left under
// the overall bar, and the notice of the job's end handed to the window.
//
// Screenshots land in $ORV_ARTIFACT_DIR (docs/screenshot.png comes from the
// demo suite, whose studio has realistic sizes).
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {freePort, Sandbox, stopServer, waitFor} from './support/sandbox.mjs';
import {Driver} from './support/webdriver.mjs';

const APP = process.env.ORV_APP_BINARY;
const STANDIN = process.env.ORV_STANDIN_BINARY;
const CA_FILE = process.env.ORV_STANDIN_CA;
const ARTIFACTS = process.env.ORV_ARTIFACT_DIR;

const EMAIL = 'demo@orvelle.test';
// The demo build's documented administrator key (README); other builds skip
// the palette test.
const DEMO_ADMIN_KEY = 'orvelle-demo-admin';
const SHIFT = '\uE008';
const ENTER = '\uE007';
const ESCAPE = '\uE00C';
const PASSWORD = 'orvelle-demo';
const STUDIO_ID = 1001;
// The job starts slow, so that it can be paused within its first file, and
// runs on faster after the resume: a few seconds for the sample studio's few
// megabytes, slow enough to photograph half-way. The field takes MB/s; these
// are one and four of the core's units of 131,072 bytes per second.
const START_MB_PER_S = '0.13';
const RESUME_MB_PER_S = '0.5';

const sandbox = new Sandbox();
const downloadFolder = path.join(sandbox.home, 'Backups');
const stateFile = path.join(sandbox.home, '.orvelle-downloader', `state-${STUDIO_ID}.json`);
const noticeLog = path.join(sandbox.root, 'notices.jsonl');
let standin;
let port;
let driver;
let session;

async function startStandin() {
  port = await freePort();
  // --max-seconds: it ends by itself should this test be killed.
  const child = spawn(STANDIN, ['--port', String(port), '--max-seconds', '900'],
                      {stdio: ['ignore', 'pipe', 'pipe']});
  let output = '';
  child.stdout.on('data', (chunk) => { output += chunk; });
  child.stderr.on('data', (chunk) => { output += chunk; });
  await waitFor(() => {
    if (child.exitCode !== null) throw new Error(`the stand-in exited: ${output}`);
    return output.includes('listening');
  }, {what: 'the stand-in to listen'});
  return child;
}

function appEnv() {
  const settings = path.join(sandbox.root, 'service-settings.json');
  fs.writeFileSync(settings, JSON.stringify({
    connect_to: `127.0.0.1:${port}`,
    ca_file: CA_FILE,
    read_timeout_ms: 20000,
    retry_delay_ms: 200,
    keepalive_period_ms: 300,
  }));
  return sandbox.env({ORV_TEST_SERVICE_SETTINGS: settings, ORV_TEST_NOTICE_LOG: noticeLog});
}

async function launchApp() {
  driver = await Driver.start(appEnv());
  session = await driver.newSession(APP);
  await waitFor(() => session.run(`return document.readyState === 'complete' &&
      window.orv && window.__ORVELLE__ && 'div__login_prompt' in window.orv.e;`),
  {what: 'the page to start'});
}

async function quitApp() {
  await driver.shutdown(session);
  driver = undefined;
  session = undefined;
}

const logLines = () => session.run(`return Array.from(
    document.querySelectorAll('[orv="activity_log"] .log-entry'),
    (entry) => entry.textContent.replace(/^\\[[^\\]]*\\] /, ''));`);

function waitForLog(pattern, {deadline = 30000} = {}) {
  return waitFor(async () => (await logLines()).find((line) => pattern.test(line)),
                 {deadline, every: 100, what: `a log line matching ${pattern}`});
}

const shown = (handle) => session.run(
    'return getComputedStyle(document.querySelector(`[orv="${args[0]}"]`)).display !== "none";', handle);

const readings = () => session.run(`return Object.fromEntries(
    ['overall_percentage', 'overall_stats', 'downloaded_bytes', 'download_speed', 'queue_count', 'active_count',
     'completed_count', 'failed_count'].map((h) => [h, document.querySelector('[orv="' + h + '"]').textContent]));`);

const transferLine = () => session.run(`
    const text = (h) => document.querySelector('[orv="' + h + '"]').textContent;
    return {shown: getComputedStyle(document.querySelector('[orv="transfer"]')).display !== 'none',
            name: text('transfer__file_name'), bytes: text('transfer__file_bytes'),
            fill: document.querySelector('[orv="transfer__file_fill"]').style.width,
            left: text('transfer__time_left')};`);

function notices() {
  try {
    return fs.readFileSync(noticeLog, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line));
  } catch {
    return [];
  }
}

function readState() {
  try {
    return JSON.parse(fs.readFileSync(stateFile, 'utf8'));
  } catch {
    return null;  // not written yet, or being replaced
  }
}

async function saveScreenshot(name) {
  fs.mkdirSync(ARTIFACTS, {recursive: true});
  const file = path.join(ARTIFACTS, name);
  fs.writeFileSync(file, await session.screenshot());
  console.log(`screenshot: ${file}`);
  return file;
}

// GET `url` from the stand-in as the app would reach it: same host name for
// TLS and the Host header, connection to the stand-in's loopback port.
function fetchServed(url) {
  const target = new URL(url);
  return new Promise((resolve, reject) => {
    const request = https.get({
      host: '127.0.0.1', port, path: target.pathname + target.search, servername: target.hostname,
      headers: {host: target.host}, ca: fs.readFileSync(CA_FILE), timeout: 20000,
    }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({status: response.statusCode, body: Buffer.concat(chunks)}));
      response.on('error', reject);
    });
    request.on('timeout', () => request.destroy(new Error(`timed out: ${url}`)));
    request.on('error', reject);
  });
}

function filesUnder(folder) {
  return fs.readdirSync(folder, {recursive: true, withFileTypes: true})
      .filter((entry) => entry.isFile())
      .map((entry) => path.join(entry.parentPath ?? entry.path, entry.name)).sort();
}

before(async () => {
  standin = await startStandin();
  await launchApp();
});

after(async () => {
  try {
    if (driver) await driver.shutdown(session);
  } finally {
    if (standin) await stopServer(standin.pid, 'the stand-in');
    sandbox.remove();
  }
});

describe('a studio backed up through the window', () => {
  let queued;  // the job's items, as the state file lists them while paused
  let finishedBeforePause;  // paths of the files done before the pause landed
  let started;

  test('a fresh start shows the sign-in card', async () => {
    assert.equal(await shown('login_prompt'), true);
    assert.equal(await shown('app_main'), false);
  });

  test('signing in with the sample account shows the studio', async () => {
    await session.type('[orv="login__email"]', EMAIL);
    await session.type('[orv="login__password"]', PASSWORD);
    await session.click('[orv="login_prompt__sign_in"]');
    await waitForLog(/^Signed in as demo@orvelle\.test — Studio: Harbor Light Studio$/);
    await waitForLog(/^Studio catalog: \d+ files?, [\d.]+ [MG]B total$/);
    assert.equal(await shown('app_main'), true);
    assert.equal(await shown('login_prompt'), false);
    const header = await session.run(`return [document.querySelector('[orv="auth__user_studio"]').textContent,
        document.querySelector('[orv="studio_details"] h3').textContent];`);
    assert.deepEqual(header, ['Harbor Light Studio', 'Harbor Light Studio']);
  });

  test('the download starts into the chosen folder, throttled', async () => {
    await session.type('[orv="download_path"]', downloadFolder);
    await waitFor(async () => (await session.run(
        'return document.querySelector(\'[orv="download_path_preview"]\').textContent;')) ===
        `Files will be saved to: ${downloadFolder}/harborlight/Path does not exist — it will be created on download`,
    {what: 'the path preview'});
    await session.type('[orv="bandwidth_limit"]', START_MB_PER_S);
    await session.click('[orv="start_download"]');
    const line = await waitForLog(/^Download started: \d+ files queued$/);
    started = Number(/(\d+) files/.exec(line)[1]);
    assert.ok(started > 5, line);
  });

  test('pausing keeps every unfinished file queued', async () => {
    await session.click('[orv="pause"]');
    await waitForLog(/^Downloads paused$/);
    // The keep-alive saves the paused queue, the interrupted file back in it.
    // On a loaded machine a file may finish before the pause lands.
    const state = await waitFor(() => {
      const saved = readState();
      return saved && saved.active.length === 0 && saved.queue.every((item) => item.status === 'paused') &&
          saved.queue.length + saved.completed_paths.length === started && saved;
    }, {what: 'the whole paused queue in the state file'});
    queued = state.queue;
    finishedBeforePause = state.completed_paths;
    assert.ok([...queued.map((item) => item.path), ...finishedBeforePause].every(
        (place) => `${place}/`.startsWith(`${downloadFolder}/`)), 'paths in the folder');
    await waitFor(async () => (await readings()).completed_count === String(finishedBeforePause.length),
                  {what: 'the completed count at the pause'});
  });

  test('resuming finishes the job: "Download complete!" in the log', async () => {
    await session.type('[orv="bandwidth_limit"]', RESUME_MB_PER_S);
    await session.click('[orv="resume"]');
    await waitForLog(/^Downloads resumed$/);
    // Photograph the window mid-way, preferably while a larger file streams at
    // the limit (a file's first chunk shows a speed far above it), with the
    // file in transfer and an estimate of the time left.
    const inTransfer = await waitFor(async () => {
      const shown = await readings();
      const percentage = parseFloat(shown.overall_percentage);
      const speed = parseFloat(shown.download_speed);
      const line = await transferLine();
      return percentage >= 30 && percentage <= 80 && ((speed > 0.05 && speed < 1) || percentage >= 60) &&
          line.shown && line.left !== '—' && line;
    }, {deadline: 60000, every: 50, what: 'the download to be under way with a time left'});
    assert.ok(queued.some((item) => item.filename === inTransfer.name), inTransfer.name);
    assert.match(inTransfer.bytes, /^[\d.]+ (B|kB|MB) \/ [\d.]+ (B|kB|MB)$/);
    assert.match(inTransfer.fill, /^[\d.]+%$/);
    assert.match(inTransfer.left, /^(\d+ s|\d+ min \d\d s|\d+ h \d\d min)$/);
    await saveScreenshot('download-in-progress.png');
    const done = await waitForLog(/^Download complete! /, {deadline: 120000});
    assert.equal(done, `Download complete! ${started} files downloaded`);
    const shown = await readings();
    assert.deepEqual([shown.queue_count, shown.active_count, shown.completed_count, shown.failed_count,
                      shown.overall_stats, shown.overall_percentage],
                     ['0', '0', String(started), '0', `${started} / ${started} files`, '100.0%']);
    await waitFor(async () => !(await transferLine()).shown, {what: 'the transfer line to hide'});
    await saveScreenshot('download-complete.png');
  });

  test('the job\'s end goes out as one notice, none while files remained', async () => {
    const ends = await waitFor(() => notices().length > 0 && notices(), {what: 'the notice'});
    assert.deepEqual(ends.map(({title, body}) => ({title, body})),
                     [{title: 'Download complete', body: `${started} files downloaded — ${downloadFolder}`}]);
  });

  test('every file on disk is exactly what the stand-in serves for it', async () => {
    const onDisk = filesUnder(downloadFolder);
    assert.equal(onDisk.length, started, onDisk.join('\n'));
    assert.ok(!onDisk.some((file) => file.endsWith('.part')));
    const state = readState();
    assert.deepEqual([...state.completed_paths].sort(), onDisk);
    const expected = [...new Set([...queued.map((item) => path.join(item.path, item.filename)),
                                  ...finishedBeforePause])].sort();
    assert.deepEqual(onDisk, expected);
    for (const item of queued) {
      const file = path.join(item.path, item.filename);
      assert.ok(item.url, `${file} has a URL`);
      const served = await fetchServed(item.url);
      assert.equal(served.status, 200, item.url);
      const written = fs.readFileSync(file);
      if (item.size > 0) assert.equal(written.length, item.size, file);
      assert.ok(written.equals(served.body), `${file} differs from ${item.url}`);
    }
  });

  test('after a restart the window opens signed in, with the completed counts', async () => {
    await quitApp();
    await launchApp();
    await waitForLog(/^Signed in as demo@orvelle\.test — Studio: Harbor Light Studio$/);
    await waitFor(async () => (await readings()).completed_count === String(started),
                  {what: 'the completed count'});
    const shown = await readings();
    assert.deepEqual([shown.queue_count, shown.active_count, shown.failed_count, shown.overall_stats,
                      shown.overall_percentage],
                     ['0', '0', '0', `${started} / ${started} files`, '100.0%']);
    assert.equal(await session.run('return document.querySelector(\'[orv="download_path"]\').value;'),
                 downloadFolder);
    assert.ok(!(await logLines()).some((line) => line.startsWith('Resumed session')));
    await saveScreenshot('download-after-restart.png');
  });

  test('"Open folder" shows the download folder in the file manager', async () => {
    const before = sandbox.openedUrls().length;
    await session.click('[orv="open_folder"]');
    const opened = await waitFor(() => sandbox.openedUrls().length > before && sandbox.openedUrls().slice(before),
                                 {what: 'the file manager to be asked'});
    // GIO hands a local folder to the handler as its path.
    assert.deepEqual(opened, [downloadFolder]);
  });

  test('"Clear State + Files" removes every file of the studio and nothing of the user\'s', async () => {
    const studioFolder = path.join(downloadFolder, 'harborlight');
    assert.ok(filesUnder(downloadFolder).every((file) => file.startsWith(`${studioFolder}/`)),
              'the files are in the studio folder the preview named');
    const mine = [path.join(downloadFolder, 'my-notes.txt'), path.join(studioFolder, 'mine.txt')];
    for (const file of mine) fs.writeFileSync(file, 'the user\'s own');
    await session.click('[orv="clear_all"]');
    await waitFor(() => shown('modal__confirm'), {what: 'the confirmation'});
    await session.click('[orv="modal__confirm"]');
    await waitForLog(/^State and downloaded files deleted$/);
    assert.deepEqual(filesUnder(downloadFolder), [...mine].sort());
    // The page's path check after the clear may save the folder setting again;
    // nothing of the job is left in it.
    const state = readState();
    assert.ok(state === null || (state.queue.length === 0 && state.failed.length === 0 &&
                                 state.completed_paths.length === 0), JSON.stringify(state));
    await waitFor(async () => (await readings()).completed_count === '0', {what: 'the cleared counts'});
  });

  test('the administrator palette unlocks with the key and finds another studio', async (t) => {
    const digest = crypto.createHash('sha256').update(DEMO_ADMIN_KEY).digest('hex');
    if (digest !== process.env.ORV_ADMIN_KEY_DIGEST) {
      t.skip('this build has another administrator key');
      return;
    }
    await session.pressKeys(SHIFT, SHIFT);
    await waitFor(() => shown('command_palette'), {what: 'the palette to open'});
    await session.type('[orv="cp__key"]', DEMO_ADMIN_KEY + ENTER);
    await waitForLog(/^Admin mode unlocked$/);
    await session.type('[orv="cp__search"]', 'Northwind');
    const rows = await waitFor(() => session.run(`
        const rows = Array.from(document.querySelectorAll('[orv="cp__results"] .cp-item'),
                                (row) => [row.dataset.id, row.textContent]);
        return rows.length > 0 && rows;`), {what: 'search results'});
    assert.deepEqual(rows, [['1002', 'Northwind Archivenorthwind.orvelle.test']]);
    await session.pressKeys(ESCAPE);
    await waitFor(async () => !(await shown('command_palette')), {what: 'the palette to close'});
  });
});
