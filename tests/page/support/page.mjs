// One headless Chromium per test file, one fresh context per test: the page
// from the local server with the fake bridge, its clock paused so that a test
// moves time itself (page.clock.runFor) and no timer fires on its own.
import {setTimeout as delay} from 'node:timers/promises';

import {chromium} from 'playwright-core';

import {DEFAULT_ANSWERS, installFakeBridge} from './fake-bridge.mjs';
import {startServer} from './server.mjs';

// Chromium's own background traffic has nowhere to go here; keep it quiet.
const CHROMIUM_ARGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
                       '--disable-background-networking', '--disable-component-update',
                       '--disable-sync', '--disable-dev-shm-usage'];

export const START_TIME = new Date('2026-01-05T10:00:00Z').getTime();

export async function launch() {
  const browser = await chromium.launch({
    executablePath: process.env.ORV_CHROMIUM || '/usr/bin/chromium',
    args: CHROMIUM_ARGS,
    headless: true,
  });
  const server = await startServer();
  return {
    browser,
    server,
    page: null,
    close: async () => {
      await browser.close();
      await server.close();
    },
  };
}

// The fake bridge's answer table travels in the page's query string, so one
// page (and one renderer) serves every test of a file: each test navigates
// afresh, which leaves nothing of the previous test behind.
function installFromQuery() {
  const table = new URLSearchParams(location.search).get('fake');
  if (table !== null) window.__installFakeBridge(JSON.parse(table));
}

async function sharedPage(chrome) {
  if (chrome.page) return chrome.page;
  const context = await chrome.browser.newContext({viewport: {width: 1200, height: 800}});
  const page = await context.newPage();
  page.on('pageerror', (error) => page.problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') page.consoleErrors.push(message.text());
  });
  // No page is loaded yet, so nothing fires on the jump to the pause.
  await page.clock.install({time: START_TIME - 60000});
  await page.clock.pauseAt(START_TIME);
  await page.addInitScript(`window.__installFakeBridge = ${installFakeBridge};`);
  await page.addInitScript(installFromQuery);
  chrome.page = page;
  return page;
}

// Opens the page with the fake bridge answering from `answers` (over the
// defaults) and waits until its start-up has run.
export async function openPage(chrome, {answers = {}} = {}) {
  const page = await sharedPage(chrome);
  page.problems = [];
  page.consoleErrors = [];
  const table = JSON.stringify({...DEFAULT_ANSWERS, ...answers});
  await page.goto(`${chrome.server.url}?fake=${encodeURIComponent(table)}`);
  await until(page, () => window.__fake.calls.some((c) => c.name === 'check_for_update'));
  await settle(page);
  return page;
}

// Polls `predicate` in the page (with real time on this side) until it
// returns a truthy value, which is returned.
export async function until(page, predicate, arg, {deadline = 10000, what = String(predicate)} = {}) {
  const end = Date.now() + deadline;
  for (;;) {
    const value = await page.evaluate(predicate, arg);
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await delay(10);
  }
}

// Lets pending promise chains in the page run to their end: a few
// macrotask turns on the page's real message loop.
export async function settle(page) {
  for (let i = 0; i < 5; i += 1) {
    await page.evaluate(() => new Promise((resolve) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve();
      channel.port2.postMessage(null);
    }));
  }
}

export const calls = (page, name) => page.evaluate(
    (only) => window.__fake.calls.filter((c) => !only || c.name === only), name);

export const callNames = async (page) => (await calls(page)).map((c) => c.name);

export const clearCalls = (page) => page.evaluate(() => window.__fake.calls.splice(0));

export const emit = (page, name, payload) => page.evaluate(
    ([n, p]) => window.__fake.emit(n, p), [name, payload]);

// The activity log, newest first: [type, message] per entry, without the time.
export const logLines = (page) => page.evaluate(() => Array.from(
    document.querySelectorAll('[orv="activity_log"] .log-entry'),
    (entry) => [entry.classList[1], entry.textContent.replace(/^\[[^\]]*\] /, '')]));

export const text = (page, key) => page.evaluate((k) => window.orv.e[k].textContent, key);

export const shown = (page, key) => page.evaluate(
    (k) => getComputedStyle(window.orv.e[k]).display !== 'none', key);

export const modal = (page) => page.evaluate(() => {
  const {div__modal, div__modal__message, button__modal__cancel} = window.orv.e;
  if (getComputedStyle(div__modal).display === 'none') return null;
  return {message: div__modal__message.textContent,
          cancel: getComputedStyle(button__modal__cancel).display !== 'none'};
});
