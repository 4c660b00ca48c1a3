// The window as the desktop sees it: one app per user (a second start hands
// over to the first, on a private session bus).
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {after, describe, test} from 'node:test';

import {descendantsOf, isRunning, killIfRunning, run, Sandbox, waitFor} from './support/sandbox.mjs';

const PRODUCT = process.env.ORV_PRODUCT_BINARY;
const TITLE = '^Orvelle Media Downloader$';

const cleanups = [];
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

// A session bus of the test's own, ended by its PID.
async function privateBus() {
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
  test('a second start raises the running window and ends, touching nothing', async () => {
    const sandbox = new Sandbox();
    cleanups.push(() => sandbox.remove());
    const env = sandbox.env({DBUS_SESSION_BUS_ADDRESS: await privateBus()});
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
