// A job through the real window that the user pauses, whose app is closed
// and opened again (the job stays paused), that is resumed, and whose
// service goes away and comes back while it runs: the window says it waits,
// nothing fails, and the job goes on and ends by itself with counts that
// match the files on disk. Test build under Xvfb, driven by WebKitWebDriver,
// against the stand-in program on a free port, with a temporary HOME.
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {freePort, Sandbox, stopServer, waitFor} from './support/sandbox.mjs';
import {Driver} from './support/webdriver.mjs';

const APP = process.env.ORV_APP_BINARY;
const STANDIN = process.env.ORV_STANDIN_BINARY;
const CA_FILE = process.env.ORV_STANDIN_CA;

const EMAIL = 'demo@orvelle.test';
const PASSWORD = 'orvelle-demo';
const STUDIO_ID = 1001;

const sandbox = new Sandbox();
const downloadFolder = path.join(sandbox.home, 'Backups');
const stateFile = path.join(sandbox.home, '.orvelle-downloader', `state-${STUDIO_ID}.json`);
let standin;
let port;
let driver;
let session;

// The stand-in on `port`, the same one each time: the app keeps reaching for
// it while it is gone.
async function startStandin() {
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
    service_wait_first_ms: 300,
    service_wait_max_ms: 1500,
  }));
  return sandbox.env({ORV_TEST_SERVICE_SETTINGS: settings});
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

const readings = () => session.run(`
    const text = (h) => document.querySelector('[orv="' + h + '"]').textContent;
    const enabled = ['start_download', 'pause', 'resume', 'retry_failed', 'cancel']
        .filter((h) => !document.querySelector('[orv="' + h + '"]').disabled);
    return {state: text('queue_state'), stats: text('overall_stats'), percentage: text('overall_percentage'),
            completed: text('completed_count'), failed: text('failed_count'), active: text('active_count'),
            enabled};`);

const waitForState = (pattern, deadline = 30000) => waitFor(async () => {
  const shown = await readings();
  return pattern.test(shown.state) && shown;
}, {deadline, every: 50, what: `the state to read ${pattern}`});

function readState() {
  try {
    return JSON.parse(fs.readFileSync(stateFile, 'utf8'));
  } catch {
    return null;  // not written yet, or being replaced
  }
}

function filesUnder(folder) {
  return fs.readdirSync(folder, {recursive: true, withFileTypes: true})
      .filter((entry) => entry.isFile())
      .map((entry) => path.join(entry.parentPath ?? entry.path, entry.name)).sort();
}

before(async () => {
  port = await freePort();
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

describe('a job that is paused, restarted and left without its service', () => {
  let started;

  test('the job starts slowly and is paused', async () => {
    await session.type('[orv="login__email"]', EMAIL);
    await session.type('[orv="login__password"]', PASSWORD);
    await session.click('[orv="login_prompt__sign_in"]');
    await waitForLog(/^Studio catalog: \d+ files/);
    await session.type('[orv="download_path"]', downloadFolder);
    await session.type('[orv="bandwidth_limit"]', '1');
    await session.click('[orv="start_download"]');
    const line = await waitForLog(/^Download started: \d+ files queued$/);
    started = Number(/(\d+) files/.exec(line)[1]);
    await waitForState(/^Downloading$/);
    await session.click('[orv="pause"]');
    const paused = await waitForState(/^Paused$/);
    assert.deepEqual(paused.enabled, ['resume', 'cancel']);
    await waitFor(() => readState()?.paused === true, {what: 'the pause in the state file'});
  });

  test('after a restart the job is still paused, and says so', async () => {
    await quitApp();
    await launchApp();
    await waitForLog(/^Download paused: \d+ files? left — press "Resume" to go on$/);
    const shown = await waitForState(/^Paused$/);
    assert.equal(shown.active, '0');
    assert.deepEqual(shown.enabled, ['resume', 'cancel']);
    assert.ok(!(await logLines()).some((line) => line.startsWith('Resumed')));
    assert.equal(readState().paused, true);
  });

  test('resumed, the job waits while the service is gone, and nothing fails', async () => {
    await session.click('[orv="resume"]');
    await waitForLog(/^Downloads resumed$/);
    await stopServer(standin.pid, 'the stand-in');
    standin = undefined;
    const waiting = await waitForState(/^Waiting for the service — retrying in \d+ s$/);
    assert.deepEqual(waiting.enabled, ['pause', 'cancel']);
    await waitForLog(/^Cannot reach the service — the download waits/);
    assert.equal((await readings()).failed, '0');
    assert.ok(!(await logLines()).some((line) => line.startsWith('Error downloading')));
  });

  test('the service back, the job goes on by itself and its counts match the disk', async () => {
    standin = await startStandin();
    await waitForLog(/^The service answers again — downloading$/);
    await session.type('[orv="bandwidth_limit"]', '0');
    const done = await waitForLog(/^Download complete! /, {deadline: 120000});
    assert.equal(done, `Download complete! ${started} files downloaded`);
    const shown = await waitForState(/^Finished$/);
    assert.deepEqual([shown.stats, shown.percentage, shown.completed, shown.failed],
                     [`${started} / ${started} files`, '100.0%', String(started), '0']);
    assert.deepEqual(shown.enabled, ['start_download']);
    const onDisk = filesUnder(downloadFolder);
    assert.equal(onDisk.length, started, onDisk.join('\n'));
    assert.ok(!onDisk.some((file) => file.endsWith('.part')));
  });
});
