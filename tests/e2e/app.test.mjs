// The test build of the app in a real window under Xvfb, driven by
// WebKitWebDriver: start-up, the page and its assets under the content
// security policy, calls through the bridge, and the navigation guard.
// Saves a screenshot of the window and prints launch-to-paint time and the
// memory of the app's processes.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {findPicker, pickedAnswer, pressInPicker, startSelectFolder, waitForAnswer} from './support/picker.mjs';
import {childrenOf, memoryKiB, procStat, run, Sandbox, startedAtMs, waitFor} from './support/sandbox.mjs';
import {Driver} from './support/webdriver.mjs';

const CSP = "default-src 'self'; img-src 'self' https: data:; connect-src 'self' https:; " +
    "script-src 'self' 'unsafe-inline' 'unsafe-eval'; style-src 'self' 'unsafe-inline'";
const PAGE = 'app://localhost/index.html';
const APP = process.env.ORV_APP_BINARY;
const ARTIFACTS = process.env.ORV_ARTIFACT_DIR;

// A studio-less state file as a previous run left it: restored at start-up.
const SAVED_STATE = {
  queue: [1, 2].map((n) => ({
    id: `1700000000000-v-${n}`, catalog_id: `v-${n}`, batch_id: '1700000000000',
    key: `media/${n}/high.mp4`, url: null, filename: `0${n} - Clip.mp4`,
    path: '/tmp/orv-e2e-never-written', size: 1000, downloaded: 0, status: 'queued',
    retries: 0, max_retries: 3, error: null,
  })),
  active: [],
  completed: [],
  failed: [],
  bytes_downloaded: 0,
  completed_bytes: 0,
  total_bytes: 2000,
  timestamp: 1700000000123,
  completed_paths: [],
  studio_id: null,
  download_path: '~/Backups/Orvelle',
};

const sandbox = new Sandbox();
let driver;
let session;
let appPid;
let launchRequestedAt;

function appProcess() {
  return childrenOf(driver.pid).find((child) => {
    try {
      return fs.readlinkSync(`/proc/${child.pid}/exe`) === fs.realpathSync(APP);
    } catch {
      return false;
    }
  });
}

before(async () => {
  const stateDir = path.join(sandbox.home, '.orvelle-downloader');
  fs.mkdirSync(stateDir, {recursive: true});
  fs.writeFileSync(path.join(stateDir, 'state.json'), JSON.stringify(SAVED_STATE, null, 2));

  driver = await Driver.start(sandbox.env());
  launchRequestedAt = Date.now();
  session = await driver.newSession(APP);
  appPid = (await waitFor(appProcess, {what: 'the app process'})).pid;
  await waitFor(() => session.run(`
      return document.readyState === 'complete' &&
          performance.getEntriesByType('paint').some((e) => e.name === 'first-contentful-paint');`),
  {what: 'the page to paint'});
});

after(async () => {
  try {
    if (driver) await driver.shutdown(session);
  } finally {
    sandbox.remove();
  }
});

describe('start-up', () => {
  test('opens the page in the main window, titled and sized as configured', async () => {
    assert.equal(await session.url(), PAGE);
    assert.equal(await session.title(), 'Orvelle Media Downloader');
    assert.equal(session.capabilities.browserName, 'Orvelle Media Downloader');
    const size = await session.run('return [window.innerWidth, window.innerHeight];');
    assert.deepEqual(size, [1200, 800]);
    const windows = await run(process.env.ORV_XDOTOOL,
                              ['search', '--onlyvisible', '--name', '^Orvelle Media Downloader$']);
    assert.equal(windows.trim().split('\n').length, 1);
  });

  test('the page is a secure context, so the palette can hash with crypto.subtle', async () => {
    const digest = await session.run(`
        const bytes = new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode('abc')));
        return [isSecureContext, Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('')];`);
    assert.deepEqual(digest,
                     [true, 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad']);
  });

  test('the saved queue is restored before the page asks, and nothing starts by itself', async () => {
    const answer = await session.invoke('get_queue_status');
    const status = JSON.parse(answer.ok);
    assert.equal(status.queued, 2);
    assert.equal(status.active, 0);
    assert.equal(status.downloadPath, '~/Backups/Orvelle');
    assert.equal(status.totalBytes, 2000);
  });
});

describe('the product', () => {
  const PRODUCT = process.env.ORV_PRODUCT_BINARY;

  test('without a display it ends at once with a message and a failure status', () => {
    const env = sandbox.env();
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const ended = spawnSync(PRODUCT, [], {env, encoding: 'utf8', timeout: 20000});
    assert.equal(ended.status, 1);
    assert.match(ended.stderr, /^Orvelle Media Downloader: cannot open the window: no display/);
  });

  test('only the test build can be driven: the product does not link automation', () => {
    const imports = (binary) => spawnSync('nm', ['-D', '--undefined-only', binary], {encoding: 'utf8'}).stdout;
    assert.match(imports(APP), /webkit_web_context_set_automation_allowed/);
    assert.doesNotMatch(imports(PRODUCT), /automation/);
  });
});

describe('bridge', () => {
  test('a command resolves with its JSON result in the core\'s key order', async () => {
    const answer = await session.invoke('get_queue_status');
    assert.deepEqual(Object.keys(JSON.parse(answer.ok)), [
      'queued', 'active', 'completed', 'failed', 'total', 'bytesDownloaded', 'totalBytes',
      'percentage', 'studioId', 'downloadPath', 'maxConcurrent', 'bandwidthLimit', 'paused',
      'state', 'retryInMs', 'job',
    ]);
  });

  test('a name the core does not handle rejects with its text and runs nothing', async () => {
    for (const name of ['no_such_command', 'GET_QUEUE_STATUS', '']) {
      assert.deepEqual(await session.invoke(name), {error: `Unknown command: ${name}`, type: 'string'});
    }
  });
});

describe('folder picker', () => {
  test('select_folder answers the folder chosen in the native picker', async () => {
    await startSelectFolder(session);
    const shown = await waitFor(async () => {
      const answer = await pickedAnswer(session);
      if (answer) return {answer};
      const id = await findPicker();
      return id && {id};
    }, {what: 'the folder picker or an answer'});
    // An answer before any choice means no picker was shown (or no command).
    assert.equal(shown.answer, undefined, `answered without a picker: ${JSON.stringify(shown.answer)}`);
    await pressInPicker(shown.id, 'Return');
    assert.deepEqual(await waitForAnswer(session), {value: sandbox.pickerFolder});
  });
});

describe('assets', () => {
  test('each asset is served with its content type and the content security policy', async () => {
    const served = await session.run(`
        const names = ['index.html', 'app.js', 'session.js', 'queue.js', 'controls.js', 'transfer.js',
                       'palette.js', 'access.js', 'layout.js', 'schedule.js', 'verify.js', 'styles.css',
                       'logo.png'];
        return Promise.all(names.map(async (name) => {
          const response = await fetch(name);
          const body = new Uint8Array(await response.arrayBuffer());
          return [name, response.status, response.headers.get('content-type'),
                  response.headers.get('content-security-policy'), body.length > 0];
        }));`);
    assert.deepEqual(served, [
      ['index.html', 200, 'text/html; charset=utf-8', CSP, true],
      ...['app.js', 'session.js', 'queue.js', 'controls.js', 'transfer.js', 'palette.js', 'access.js',
          'layout.js', 'schedule.js', 'verify.js']
          .map((name) => [name, 200, 'text/javascript; charset=utf-8', CSP, true]),
      ['styles.css', 200, 'text/css; charset=utf-8', CSP, true],
      ['logo.png', 200, 'image/png', CSP, true],
    ]);
  });

  test('only the page\'s assets exist under the app\'s origin', async () => {
    const missing = await session.run(`
        return Promise.all(['bridge.js', 'logo.svg', 'INDEX.HTML', 'nope.html'].map(
            (name) => fetch(name).then((r) => r.status, () => 'failed')));`);
    assert.deepEqual(missing, ['failed', 'failed', 'failed', 'failed']);
  });

  test('the page\'s scripts, styles and logo loaded under the policy', async () => {
    const loaded = await session.run(`
        const logo = document.querySelector('img.logo');
        return [typeof window.orv.f.refresh_elements, 'div__login_prompt' in window.orv.e,
                logo.complete && logo.naturalWidth > 0,
                getComputedStyle(document.querySelector('.header')).display,
                matchMedia('(prefers-color-scheme: dark)').matches,
                getComputedStyle(document.body).backgroundColor];`);
    // The page is dark or light as GTK's theme is (Xvfb's default Adwaita: light).
    const background = loaded[4] ? 'rgb(0, 0, 0)' : 'rgb(240, 240, 240)';
    assert.deepEqual(loaded, ['function', true, true, 'flex', loaded[4], background]);
  });

  test('the page carries the build\'s administrator key digest', async () => {
    const digest = await session.run(
        'return document.querySelector(\'meta[name="orv-admin-key-digest"]\').content;');
    assert.equal(digest, process.env.ORV_ADMIN_KEY_DIGEST);
  });

  test('the policy is enforced: a plain-http image is blocked and reported', async () => {
    const violation = await session.run(`
        return new Promise((resolve) => {
          document.addEventListener('securitypolicyviolation', (e) => resolve(
              [e.effectiveDirective, e.blockedURI, e.originalPolicy]), {once: true});
          const image = new Image();
          image.src = 'http://127.0.0.1:9/pixel.png';
        });`);
    assert.deepEqual(violation, ['img-src', 'http://127.0.0.1:9/pixel.png', CSP]);
  });
});

describe('navigation', () => {
  let server;
  let hits = 0;
  let foreign;

  before(async () => {
    server = http.createServer((request, response) => {
      hits += 1;
      response.end('<script>window.__FOREIGN__ = true</script>');
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    foreign = `http://127.0.0.1:${server.address().port}/`;
  });

  after(() => new Promise((resolve) => {
    server.close(resolve);
    server.closeAllConnections();  // WebKit may have preconnected
  }));

  // Starts a navigation from the page and returns once the app has decided
  // on it. The page asks the app about a navigation over the same channel
  // as the bridge, and the app answers in order, so a bridge call made after
  // the navigation has started answers after the decision. (A location change
  // starts on a timer of its own, due before the page's later timer.)
  async function navigateAndSettle(script) {
    const answer = await session.run(`${script}
        await new Promise((resolve) => setTimeout(resolve, 50));
        return window.__ORVELLE__.core.invoke('no_such_command').then(() => 'resolved', (error) => error);`,
    foreign);
    assert.equal(answer, 'Unknown command: no_such_command');
  }

  // A refused navigation has no event of its own: once it is decided, watch a
  // while that the page stays and the foreign server is never asked (an
  // allowed one would have asked it at once).
  async function assertStays(what) {
    const end = Date.now() + 1500;
    while (Date.now() < end) {
      assert.equal(hits, 0, `${what}: the foreign server was asked`);
      assert.equal(await session.url(), PAGE, `${what}: the window left the app`);
    }
    assert.deepEqual(await session.invoke('no_such_command'),
                     {error: 'Unknown command: no_such_command', type: 'string'});
  }

  test('a foreign navigation is refused and the bridge stays with the app', async () => {
    await navigateAndSettle('location.href = args[0];');
    await assertStays('location change');
    await navigateAndSettle(`
        const link = document.createElement('a');
        link.href = args[0];
        link.textContent = 'away';
        document.body.append(link);
        link.click();
        link.remove();`);
    await assertStays('link click');
  });

  test('the page cannot open another window', async () => {
    const opened = await session.run('return window.open(args[0]) === null;', foreign);
    assert.equal(opened, true);
    assert.equal((await session.windowHandles()).length, 1);
    assert.equal(hits, 0);
  });
});

describe('evidence', () => {
  test('screenshot of the window, launch-to-paint time and memory', async () => {
    fs.mkdirSync(ARTIFACTS, {recursive: true});
    const shot = path.join(ARTIFACTS, 'window.png');
    const id = (await run(process.env.ORV_XDOTOOL,
                          ['search', '--onlyvisible', '--name', '^Orvelle Media Downloader$'])).trim();
    const identify = path.join(path.dirname(process.env.ORV_IMPORT), 'identify');
    // The web view presents its frames asynchronously; a capture between two
    // may come out blank, so capture until the page is in it.
    const [width, height, colours] = await waitFor(async () => {
      await run(process.env.ORV_IMPORT, ['-window', id, shot]);
      const described = (await run(identify, ['-format', '%w %h %k', shot])).trim().split(' ').map(Number);
      return described[2] > 50 && described;
    }, {every: 200, what: 'a capture of the window showing the page'});
    assert.deepEqual([width, height], [1200, 800]);
    assert.ok(colours > 50);

    const paint = await session.run(`
        const entry = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
        return performance.timeOrigin + entry.startTime;`);
    const processes = [procStat(appPid), ...childrenOf(appPid)];
    const mib = (kib) => Math.round(kib / 1024);
    const memory = Object.fromEntries(processes.map((p) => {
      const {rss, pss} = memoryKiB(p.pid);
      return [p.comm, {rssMiB: mib(rss), pssMiB: mib(pss)}];
    }));
    const measured = {
      launchToFirstPaintMs: Math.round(paint - startedAtMs(appPid)),
      sessionRequestToFirstPaintMs: Math.round(paint - launchRequestedAt),
      memory,
      pssTotalMiB: Object.values(memory).reduce((sum, m) => sum + m.pssMiB, 0),
    };
    fs.writeFileSync(path.join(ARTIFACTS, 'measurements.json'), JSON.stringify(measured, null, 2) + '\n');
    console.log(`window screenshot: ${shot}`);
    console.log(`measured: ${JSON.stringify(measured)}`);
  });
});
