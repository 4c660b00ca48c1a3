// The page by keyboard alone, and what a screen reader is told: boxes that
// hold the focus, the palette's bare-Shift gesture, the progress values and
// the quiet live summary.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import {SIGNED_IN, queueStatus} from './support/fake-bridge.mjs';
import {callNames, clearCalls, emit, launch, logLines, openPage, settle, shown} from './support/page.mjs';
import {ADMIN_KEY} from './support/server.mjs';

let chrome;
before(async () => { chrome = await launch(); });
after(() => chrome.close());

const signedIn = (answers = {}) => openPage(chrome, {answers: {auth_get_state: {ok: SIGNED_IN}, ...answers}});

const focused = (page) => page.evaluate(() => document.activeElement.getAttribute('orv'));

// Presses Tab until the control with handle `handle` has the focus.
async function tabTo(page, handle, {limit = 40} = {}) {
  for (let i = 0; i < limit; i += 1) {
    if (await focused(page) === handle) return;
    await page.keyboard.press('Tab');
  }
  throw new Error(`Tab never reached ${handle} (last: ${await focused(page)})`);
}

async function press(page, key) {
  await page.keyboard.press(key);
  await settle(page);
}

describe('keyboard only', () => {
  test('signs in, sets the folder, starts, pauses, resumes and cancels with a confirmation', async () => {
    const page = await openPage(chrome, {answers: {
      auth_login: {ok: {success: true, profile: SIGNED_IN}},
    }});
    // The status each step leads to: a button acts, and is a tab stop, only
    // where it does something.
    const next = (fields) => page.evaluate((status) => window.__fake.answer('get_queue_status', {ok: status}),
                                           queueStatus(fields));
    await tabTo(page, 'login__email');
    await page.keyboard.type('demo@orvelle.test');
    await press(page, 'Tab');
    assert.equal(await focused(page), 'login__password');
    await page.keyboard.type('orvelle-demo');
    await press(page, 'Enter');
    assert.equal(await shown(page, 'main__app_main'), true);

    await tabTo(page, 'download_path');
    await page.keyboard.press('Control+A');
    await page.keyboard.type('/srv/backup');
    await settle(page);
    await next({queued: 3, active: 1});
    await tabTo(page, 'start_download');
    await press(page, 'Enter');
    await next({queued: 4, paused: true});
    await tabTo(page, 'pause');
    await press(page, 'Enter');
    await next({queued: 3, active: 1});
    await tabTo(page, 'resume');
    await press(page, ' ');
    await tabTo(page, 'cancel');
    await press(page, 'Enter');
    assert.equal(await shown(page, 'div__modal'), true);
    assert.equal(await focused(page), 'modal__confirm');
    await press(page, 'Enter');
    assert.equal(await shown(page, 'div__modal'), false);

    const names = await callNames(page);
    const order = ['auth_login', 'start_download', 'pause_all', 'resume_all', 'cancel_all'];
    assert.deepEqual(names.filter((name) => order.includes(name)), order);
    assert.ok(names.includes('set_download_path'));
    const started = (await page.evaluate(() => window.__fake.calls.find((c) => c.name === 'start_download'))).args;
    assert.equal(started.downloadPath, '/srv/backup');
    assert.equal((await logLines(page))[0][1], 'Downloads cancelled');
  });

  test('Tab reaches every control of the main view, each with a visible focus ring', async () => {
    const page = await signedIn({get_queue_status: {ok: queueStatus({failed: 1})},
                                 switch_studio: {ok: queueStatus({failed: 1})}});
    const seen = new Map();
    for (let i = 0; i < 60; i += 1) {
      await page.keyboard.press('Tab');
      const [handle, ring] = await page.evaluate(() => {
        const style = getComputedStyle(document.activeElement);
        return [document.activeElement.getAttribute('orv'),
                style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2];
      });
      if (seen.has(handle)) break;
      if (handle !== null) seen.set(handle, ring);  // null: past the page's last control
    }
    const controls = await page.evaluate(() => Array.from(
        document.querySelectorAll('main button, main input, header button'),
        (element) => element.getClientRects().length > 0 && !element.disabled &&
            element.getAttribute('orv')).filter(Boolean));
    assert.deepEqual(controls.filter((handle) => !seen.has(handle)), []);
    assert.deepEqual([...seen].filter(([, ring]) => !ring).map(([handle]) => handle), []);
  });

  test('the update banner is reached and opened by keyboard', async () => {
    const page = await openPage(chrome, {answers: {
      check_for_update: {ok: {available: true, currentVersion: '1.0.9', latestVersion: '1.1.0', notes: ''}},
    }});
    await tabTo(page, 'update_banner');
    await clearCalls(page);
    await press(page, 'Enter');
    assert.deepEqual(await callNames(page), ['open_update_download']);
  });
});

describe('boxes are dialogs', () => {
  const box = (page) => page.evaluate(() => {
    const dialog = window.orv.e.div__modal__box;
    return [dialog.getAttribute('role'), dialog.getAttribute('aria-modal'),
            document.getElementById(dialog.getAttribute('aria-labelledby')).textContent];
  });

  test('focus moves in and stays; Escape cancels; focus goes back where it was', async () => {
    const page = await signedIn();
    await tabTo(page, 'clear_state');
    await press(page, 'Enter');
    assert.deepEqual(await box(page), ['alertdialog', 'true',
      'Clear download state? This forgets all progress but keeps downloaded files.']);
    assert.equal(await focused(page), 'modal__confirm');
    const walked = [];
    for (const key of ['Tab', 'Tab', 'Shift+Tab', 'Shift+Tab']) {
      await page.keyboard.press(key);
      walked.push(await focused(page));
    }
    assert.deepEqual(walked, ['modal__cancel', 'modal__confirm', 'modal__cancel', 'modal__confirm']);
    await clearCalls(page);
    await press(page, 'Escape');
    assert.equal(await shown(page, 'div__modal'), false);
    assert.deepEqual(await callNames(page), []);
    assert.equal(await focused(page), 'clear_state');
  });

  test('a box that deletes files puts the focus on Cancel, so Enter keeps them', async () => {
    const page = await signedIn();
    await tabTo(page, 'clear_all');
    await clearCalls(page);
    await press(page, 'Enter');
    assert.equal(await focused(page), 'modal__cancel');
    await press(page, 'Enter');
    assert.deepEqual(await callNames(page), []);
    assert.equal(await focused(page), 'clear_all');
  });

  test('an information box closes on Escape as on OK', async () => {
    const page = await signedIn();
    await page.evaluate(() => {
      window.orv.f.show_modal('Download already in progress', false).then((v) => { window.__answer = v; });
    });
    assert.equal(await focused(page), 'modal__confirm');
    await press(page, 'Escape');
    assert.equal(await shown(page, 'div__modal'), false);
    assert.equal(await page.evaluate(() => window.__answer), true);
  });

  test('focus that had a control now hidden lands on a shown one', async () => {
    const page = await signedIn({get_queue_status: {ok: queueStatus({failed: 2})},
                                 switch_studio: {ok: queueStatus({failed: 2})}});
    await tabTo(page, 'retry_failed');
    await page.evaluate(() => {
      window.orv.f.show_modal('Sure?', true);
      window.orv.e.button__retry_failed.style.display = 'none';
    });
    await press(page, 'Escape');
    assert.equal(await focused(page), 'start_download');
  });

  test('the palette is a dialog: focus in, Tab kept inside, Escape closes, focus back', async () => {
    const page = await signedIn();
    await tabTo(page, 'start_download');
    for (const key of ['Shift', 'Shift']) await page.keyboard.press(key);
    assert.equal(await shown(page, 'div__command_palette'), true);
    assert.equal(await focused(page), 'cp__key');
    await page.keyboard.press('Tab');
    assert.equal(await focused(page), 'cp__key');
    await press(page, 'Escape');
    assert.equal(await shown(page, 'div__command_palette'), false);
    assert.equal(await focused(page), 'start_download');
  });
});

describe('the palette by keyboard', () => {
  test('unlock, search, and choose a studio without the mouse', async () => {
    const page = await signedIn({get_studios: {ok: [{id: 1002, organization: 'Northwind Archive', url: 'northwind'}]}});
    for (const key of ['Shift', 'Shift']) await page.keyboard.press(key);
    await page.keyboard.type(ADMIN_KEY);
    await press(page, 'Enter');
    assert.equal(await focused(page), 'cp__search');
    await page.keyboard.type('no');
    await page.clock.runFor(300);
    await settle(page);
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.className), 'cp-item');
    await clearCalls(page);
    await press(page, 'Enter');
    assert.equal(await shown(page, 'div__command_palette'), false);
    assert.deepEqual((await callNames(page)).slice(0, 1), ['switch_studio']);
  });
});

describe('the palette gesture counts bare Shift presses only', () => {
  const cases = [
    ['Shift+Tab twice', async (page) => { await page.keyboard.press('Shift+Tab'); await page.keyboard.press('Shift+Tab'); }, false],
    ['two capital letters', async (page) => { await page.keyboard.press('Shift+A'); await page.keyboard.press('Shift+B'); }, false],
    ['a capital, then a bare Shift', async (page) => { await page.keyboard.press('Shift+A'); await page.keyboard.press('Shift'); }, false],
    ['two bare Shifts', async (page) => { await page.keyboard.press('Shift'); await page.keyboard.press('Shift'); }, true],
  ];
  for (const [name, keys, opens] of cases) {
    test(name, async () => {
      const page = await signedIn();
      await keys(page);
      assert.equal(await shown(page, 'div__command_palette'), opens);
    });
  }
});

describe('what a screen reader is told', () => {
  test('the progress bar carries its value and the counts; the summary speaks when counts settle', async () => {
    const page = await signedIn({get_queue_status: {ok: queueStatus({queued: 2, active: 1, completed: 1})}});
    await page.evaluate(() => window.orv.f.update_queue_status());
    await emit(page, 'download-progress', {download: {downloaded: 5e6, filename: 'a.mp4', id: 'x', size: 20e6},
                                           overall: {downloaded: 289e6, percentage: 35.6, total: 812e6}, speed: 1e6});
    await settle(page);
    const bar = (handle) => page.evaluate((h) => {
      const element = window.orv.e[h];
      return [element.getAttribute('role'), element.getAttribute('aria-valuenow'), element.getAttribute('aria-valuetext')];
    }, handle);
    assert.deepEqual(await bar('div__overall_progress'), ['progressbar', '35.6', '35.6%, 1 / 4 files, 0.29 GB / 0.81 GB']);
    assert.deepEqual(await bar('div__transfer__file_bar'), ['progressbar', '25', '5.0 MB / 20.0 MB']);

    const summary = () => page.evaluate(() => window.orv.e.div__status_announcer.textContent);
    const region = await page.evaluate(() => [window.orv.e.div__status_announcer.getAttribute('aria-live'),
                                              window.orv.e.div__activity_log.getAttribute('role')]);
    assert.deepEqual(region, ['polite', 'log']);
    await page.clock.runFor(1);
    const first = await summary();
    assert.equal(first, 'Downloading, 1 / 4 files done');
    // Files completing one after another within ten seconds: no new words
    // until the quiet spell is over, then the latest counts once.
    for (const completed of [2, 3]) {
      await page.evaluate((status) => window.__fake.answer('get_queue_status', {ok: status}),
                          queueStatus({queued: 3 - completed, active: 1, completed}));
      await page.evaluate(() => window.orv.f.update_queue_status());
      await settle(page);
      await page.clock.runFor(1000);
      assert.equal(await summary(), first);
    }
    await page.clock.runFor(9000);
    assert.equal(await summary(), 'Downloading, 3 / 4 files done');

    // The end of the job is said too, at the next turn.
    await page.evaluate((status) => window.__fake.answer('get_queue_status', {ok: status}),
                        queueStatus({completed: 3, failed: 1}));
    await page.evaluate(() => window.orv.f.update_queue_status());
    await settle(page);
    await page.clock.runFor(10000);
    assert.equal(await summary(), 'Finished, 3 / 4 files done, 1 failed, nothing left to download');
  });
});
