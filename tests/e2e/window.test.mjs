// The window as the desktop sees it: one app per user (a second start hands
// over to the first, on a private session bus), notices sent as desktop
// notifications only while the window is not focused, the window's size
// kept between runs, never below the size the page needs, Ctrl+W and Ctrl+Q,
// and the page dark or light as GTK's theme is.
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {after, describe, test} from 'node:test';

import {descendantsOf, isRunning, killIfRunning, run, Sandbox, waitFor} from './support/sandbox.mjs';
import {Driver} from './support/webdriver.mjs';

const APP = process.env.ORV_APP_BINARY;
const HARNESS = process.env.ORV_HARNESS_BINARY;
const PRODUCT = process.env.ORV_PRODUCT_BINARY;
const TITLE = '^Orvelle Media Downloader$';
// The window's minimum size (src/shell/gtk/main_window.h).
const MINIMUM = {width: 900, height: 740};

const cleanups = [];
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

// Cleanups that run, last first, as soon as test `t` ends, so that no window
// or bus of one test is left for the next.
function cleanupsOf(t) {
  const own = [];
  t.after(async () => {
    for (const cleanup of own.reverse()) await cleanup();
  });
  return own;
}

// A session bus of the test's own, ended by its PID.
async function privateBus(cleanups) {
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'],
                       {stdio: ['ignore', 'pipe', 'inherit']});
  let output = '';
  daemon.stdout.on('data', (chunk) => { output += chunk; });
  const address = await waitFor(() => output.includes('\n') && output.split('\n')[0],
                                {what: 'the session bus address'});
  cleanups.push(async () => {
    killIfRunning(daemon.pid);
    await waitFor(() => !isRunning(daemon.pid), {deadline: 10000, what: 'the bus to stop'});
  });
  return address;
}

// Starts the product itself (not through the driver) and returns the child.
function startProduct(env) {
  const child = spawn(PRODUCT, [], {env, stdio: ['ignore', 'ignore', 'pipe']});
  child.stderrText = '';
  child.stderr.on('data', (chunk) => { child.stderrText += chunk; });
  return child;
}

async function stopProduct(child) {
  const family = [child.pid, ...descendantsOf(child.pid).map((stat) => stat.pid)];
  for (const pid of family) killIfRunning(pid);
  await waitFor(() => family.every((pid) => !isRunning(pid)), {deadline: 15000, what: 'the app to end'});
}

const windowsNamed = async (name) => {
  try {
    return (await run(process.env.ORV_XDOTOOL, ['search', '--onlyvisible', '--name', name]))
        .trim().split('\n').filter(Boolean);
  } catch {
    return [];  // xdotool fails when it finds none
  }
};

describe('one app per user', () => {
  test('a second start raises the running window and ends, touching nothing', async (t) => {
    const cleanups = cleanupsOf(t);
    const sandbox = new Sandbox();
    cleanups.push(() => sandbox.remove());
    const env = sandbox.env({DBUS_SESSION_BUS_ADDRESS: await privateBus(cleanups)});
    const first = startProduct(env);
    cleanups.push(() => stopProduct(first));
    await waitFor(async () => (await windowsNamed(TITLE)).length === 1, {what: 'the first window'});
    const stateDir = path.join(sandbox.home, '.orvelle-downloader');
    const before = fs.existsSync(stateDir) ? fs.readdirSync(stateDir).sort() : [];

    const second = startProduct(env);
    const ended = await waitFor(() => second.exitCode !== null && {status: second.exitCode},
                                {what: 'the second start to end'});
    assert.equal(ended.status, 0, second.stderrText);
    assert.equal(isRunning(first.pid), true);
    assert.equal((await windowsNamed(TITLE)).length, 1);
    assert.deepEqual(fs.existsSync(stateDir) ? fs.readdirSync(stateDir).sort() : [], before);
  });
});

describe('one app per home without a session bus', () => {
  test('a second start says the app is running and touches nothing', async (t) => {
    const cleanups = cleanupsOf(t);
    const sandbox = new Sandbox();
    cleanups.push(() => sandbox.remove());
    // A bus address that leads nowhere: GLib runs each start on its own.
    const env = sandbox.env({DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(sandbox.root, 'no-bus')}`});
    const first = startProduct(env);
    cleanups.push(() => stopProduct(first));
    await waitFor(async () => (await windowsNamed(TITLE)).length === 1, {what: 'the first window'});
    const stateDir = path.join(sandbox.home, '.orvelle-downloader');
    const listing = () => fs.readdirSync(stateDir).sort();
    const before = listing();

    const second = startProduct(env);
    cleanups.push(() => stopProduct(second));
    await waitFor(() => second.stderrText.includes('another running copy is using'),
                  {what: 'the second start to say why it does not open'});
    assert.equal(isRunning(first.pid), true);
    assert.equal((await windowsNamed(TITLE)).length, 1);
    assert.deepEqual(listing(), before);
  });
});

// Every call to a notification server on the bus, as dbus-monitor prints it.
function watchNotifications(address, cleanups) {
  const monitor = spawn('dbus-monitor', ['--address', address, 'interface=org.freedesktop.Notifications',
                                         'interface=org.gtk.Notifications'],
                        {stdio: ['ignore', 'pipe', 'ignore']});
  let output = '';
  monitor.stdout.on('data', (chunk) => { output += chunk; });
  cleanups.push(async () => {
    killIfRunning(monitor.pid);
    await waitFor(() => !isRunning(monitor.pid), {deadline: 10000, what: 'the monitor to stop'});
  });
  return {calls: () => output.split('\n').filter((line) => /member=(Notify|AddNotification)\b/.test(line)),
          text: () => output};
}

describe('desktop notifications', () => {
  test('a notice shows on the desktop only while the window is not focused', async (t) => {
    const cleanups = cleanupsOf(t);
    const sandbox = new Sandbox();
    cleanups.push(() => sandbox.remove());
    const address = await privateBus(cleanups);
    const monitor = watchNotifications(address, cleanups);
    const noticeLog = path.join(sandbox.root, 'notices.jsonl');
    // The harness's pause_all fixture emits "download-complete" over an empty
    // queue: each is the end of a job.
    const env = sandbox.env({DBUS_SESSION_BUS_ADDRESS: address, ORV_TEST_NOTICE_LOG: noticeLog});
    const driver = await Driver.start(env);
    let session;
    cleanups.push(() => driver.shutdown(session));
    session = await driver.newSession(HARNESS);
    await waitFor(() => session.run('return document.readyState === \'complete\';'), {what: 'the page'});
    const [harnessWindow] = await waitFor(async () => {
      const found = await windowsNamed(TITLE);
      return found.length === 1 && found;
    }, {what: 'the harness window'});
    const logged = () => (fs.existsSync(noticeLog) ? fs.readFileSync(noticeLog, 'utf8') : '')
        .split('\n').filter(Boolean).map((line) => JSON.parse(line));

    await run(process.env.ORV_XDOTOOL, ['windowfocus', '--sync', harnessWindow]);
    await session.invoke('pause_all');
    const focused = await waitFor(() => logged().length > 0 && logged(), {what: 'the notices handed over'});
    assert.ok(focused.every((notice) => notice.focused && !notice.shown), JSON.stringify(focused));

    // Another window takes the focus: the product's, which owns the app's id.
    const other = startProduct(sandbox.env({DBUS_SESSION_BUS_ADDRESS: address}));
    cleanups.push(() => stopProduct(other));
    const otherWindow = await waitFor(async () => {
      const found = (await windowsNamed(TITLE)).filter((id) => id !== harnessWindow);
      return found.length === 1 && found[0];
    }, {what: 'the other window'});
    await run(process.env.ORV_XDOTOOL, ['windowfocus', '--sync', otherWindow]);
    const before = logged().length;
    await session.invoke('pause_all');
    const away = await waitFor(() => logged().length > before && logged().slice(before), {what: 'more notices'});
    assert.deepEqual(away[0], {body: '0 files downloaded', focused: false, offersFolder: true, shown: true, title: 'Download complete'});
    await waitFor(() => monitor.calls().length > 0, {what: 'a call to a notification server'});
    assert.match(monitor.text(), /string "Download complete"/);
  });
});

describe('the notification\'s "Open folder"', () => {
  // What the app restores at start: no queue, the folder the user chose.
  const SAVED = {queue: [], active: [], completed: [], failed: [], bytes_downloaded: 0, completed_bytes: 0,
                 total_bytes: 0, timestamp: 1700000000123, completed_paths: [], studio_id: null,
                 download_path: '~/Backups'};

  test('its action shows the kept download folder in the file manager', async (t) => {
    const cleanups = cleanupsOf(t);
    const sandbox = new Sandbox();
    cleanups.push(() => sandbox.remove());
    const stateDir = path.join(sandbox.home, '.orvelle-downloader');
    fs.mkdirSync(stateDir, {recursive: true});
    fs.writeFileSync(path.join(stateDir, 'state.json'), JSON.stringify(SAVED, null, 2));
    fs.mkdirSync(path.join(sandbox.home, 'Backups'));
    const address = await privateBus(cleanups);
    const app = startProduct(sandbox.env({DBUS_SESSION_BUS_ADDRESS: address}));
    cleanups.push(() => stopProduct(app));
    await waitFor(async () => (await windowsNamed(TITLE)).length === 1, {what: 'the window'});
    // The call a notification server makes when its button is pressed.
    const objectPath = `/${process.env.ORV_APP_ID.replaceAll('.', '/').replaceAll('-', '_')}`;
    await run('gdbus', ['call', '--address', address, '--dest', process.env.ORV_APP_ID,
                        '--object-path', objectPath, '--method', 'org.gtk.Actions.Activate',
                        'open-folder', '[]', '{}']);
    const opened = await waitFor(() => sandbox.openedUrls().length > 0 && sandbox.openedUrls(),
                                 {what: 'the file manager to be asked'});
    assert.deepEqual(opened, [path.join(sandbox.home, 'Backups')]);
  });
});

describe('the window\'s size', () => {
  const sandbox = new Sandbox();
  cleanups.push(() => sandbox.remove());
  const sizeFile = path.join(sandbox.home, '.config', 'orvelle-downloader', 'window.ini');

  async function withWindow(act, extraEnv = {}) {
    const driver = await Driver.start(sandbox.env(extraEnv));
    let session;
    try {
      session = await driver.newSession(APP);
      await waitFor(() => session.run('return document.readyState === \'complete\';'), {what: 'the page'});
      return await act(session);
    } finally {
      await driver.shutdown(session);
    }
  }

  const resize = (session, width, height) => session.command('POST', '/window/rect', {width, height});
  const viewport = (session) => session.run('return [window.innerWidth, window.innerHeight];');

  test('the size a run ends with is the next run\'s first size', async () => {
    await withWindow(async (session) => {
      assert.deepEqual(await viewport(session), [1200, 800]);
      await resize(session, 1000, 760);
      await waitFor(async () => (await viewport(session))[0] === 1000, {what: 'the resize'});
    });
    assert.match(fs.readFileSync(sizeFile, 'utf8'), /width=1000\nheight=760\n/);
    await withWindow(async (session) => assert.deepEqual(await viewport(session), [1000, 760]));
  });

  test('neither a resize nor a kept size goes below the minimum', async () => {
    await withWindow(async (session) => {
      await resize(session, 500, 400);
      // The request is turned down to the minimum: wait until the window settles there.
      await waitFor(async () => {
        const [width, height] = await viewport(session);
        return width === MINIMUM.width && height === MINIMUM.height;
      }, {what: 'the window at its minimum size'});
    });
    fs.writeFileSync(sizeFile, '[window]\nwidth=300\nheight=200\nmaximized=false\n');
    await withWindow(async (session) => assert.deepEqual(await viewport(session), [MINIMUM.width, MINIMUM.height]));
  });
});

describe('the page follows GTK\'s theme', () => {
  const sandbox = new Sandbox();
  cleanups.push(() => sandbox.remove());

  for (const [theme, dark, background] of [['Adwaita:dark', true, 'rgb(0, 0, 0)'],
                                           ['Adwaita', false, 'rgb(240, 240, 240)']]) {
    test(`${theme}: prefers-color-scheme ${dark ? 'dark' : 'light'}`, async () => {
      const driver = await Driver.start(sandbox.env({GTK_THEME: theme}));
      let session;
      try {
        session = await driver.newSession(APP);
        await waitFor(() => session.run('return document.readyState === \'complete\';'), {what: 'the page'});
        assert.deepEqual(await session.run(`return [matchMedia('(prefers-color-scheme: dark)').matches,
                                                    getComputedStyle(document.body).backgroundColor];`),
                         [dark, background]);
      } finally {
        await driver.shutdown(session);
      }
    });
  }
});

describe('the page follows the desktop\'s colour scheme', () => {
  // The settings portal's "color-scheme": 1 asks for dark, 2 for light.
  test('the portal\'s choice at start, then its change while running', async (t) => {
    const cleanups = cleanupsOf(t);
    const sandbox = new Sandbox();
    cleanups.push(() => sandbox.remove());
    const address = await privateBus(cleanups);
    const portal = spawn(process.env.ORV_FAKE_PORTAL_BINARY, [address, '1'],
                         {stdio: ['pipe', 'pipe', 'inherit']});
    let said = '';
    portal.stdout.on('data', (chunk) => { said += chunk; });
    cleanups.push(async () => {
      portal.stdin.end();  // it ends when its input closes
      await waitFor(() => portal.exitCode !== null || portal.signalCode !== null,
                    {deadline: 10000, what: 'the portal to end'});
    });
    await waitFor(() => said.includes('ready'), {what: 'the portal on the bus'});
    // Adwaita is light: only the portal can make the page dark.
    const driver = await Driver.start(sandbox.env({DBUS_SESSION_BUS_ADDRESS: address, GTK_THEME: 'Adwaita'}));
    let session;
    cleanups.push(() => driver.shutdown(session));
    session = await driver.newSession(APP);
    await waitFor(() => session.run('return document.readyState === \'complete\';'), {what: 'the page'});
    const dark = () => session.run('return matchMedia(\'(prefers-color-scheme: dark)\').matches;');
    assert.equal(await dark(), true);
    portal.stdin.write('2\n');
    await waitFor(async () => (await dark()) === false, {what: 'the page to turn light'});
  });
});

describe('keyboard shortcuts of the window', () => {
  for (const keys of ['ctrl+w', 'ctrl+q']) {
    test(`${keys} closes the window, and the app ends as by its close button`, async (t) => {
      const cleanups = cleanupsOf(t);
      const sandbox = new Sandbox();
      cleanups.push(() => sandbox.remove());
      const app = startProduct(sandbox.env());
      cleanups.push(() => stopProduct(app));
      const [id] = await waitFor(async () => {
        const found = await windowsNamed(TITLE);
        return found.length === 1 && found;
      }, {what: 'the window'});
      await run(process.env.ORV_XDOTOOL, ['windowfocus', '--sync', id]);
      await run(process.env.ORV_XDOTOOL, ['key', '--clearmodifiers', keys]);
      const ended = await waitFor(() => app.exitCode !== null && {status: app.exitCode}, {what: 'the app to end'});
      assert.equal(ended.status, 0, app.stderrText);
      assert.ok(fs.existsSync(path.join(sandbox.home, '.config', 'orvelle-downloader', 'window.ini')));
    });
  }
});
