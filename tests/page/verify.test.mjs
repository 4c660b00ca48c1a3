// The backup check: Verify Backup shows the counts and lists, Repair is
// offered only when something can be repaired, a receipt gets a link in the
// log; and a receipt the core wrote opens in the browser on its own.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {pathToFileURL} from 'node:url';
import {after, before, describe, test} from 'node:test';

import {SIGNED_IN} from './support/fake-bridge.mjs';
import {calls, clearCalls, emit, launch, logLines, openPage, settle} from './support/page.mjs';

let chrome;
before(async () => { chrome = await launch(); });
after(() => chrome.close());

const HOSTILE = '<img src=x onerror="window.__xss=(window.__xss||0)+1">';

const counts = (fields = {}) => ({in_backup: 0, missing: 0, different_size: 0, partial: 0,
                                  changed: 0, not_checked: 0, no_longer_on_service: 0, ...fields});
const answer = (fields = {}, lists = {}) => ({
  studioId: 1001, downloadFolder: '/home/ana/Orvelle', counts: counts(fields), bytesInBackup: 0,
  missing: [], different_size: [], partial: [], changed: [], not_checked: [],
  no_longer_on_service: [], ...lists,
});

const signedIn = (answers = {}) =>
  openPage(chrome, {answers: {auth_get_state: {ok: SIGNED_IN}, ...answers}});

const checkView = (page) => page.evaluate(() => {
  const {e} = window.orv;
  return {
    counts: e.span__verify__counts.textContent,
    headings: Array.from(e.div__verify__lists.querySelectorAll('h3'), (h) => h.textContent),
    items: Array.from(e.div__verify__lists.querySelectorAll('li'), (li) => li.textContent),
    repair: e.button__repair_backup.getAttribute('aria-disabled') === 'false',
  };
});

async function click(page, handle) {
  await page.click(`[orv="${handle}"]`);
  await settle(page);
}

describe('verifying the backup', () => {
  test('shows what the verification found and offers Repair only when there is something to repair', async () => {
    const found = answer({in_backup: 5, missing: 1, changed: 1, no_longer_on_service: 1}, {
      missing: [{path: `harborlight/Tour/${HOSTILE}.mp4`, size: 2048}],
      changed: [{path: 'harborlight/Tour/b.mp4', size: 10, localSize: 10}],
      no_longer_on_service: [{path: 'harborlight/Old/c.mp4', localSize: 3}],
    });
    const page = await signedIn({verify_backup: {ok: found}});
    assert.equal((await checkView(page)).repair, false);
    await click(page, 'verify_backup');
    assert.deepEqual(await checkView(page), {
      counts: '5 in the backup, 1 missing, 1 changed on the service, 1 no longer on the service',
      headings: ['Missing (1)', 'Changed on the service (1)', 'No longer on the service (1)'],
      items: [`harborlight/Tour/${HOSTILE}.mp4 — 2.0 kB`, 'harborlight/Tour/b.mp4 — 10 B',
              'harborlight/Old/c.mp4 — 3 B'],
      repair: true,
    });
    assert.equal(await page.evaluate(() => window.__xss), undefined);

    await clearCalls(page);
    await click(page, 'repair_backup');
    assert.deepEqual((await calls(page)).map((c) => c.name).filter((n) => n === 'repair_backup'),
                     ['repair_backup']);
    assert.equal((await checkView(page)).repair, false);
    assert.deepEqual(page.problems, []);
  });

  test('a backup with nothing to repair leaves Repair off, and a failure is logged', async () => {
    const page = await signedIn({verify_backup: {ok: answer({in_backup: 3})}});
    await click(page, 'verify_backup');
    assert.deepEqual(await checkView(page),
                     {counts: '3 in the backup', headings: [], items: [], repair: false});
    // Still reachable by keyboard, it does nothing while off.
    await clearCalls(page);
    await page.evaluate(() => window.orv.e.button__repair_backup.click());
    await settle(page);
    assert.deepEqual(await calls(page, 'repair_backup'), []);
    const failing = await signedIn({verify_backup: {error: 'Not authenticated'}});
    await click(failing, 'verify_backup');
    assert.deepEqual((await logLines(failing))[0], ['error', 'Verification failed: Not authenticated']);
    assert.equal((await checkView(failing)).repair, false);
  });

  test('a receipt gets a link in the log that asks the core to open it', async () => {
    const page = await signedIn();
    const receipt = '/home/ana/Orvelle/harborlight/Backup receipts/2027-01-03 20-05-00.html';
    await emit(page, 'backup-receipt', {kind: 'job', path: receipt});
    await settle(page);
    assert.deepEqual((await logLines(page))[0],
                     ['success', 'Backup receipt of the run written Open receipt']);
    await clearCalls(page);
    await page.click('.receipt-link');
    await settle(page);
    assert.deepEqual((await calls(page, 'open_backup_receipt')).map((c) => c.args),
                     [{path: receipt}]);
  });
});

describe('a receipt on its own', () => {
  test('opens from the disk without the app, a network or a console error, and shows names as text', async () => {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'orv-receipt-'));
    try {
      const html = execFileSync(process.env.ORV_RECEIPT_SAMPLE, [folder], {encoding: 'utf8'}).trim();
      const context = await chrome.browser.newContext({offline: true, javaScriptEnabled: false});
      const page = await context.newPage();
      const problems = [];
      page.on('console', (message) => { if (message.type() === 'error') problems.push(message.text()); });
      page.on('pageerror', (error) => problems.push(error.message));
      page.on('request', (request) => {
        if (!request.url().startsWith('file:')) problems.push(`request: ${request.url()}`);
      });
      await page.goto(pathToFileURL(html).href);
      const rows = await page.$$eval('tbody tr', (trs) => trs.map((tr) => tr.className));
      assert.deepEqual(rows, ['in_backup', 'skipped', 'failed', 'changed', 'missing',
                              'different_size', 'partial', 'not_checked', 'no_longer_on_service']);
      assert.equal(await page.$$eval('tbody img, script', (found) => found.length), 0);
      const first = await page.$eval('tbody tr td', (td) => td.textContent);
      assert.ok(first.includes('<img src=x onerror='), first);
      const failed = await page.$eval('tr.failed', (tr) => tr.textContent);
      assert.ok(failed.includes('HTTP error: <b>404</b> & more'), failed);
      const summary = await page.$eval('#summary', (s) => s.textContent);
      assert.ok(summary.includes('/home/ana/<script>alert(1)</script>'), summary);
      assert.ok(summary.includes('App version1.0.0'), summary);
      assert.deepEqual(problems, []);
      await context.close();
    } finally {
      fs.rmSync(folder, {recursive: true, force: true});
    }
  });
});
