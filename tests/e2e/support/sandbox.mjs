// What every real-window test needs around the app: a temporary HOME with
// its own XDG folders, a stand-in "browser" (and file manager) that records
// the URLs it is asked to open, free loopback ports, polling with a deadline, and /proc.
import {execFile} from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import {setTimeout as delay} from 'node:timers/promises';

// Polls `predicate` (sync or async) every `every` ms until it returns a truthy
// value, which is returned; throws once `deadline` ms have passed.
export async function waitFor(predicate, {deadline = 20000, every = 50, what = 'condition'} = {}) {
  const end = Date.now() + deadline;
  for (;;) {
    const value = await predicate();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await delay(every);
  }
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      server.close(() => resolve(port));
    });
  });
}

// A fresh HOME for the app (no saved session or queue), with GIO's default
// handler for http, https and folders set to a script that appends the URL to
// a file.
export class Sandbox {
  constructor() {
    this.root = fs.mkdtempSync(path.join(os.tmpdir(), 'orv-e2e-'));
    this.home = path.join(this.root, 'home');
    this.openedLog = path.join(this.root, 'opened-urls.txt');
    this.pickerFolder = path.join(this.root, 'picked', 'Été 2025 backups');
    for (const dir of ['.config', '.local/share/applications', '.cache']) {
      fs.mkdirSync(path.join(this.home, dir), {recursive: true});
    }
    fs.mkdirSync(this.pickerFolder, {recursive: true});
    this.installFakeBrowser();
  }

  installFakeBrowser() {
    const script = path.join(this.root, 'fake-browser.sh');
    fs.writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${this.openedLog}'\n`, {mode: 0o755});
    fs.writeFileSync(path.join(this.home, '.local/share/applications/orv-fake-browser.desktop'),
                     '[Desktop Entry]\nType=Application\nName=Fake Browser\n' +
                         `Exec=${script} %u\nNoDisplay=true\n` +
                         'MimeType=x-scheme-handler/http;x-scheme-handler/https;inode/directory;\n');
    fs.writeFileSync(path.join(this.home, '.config/mimeapps.list'),
                     '[Default Applications]\nx-scheme-handler/http=orv-fake-browser.desktop\n' +
                         'x-scheme-handler/https=orv-fake-browser.desktop\n' +
                         'inode/directory=orv-fake-browser.desktop\n');
  }

  // The environment for WebKitWebDriver and the app it launches.
  env(extra = {}) {
    return {
      ...process.env,
      HOME: this.home,
      XDG_CONFIG_HOME: path.join(this.home, '.config'),
      XDG_DATA_HOME: path.join(this.home, '.local/share'),
      XDG_CACHE_HOME: path.join(this.home, '.cache'),
      GSETTINGS_BACKEND: 'memory',
      ORV_TEST_PICKER_FOLDER: this.pickerFolder,
      ...extra,
    };
  }

  openedUrls() {
    try {
      return fs.readFileSync(this.openedLog, 'utf8').split('\n').filter(Boolean);
    } catch {
      return [];
    }
  }

  remove() {
    fs.rmSync(this.root, {recursive: true, force: true, maxRetries: 5, retryDelay: 100});
  }
}

export function run(file, args, options = {}) {
  return new Promise((resolve, reject) => {
    execFile(file, args, {timeout: 20000, ...options}, (error, stdout, stderr) => {
      if (error) reject(new Error(`${file} ${args.join(' ')}: ${error.message} ${stderr}`));
      else resolve(stdout);
    });
  });
}

// Processes by /proc: parent, name, resident memory, start time.
export function procStat(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const close = text.lastIndexOf(')');
    const fields = text.slice(close + 2).split(' ');
    return {pid, comm: text.slice(text.indexOf('(') + 1, close), ppid: Number(fields[1]),
            startTicks: Number(fields[19])};
  } catch {
    return null;
  }
}

// Every process below `pid`, children first.
export function descendantsOf(pid) {
  const all = fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))
      .map((name) => procStat(Number(name))).filter(Boolean);
  const found = [];
  for (let parents = [pid]; parents.length > 0;) {
    const next = all.filter((stat) => parents.includes(stat.ppid));
    found.push(...next);
    parents = next.map((stat) => stat.pid);
  }
  return found;
}

// True while `pid` exists and is not a zombie.
export function isRunning(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return text.slice(text.lastIndexOf(')') + 2, text.lastIndexOf(')') + 3) !== 'Z';
  } catch {
    return false;
  }
}

export function childrenOf(pid) {
  return fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))
      .map((name) => procStat(Number(name))).filter((stat) => stat && stat.ppid === pid);
}

// Resident memory of `pid` in KiB: all of it (rss), and with pages shared
// with other processes divided among them (pss).
export function memoryKiB(pid) {
  const field = (text, name) => Number((new RegExp(`${name}:\\s+(\\d+) kB`).exec(text) || [0, 0])[1]);
  const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  return {rss: field(rollup, 'Rss'), pss: field(rollup, 'Pss')};
}

// Wall-clock time (ms since the epoch) at which `pid` started, to 10 ms:
// its start in clock ticks after boot, with boot placed by /proc/uptime.
export function startedAtMs(pid) {
  const uptimeSeconds = Number(fs.readFileSync('/proc/uptime', 'utf8').split(' ')[0]);
  const bootedAt = Date.now() - uptimeSeconds * 1000;
  const ticksPerSecond = 100;  // USER_HZ on Linux
  return bootedAt + (procStat(pid).startTicks * 1000) / ticksPerSecond;
}

export function killIfRunning(pid) {
  try {
    process.kill(pid, 'SIGTERM');
  } catch {
    // already gone
  }
}

// Ends a server the suite started and waits until it is gone.
export async function stopServer(pid, what) {
  killIfRunning(pid);
  await waitFor(() => !isRunning(pid), {deadline: 10000, what: `${what} to stop`});
}
