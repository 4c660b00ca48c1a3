// A small W3C WebDriver client for WebKitWebDriver, and the driver process
// itself: started on a free loopback port, stopped by its PID.
import {spawn} from 'node:child_process';

import {descendantsOf, freePort, isRunning, killIfRunning, waitFor} from './sandbox.mjs';

export class WebDriverError extends Error {
  constructor(command, value) {
    super(`${command}: ${value && value.error}: ${value && value.message}`);
    this.value = value;
  }
}

export class Driver {
  // Starts WebKitWebDriver with `env` (the app it launches inherits it).
  static async start(env) {
    const port = await freePort();
    const child = spawn(process.env.ORV_WEBDRIVER || 'WebKitWebDriver',
                        [`--port=${port}`, '--host=127.0.0.1'],
                        {env, stdio: ['ignore', 'ignore', 'pipe']});
    let log = '';
    child.stderr.on('data', (chunk) => { log += chunk; });
    const driver = new Driver(child, `http://127.0.0.1:${port}`);
    driver.log = () => log;
    await waitFor(async () => {
      if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited: ${log}`);
      try {
        return (await driver.request('GET', '/status')).ready === true;
      } catch {
        return false;
      }
    }, {what: 'WebKitWebDriver to listen'});
    return driver;
  }

  constructor(child, base) {
    this.child = child;
    this.base = base;
  }

  get pid() {
    return this.child.pid;
  }

  async request(method, path, body) {
    const response = await fetch(this.base + path, {
      method,
      headers: {'content-type': 'application/json; charset=utf-8'},
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const reply = await response.json();
    if (!response.ok) throw new WebDriverError(`${method} ${path}`, reply.value);
    return reply.value;
  }

  // Launches `binary` (the app is started by the driver) and opens a session.
  async newSession(binary) {
    const value = await this.request('POST', '/session', {
      capabilities: {alwaysMatch: {'webkitgtk:browserOptions': {binary, args: []}}},
    });
    return new Session(this, value.sessionId, value.capabilities);
  }

  async stop() {
    if (this.child.exitCode !== null || this.child.signalCode !== null) return;
    const exited = new Promise((resolve) => this.child.once('exit', resolve));
    this.child.kill('SIGTERM');
    await exited;
  }

  // Ends the session (the app closes its window), stops the driver, and
  // waits until the app and its web processes are gone, ending any that
  // linger, so that nothing writes into the sandbox afterwards.
  async shutdown(session) {
    const launched = descendantsOf(this.pid).map((stat) => stat.pid);
    try {
      if (session) await session.close();
    } finally {
      await this.stop();
      try {
        await waitFor(() => !launched.some(isRunning), {deadline: 10000, what: 'the app to exit'});
      } finally {
        launched.forEach(killIfRunning);
        await waitFor(() => !launched.some(isRunning), {deadline: 5000, what: 'the app to end'});
      }
    }
  }
}

export class Session {
  constructor(driver, id, capabilities) {
    this.driver = driver;
    this.id = id;
    this.capabilities = capabilities;
  }

  command(method, path, body) {
    return this.driver.request(method, `/session/${this.id}${path}`, body);
  }

  url() {
    return this.command('GET', '/url');
  }

  title() {
    return this.command('GET', '/title');
  }

  windowHandles() {
    return this.command('GET', '/window/handles');
  }

  // Runs `body` in the page as the body of an async function with `args`;
  // resolves with what it returns (JSON values only).
  async run(body, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))
        .then((value) => done({value}), (error) => done({thrown: String(error && error.stack || error)}));`;
    const outcome = await this.command('POST', '/execute/async', {script, args});
    if (outcome && 'thrown' in outcome) throw new Error(`page script failed: ${outcome.thrown}`);
    return outcome ? outcome.value : undefined;
  }

  // Calls a command through the page's bridge. Resolves with {ok} carrying
  // the result as JSON text (so key order is the core's) or {error} with the
  // rejection exactly as the page received it.
  invoke(name, args) {
    return this.run(`
      try {
        const value = await window.__ORVELLE__.core.invoke(args[0], args[1]);
        return {ok: JSON.stringify(value)};
      } catch (error) {
        return {error, type: typeof error};
      }`, name, args === undefined ? null : args).then((outcome) => outcome);
  }

  // The first element matching a CSS selector, as a W3C element reference.
  async element(selector) {
    return this.command('POST', '/element', {using: 'css selector', value: selector});
  }

  // Clicks an element as a user would (scrolled into view, hit-tested).
  async click(selector) {
    const id = Object.values(await this.element(selector))[0];
    await this.command('POST', `/element/${id}/click`, {});
  }

  // Replaces a field's text by typing `text` into it.
  async type(selector, text) {
    const id = Object.values(await this.element(selector))[0];
    await this.command('POST', `/element/${id}/clear`, {});
    await this.command('POST', `/element/${id}/value`, {text});
  }

  // Presses and releases each key in turn, on whatever has the focus
  // (WebDriver key values: '\uE008' is Shift, '\uE00C' Escape).
  async pressKeys(...keys) {
    const actions = keys.flatMap((value) => [{type: 'keyDown', value}, {type: 'keyUp', value}]);
    await this.command('POST', '/actions', {actions: [{type: 'key', id: 'keyboard', actions}]});
    await this.command('DELETE', '/actions');
  }

  // A PNG of the page as the window shows it.
  async screenshot() {
    return Buffer.from(await this.command('GET', '/screenshot'), 'base64');
  }

  async close() {
    await this.command('DELETE', '');
  }
}
