// The demo as a newcomer sees it: the stand-in started as scripts/demo starts
// it (media of realistic sizes, paced), the sample account signed in and its
// studio's download under way. Checks the studio card's size and the file in
// transfer with its bar and the time left while files stream, photographs
// the window there, then cancels and clears the job so the test stays short.
//
// Screenshots land in $ORV_ARTIFACT_DIR; with ORV_UPDATE_SCREENSHOT=1 the
// mid-download one also replaces docs/screenshot.png.
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {after, before, describe, test} from 'node:test';

import {freePort, Sandbox, stopServer, waitFor} from './support/sandbox.mjs';
import {Driver} from './support/webdriver.mjs';

const APP = process.env.ORV_APP_BINARY;
const STANDIN = process.env.ORV_STANDIN_BINARY;
const ARTIFACTS = process.env.ORV_ARTIFACT_DIR;
const DOCS_SCREENSHOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../docs/screenshot.png');
const DEMO_STANDIN_FLAGS = fs.readFileSync(
    path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../scripts/demo'), 'utf8')
    .match(/--media-scale \d+ \\\n\s*--pace-bytes-per-second \d+/)[0].split(/\s+/).filter((word) => word !== '\\');

const sandbox = new Sandbox();
const downloadFolder = path.join(sandbox.home, 'Downloads', 'Orvelle');
let standin;
let port;
let driver;
let session;

async function startStandin() {
  port = await freePort();
  const child = spawn(STANDIN, ['--port', String(port), '--max-seconds', '900', ...DEMO_STANDIN_FLAGS],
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

const text = (handle) => session.run('return document.querySelector(`[orv="${args[0]}"]`).textContent;', handle);
const shown = (handle) => session.run(
    'return getComputedStyle(document.querySelector(`[orv="${args[0]}"]`)).display !== "none";', handle);
const logLines = () => session.run(`return Array.from(
    document.querySelectorAll('[orv="activity_log"] .log-entry'),
    (entry) => entry.textContent.replace(/^\\[[^\\]]*\\] /, ''));`);
const waitForLog = (pattern, deadline = 30000) => waitFor(
    async () => (await logLines()).find((line) => pattern.test(line)),
    {deadline, every: 100, what: `a log line matching ${pattern}`});

before(async () => {
  standin = await startStandin();
  const settings = path.join(sandbox.root, 'service-settings.json');
  fs.writeFileSync(settings, JSON.stringify({connect_to: `127.0.0.1:${port}`,
                                             ca_file: process.env.ORV_STANDIN_CA}));
  driver = await Driver.start(sandbox.env({ORV_TEST_SERVICE_SETTINGS: settings}));
  session = await driver.newSession(APP);
  await waitFor(() => session.run(`return document.readyState === 'complete' &&
      window.orv && 'div__login_prompt' in window.orv.e;`), {what: 'the page to start'});
});

after(async () => {
  try {
    if (driver) await driver.shutdown(session);
  } finally {
    if (standin) await stopServer(standin.pid, 'the stand-in');
    sandbox.remove();
  }
});

describe('the demo studio backed up at a demo\'s pace', () => {
  test('the studio card gives the size of the studio\'s media', async () => {
    await session.type('[orv="login__email"]', 'demo@orvelle.test');
    await session.type('[orv="login__password"]', 'orvelle-demo');
    await session.click('[orv="login_prompt__sign_in"]');
    const line = await waitForLog(/^Studio catalog: \d+ files, \d+ MB total$/);
    const megabytes = Number(/(\d+) MB/.exec(line)[1]);
    assert.ok(megabytes >= 200 && megabytes <= 400, line);
  });

  test('while files stream: the file in transfer with its bar, and the time left', async () => {
    // The folder a newcomer keeps: "~/Downloads/Orvelle", in the test's HOME.
    assert.equal(await session.run('return document.querySelector(\'[orv="download_path"]\').value;'),
                 '~/Downloads/Orvelle');
    await session.click('[orv="start_download"]');
    await waitForLog(/^Download started: \d+ files queued$/);
    const line = await waitFor(async () => {
      const seen = await session.run(`
          const text = (h) => document.querySelector('[orv="' + h + '"]').textContent;
          return {shown: getComputedStyle(document.querySelector('[orv="transfer"]')).display !== 'none',
                  name: text('transfer__file_name'), bytes: text('transfer__file_bytes'),
                  fill: parseFloat(document.querySelector('[orv="transfer__file_fill"]').style.width),
                  left: text('transfer__time_left'), overall: parseFloat(text('overall_percentage'))};`);
      // A file part-way, in megabytes, with an estimate: what the photograph is for.
      return seen.shown && seen.left !== '—' && seen.fill >= 15 && seen.fill <= 85 &&
          / MB \/ [\d.]+ MB$/.test(seen.bytes) && seen.overall >= 5 && seen.overall <= 90 && seen;
    }, {deadline: 90000, every: 50, what: 'a file part-way with a time left'});
    assert.match(line.name, /\.(mp4|mp3|pdf|jpg|png)$/i);
    assert.match(line.left, /^(\d+ s|\d+ min \d\d s)$/);
    fs.mkdirSync(ARTIFACTS, {recursive: true});
    const shot = path.join(ARTIFACTS, 'demo-in-progress.png');
    fs.writeFileSync(shot, await session.screenshot());
    console.log(`screenshot: ${shot}`);
    if (process.env.ORV_UPDATE_SCREENSHOT === '1') {
      fs.copyFileSync(shot, DOCS_SCREENSHOT);
      console.log(`updated ${DOCS_SCREENSHOT}`);
    }
  });

  test('cancelled and cleared, nothing of the job is left on disk', async () => {
    await session.click('[orv="clear_all"]');
    await waitFor(() => shown('modal__confirm'), {what: 'the confirmation'});
    await session.click('[orv="modal__confirm"]');
    await waitForLog(/^State and downloaded files deleted$/);
    await waitFor(async () => !(await shown('transfer')), {what: 'the transfer line to hide'});
    const filesLeft = () => (fs.existsSync(downloadFolder)
      ? fs.readdirSync(downloadFolder, {recursive: true, withFileTypes: true}).filter((e) => e.isFile()) : []);
    // The transfer that was streaming ends on its own thread.
    await waitFor(() => filesLeft().length === 0, {deadline: 10000, what: 'no file left'});
    assert.equal(await text('queue_count'), '0');
    assert.ok(fs.existsSync(downloadFolder), 'the job wrote under the HOME\'s ~/Downloads/Orvelle');
  });
});
