// The download card: path preview, browse, settings, the start rules, the six
// queue buttons with their confirmations, progress events, status polling and
// the completion message.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import {SIGNED_IN, queueStatus} from './support/fake-bridge.mjs';
import {
  callNames, calls, clearCalls, emit, launch, logLines, modal, openPage, settle, shown, text,
} from './support/page.mjs';

let chrome;
before(async () => { chrome = await launch(); });
after(() => chrome.close());

const signedIn = (answers = {}) => openPage(chrome, {answers: {auth_get_state: {ok: SIGNED_IN}, ...answers}});

async function click(page, handle) {
  await page.click(`[orv="${handle}"]`);
  await settle(page);
}

async function answerModal(page, button) {
  await page.click(`[orv="modal__${button}"]`);
  await settle(page);
}

// The status the fake answers from now on, shown at once.
async function setStatus(page, fields) {
  await page.evaluate((status) => window.__fake.answer('get_queue_status', {ok: status}),
                      queueStatus(fields));
  await page.evaluate(() => window.orv.f.update_queue_status());
  await settle(page);
}

const inProgress = (page) => page.evaluate(() => download__in_progress);
const QUEUE_BUTTONS = ['start_download', 'pause', 'resume', 'retry_failed', 'cancel'];
const enabledButtons = (page) => page.evaluate((names) => names.filter(
    (name) => !window.orv.e[`button__${name}`].disabled), QUEUE_BUTTONS);

const polling = (page) => page.evaluate(() => status__poll_interval !== null);

describe('path preview', () => {
  test('shows the studio folder and warns about a missing folder or existing files', async () => {
    const cases = [
      [{exists: false, file_count: 0, studio_folder_exists: false, total_bytes: 0},
       'Files will be saved to: /data/b/harborlight/Path does not exist — it will be created on download',
       'path-missing'],
      [{exists: true, file_count: 3, studio_folder_exists: true, total_bytes: 1.5e9},
       'Files will be saved to: /data/b/harborlight/3 files already downloaded (1.5 GB) — duplicates will be skipped',
       'path-existing'],
      [{exists: true, file_count: 0, studio_folder_exists: true, total_bytes: 0},
       'Files will be saved to: /data/b/harborlight/', null],
      [{exists: false, file_count: 0, file_in_the_way: '/data', studio_folder_exists: false, total_bytes: 0},
       'Files will be saved to: /data/b/harborlight/"/data" is a file, not a folder — choose another folder',
       'path-blocked'],
    ];
    for (const [check, preview, warning] of cases) {
      const page = await signedIn({check_download_path: {ok: check}});
      await clearCalls(page);
      await page.fill('[orv="download_path"]', '/data/b');
      await settle(page);
      assert.equal(await text(page, 'div__download_path_preview'), preview);
      assert.equal(await page.evaluate(() => window.orv.e.div__download_path_preview.querySelector('b').textContent),
                   'harborlight');
      assert.equal(await page.evaluate(() => {
        const note = window.orv.e.div__download_path_preview.querySelector('span');
        return note && note.className;
      }), warning);
      // Typing only checks; the folder is kept once the field is left.
      assert.deepEqual(await calls(page), [
        {name: 'check_download_path', args: {downloadPath: '/data/b', studioUrl: 'harborlight'}},
      ]);
      await page.dispatchEvent('[orv="download_path"]', 'change');
      await settle(page);
      assert.deepEqual((await calls(page)).at(-1), {name: 'set_download_path', args: {downloadPath: '/data/b'}});
    }
  });

  test('an empty path, or no studio, leaves the preview empty and calls nothing', async () => {
    let page = await signedIn();
    await clearCalls(page);
    await page.fill('[orv="download_path"]', '');
    await settle(page);
    assert.equal(await text(page, 'div__download_path_preview'), '');
    assert.deepEqual(await callNames(page), []);

    page = await openPage(chrome);
    await page.evaluate(() => {
      window.orv.e.input__download_path.value = '/data/x';
      window.orv.e.input__download_path.dispatchEvent(new Event('input'));
    });
    await settle(page);
    assert.equal(await text(page, 'div__download_path_preview'), '');
    assert.deepEqual(await callNames(page), ['get_queue_status', 'auth_get_state', 'check_for_update']);
  });

  test('a late answer for an older path does not add its line to the newer preview', async () => {
    const page = await signedIn({check_download_path: {hold: true}});
    await page.fill('[orv="download_path"]', '/old');
    await page.fill('[orv="download_path"]', '/new');
    await settle(page);
    const missing = {ok: {exists: false, file_count: 0, studio_folder_exists: false, total_bytes: 0}};
    const held = await page.evaluate(() => window.__fake.held());
    // The start-up preview and the two typed paths wait, oldest first.
    for (let i = 0; i < held.length - 1; i += 1) {
      await page.evaluate((a) => window.__fake.release('check_download_path', a), missing);
    }
    await settle(page);
    assert.equal(await text(page, 'div__download_path_preview'), 'Files will be saved to: /new/harborlight/');
    await page.evaluate((a) => window.__fake.release('check_download_path', a), missing);
    await settle(page);
    assert.equal(await text(page, 'div__download_path_preview'),
                 'Files will be saved to: /new/harborlight/Path does not exist — it will be created on download');
  });

  test('names the folder as the core answers it: the slug made safe, or the studio number', async () => {
    const cases = [
      [{id: 1001, name: 'S', url: 'Youth / Kids'}, 'Youth_Kids', 'Youth / Kids'],
      [{id: 1001, name: 'S', url: '../up'}, '.._up', '../up'],
      [{id: 1003, name: 'S', url: ''}, '1003', '1003'],
    ];
    for (const [studio, folder, sent] of cases) {
      const check = {exists: true, file_count: 0, file_in_the_way: null, folder_name: folder,
                     studio_folder_exists: false, total_bytes: 0};
      const page = await openPage(chrome, {answers: {auth_get_state: {ok: {...SIGNED_IN, studio}},
                                                     check_download_path: {ok: check}}});
      await clearCalls(page);
      await page.fill('[orv="download_path"]', '/data/b');
      await settle(page);
      assert.equal(await text(page, 'div__download_path_preview'), `Files will be saved to: /data/b/${folder}/`);
      assert.deepEqual((await calls(page)).find((c) => c.name === 'check_download_path').args,
                       {downloadPath: '/data/b', studioUrl: sent});
    }
  });

  test('a rejected check only writes to the console', async () => {
    const page = await signedIn({check_download_path: {error: 'boom'}});
    // Without the core's answer the page names no folder of its own.
    assert.equal(await text(page, 'div__download_path_preview'), '');
    assert.ok(page.consoleErrors.some((line) => line.startsWith('check_download_path error !!! ')));
    assert.ok(!(await logLines(page)).some(([type]) => type === 'error'));
  });
});

describe('browse and settings', () => {
  test('a chosen folder fills the field and the preview; cancel and failure', async () => {
    let page = await signedIn({select_folder: {ok: '/media/Été backups'}});
    await click(page, 'browse_folder');
    assert.equal(await page.inputValue('[orv="download_path"]'), '/media/Été backups');
    assert.equal(await text(page, 'div__download_path_preview'), 'Files will be saved to: /media/Été backups/harborlight/');
    assert.deepEqual((await logLines(page))[0], ['info', 'Download location set to: /media/Été backups']);

    page = await signedIn({select_folder: {ok: null}});
    await click(page, 'browse_folder');
    assert.equal(await page.inputValue('[orv="download_path"]'), '~/Downloads/Orvelle');

    page = await signedIn({select_folder: {error: 'Dialog cancelled'}});
    await click(page, 'browse_folder');
    assert.deepEqual((await logLines(page))[0], ['error', 'Error selecting folder: Dialog cancelled']);
  });

  // The field takes MB/s; the core keeps whole units of 131,072 bytes per second.
  test('each change sends the concurrency, then the bandwidth in the core\'s unit', async () => {
    const page = await signedIn();
    const cases = [
      ['concurrent_downloads', '4', {count: 4}, {limitMbps: 0}],
      ['concurrent_downloads', '0', {count: 1}, {limitMbps: 0}],
      ['concurrent_downloads', '', {count: 1}, {limitMbps: 0}],
      ['bandwidth_limit', '25', {count: 1}, {limitMbps: 191}],
      ['bandwidth_limit', '1.05', {count: 1}, {limitMbps: 8}],
      ['bandwidth_limit', '0.01', {count: 1}, {limitMbps: 1}],
      ['bandwidth_limit', '0', {count: 1}, {limitMbps: 0}],
      ['bandwidth_limit', '', {count: 1}, {limitMbps: 0}],
    ];
    for (const [field, value, count, limit] of cases) {
      await clearCalls(page);
      await page.fill(`[orv="${field}"]`, value);
      await settle(page);
      const sent = await calls(page);
      assert.ok(sent.length >= 2, `${field}=${value}`);
      assert.deepEqual(sent.slice(-2), [{name: 'set_concurrent_downloads', args: count},
                                        {name: 'set_bandwidth_limit', args: limit}], `${field}=${value}`);
    }
  });
});

describe('starting a download', () => {
  test('refused without a studio, while one runs, or without a folder: a message and no call', async () => {
    const cases = [
      [() => openPage(chrome), async (page) => page.evaluate(() => window.orv.e.main__app_main.style.display = ''),
       'No studio linked to your account'],
      [() => signedIn(), (page) => page.evaluate(() => { download__in_progress = true; }),
       'Download already in progress'],
      [() => signedIn(), (page) => page.fill('[orv="download_path"]', ''), 'Please specify a download location'],
    ];
    for (const [open, prepare, message] of cases) {
      const page = await open();
      await prepare(page);
      await settle(page);
      await clearCalls(page);
      await click(page, 'start_download');
      assert.deepEqual(await modal(page), {message, cancel: false});
      assert.equal(await page.evaluate(() => document.activeElement.getAttribute('orv')), 'modal__confirm');
      await answerModal(page, 'confirm');
      assert.equal(await modal(page), null);
      assert.deepEqual(await callNames(page), []);
    }
  });

  test('starts the job for the studio and folder, then polls until nothing is left', async () => {
    const page = await signedIn({start_download: {hold: true}});
    await page.evaluate((status) => window.__fake.answer('get_queue_status', {ok: status}),
                        queueStatus({queued: 2, active: 1, completed: 3, total: 6, percentage: 50}));
    await page.fill('[orv="download_path"]', '/backups');
    await clearCalls(page);
    await click(page, 'start_download');
    assert.deepEqual(await calls(page, 'start_download'),
                     [{name: 'start_download', args: {studioId: 1001, downloadPath: '/backups'}}]);
    assert.equal(await page.evaluate(() => window.orv.e.button__start_download.disabled), true);
    assert.equal(await page.evaluate(() => window.orv.e.div__loading_bar.classList.contains('active')), true);
    assert.deepEqual((await logLines(page))[0], ['info', 'Starting download for Harbor Light Studio...']);
    // A second click while the first runs.
    await page.evaluate(() => window.orv.e.button__start_download.disabled = false);
    await click(page, 'start_download');
    assert.deepEqual(await modal(page), {message: 'Download already in progress', cancel: false});
    await answerModal(page, 'confirm');
    assert.equal((await calls(page, 'start_download')).length, 1);

    await page.evaluate(() => window.__fake.release('start_download',
                                                     {ok: {batchId: '1', count: 6, skipped: 2}}));
    await settle(page);
    assert.deepEqual((await logLines(page))[0], ['success', 'Download started: 6 files queued (2 already in the backup, skipped)']);
    assert.equal(await page.evaluate(() => window.orv.e.div__loading_bar.classList.contains('active')), false);
    assert.equal(await polling(page), true);

    await clearCalls(page);
    await page.clock.runFor(2000);
    await settle(page);
    assert.deepEqual(await callNames(page), ['get_queue_status', 'get_queue_status']);
    assert.equal(await text(page, 'span__overall_stats'), '3 / 6 files');
    assert.equal(await text(page, 'span__overall_percentage'), '50.0%');
    // While it runs, only Pause and Cancel do something.
    assert.equal(await text(page, 'span__queue_state'), 'Downloading');
    assert.deepEqual(await enabledButtons(page), ['pause', 'cancel']);
    assert.equal(await page.evaluate(() => window.orv.e.div__overall_progress_fill.style.width), '50%');

    await page.evaluate((status) => window.__fake.answer('get_queue_status', {ok: status}),
                        queueStatus({completed: 6, totalBytes: 1.5e9, bytesDownloaded: 1.5e9, percentage: 100}));
    await page.clock.runFor(1000);
    await settle(page);
    assert.deepEqual((await logLines(page))[0], ['success', 'Download complete! 6 files downloaded']);
    assert.deepEqual([await inProgress(page), await polling(page)], [false, false]);
    assert.equal(await text(page, 'span__downloaded_bytes'), '1.50 GB / 1.50 GB');
    assert.equal(await text(page, 'span__queue_state'), 'Finished');
    assert.deepEqual(await enabledButtons(page), ['start_download']);
    await clearCalls(page);
    await page.clock.runFor(3000);
    assert.deepEqual(await callNames(page), []);
  });

  test('the completion message with failures', async () => {
    const page = await signedIn({get_queue_status: {ok: queueStatus({completed: 4, failed: 2})}});
    await click(page, 'start_download');
    await page.clock.runFor(1000);
    await settle(page);
    assert.deepEqual((await logLines(page))[0],
                     ['error', 'Download complete! 4 files downloaded, 2 files failed — click "Retry Failed" to try again']);
    assert.equal(await shown(page, 'button__retry_failed'), true);
  });

  test('start messages by count and skipped', async () => {
    const cases = [
      [{count: 3, skipped: 0}, ['success', 'Download started: 3 files queued'], true],
      [{count: 1, skipped: 1}, ['success', 'Download started: 1 file queued (1 already in the backup, skipped)'], true],
      [{count: 0, skipped: 9}, ['info', 'All 9 files already in the backup'], false],
      [{count: 0, skipped: 0}, ['info', 'Download started: 0 files queued'], false],
    ];
    for (const [result, line, polls] of cases) {
      const page = await signedIn({start_download: {ok: {batchId: '1', ...result}}});
      await click(page, 'start_download');
      assert.deepEqual((await logLines(page))[0], line);
      assert.equal(await polling(page), polls);
      // A job that queued nothing leaves nothing running that would block a new start.
      assert.equal(await inProgress(page), polls);
    }
  });

  test('a rejected start logs the error and allows a new start', async () => {
    const page = await signedIn({start_download: {error: 'Not authenticated'}});
    await click(page, 'start_download');
    assert.deepEqual((await logLines(page))[0], ['error', 'Error starting download: Not authenticated']);
    assert.deepEqual([await inProgress(page), await polling(page)], [false, false]);
    assert.equal(await page.evaluate(() => window.orv.e.button__start_download.disabled), false);
    assert.equal(await page.evaluate(() => window.orv.e.div__loading_bar.classList.contains('active')), false);
  });
});

describe('queue buttons', () => {
  async function downloading(answers = {}) {
    const page = await signedIn(answers);
    await click(page, 'start_download');
    await setStatus(page, {queued: 3, active: 1});
    await clearCalls(page);
    return page;
  }

  test('pause and resume', async () => {
    const page = await downloading({pause_all: {ok: true}});
    await page.evaluate((status) => window.__fake.answer('get_queue_status', {ok: status}),
                        queueStatus({queued: 4, paused: true}));
    await click(page, 'pause');
    assert.equal(await text(page, 'span__queue_state'), 'Paused');
    assert.equal(await text(page, 'span__queue_label'), 'Paused:');
    assert.deepEqual(await enabledButtons(page), ['resume', 'cancel']);
    await page.evaluate((status) => window.__fake.answer('get_queue_status', {ok: status}),
                        queueStatus({queued: 3, active: 1}));
    await click(page, 'resume');
    assert.equal(await text(page, 'span__queue_label'), 'Queued:');
    assert.deepEqual(await callNames(page),
                     ['pause_all', 'get_queue_status', 'resume_all', 'get_queue_status']);
    assert.deepEqual((await logLines(page)).slice(0, 4), [
      ['success', 'Downloads resumed'], ['info', 'Resuming downloads...'],
      ['success', 'Downloads paused'], ['info', 'Pausing downloads...'],
    ]);
    assert.deepEqual([await inProgress(page), await polling(page)], [true, true]);
  });

  test('retry failed with and without failed files', async () => {
    let page = await signedIn({retry_failed: {ok: 2}, get_queue_status: {ok: queueStatus({failed: 2})}});
    await page.evaluate(() => window.orv.f.update_queue_status());
    await settle(page);
    assert.equal(await shown(page, 'button__retry_failed'), true);
    await click(page, 'retry_failed');
    assert.deepEqual((await logLines(page))[0], ['info', 'Retrying 2 failed downloads...']);
    assert.deepEqual([await inProgress(page), await polling(page)], [true, true]);
    assert.equal(await shown(page, 'button__retry_failed'), false);

    // A button left enabled by a status the core has moved on from.
    page = await signedIn({retry_failed: {ok: 0}});
    await page.evaluate(() => {
      window.orv.e.button__retry_failed.style.display = '';
      window.orv.e.button__retry_failed.disabled = false;
    });
    await click(page, 'retry_failed');
    assert.deepEqual((await logLines(page))[0], ['info', 'No failed downloads to retry']);
    assert.deepEqual([await inProgress(page), await polling(page)], [false, false]);
  });

  test('retried files after a cancel wait for Resume, and Resume follows them', async () => {
    const page = await downloading({retry_failed: {ok: 2}});
    await page.evaluate((status) => window.__fake.answer('get_queue_status', {ok: status}),
                        queueStatus({failed: 2, state: 'cancelled'}));
    await click(page, 'cancel');
    await answerModal(page, 'confirm');
    assert.equal(await text(page, 'span__queue_state'), 'Cancelled');
    assert.equal(await text(page, 'span__active_count'), '0');
    assert.deepEqual(await enabledButtons(page), ['start_download', 'retry_failed']);
    await page.evaluate((status) => window.__fake.answer('get_queue_status', {ok: status}),
                        queueStatus({queued: 2, state: 'cancelled'}));
    await clearCalls(page);
    await click(page, 'retry_failed');
    assert.deepEqual((await logLines(page)).slice(0, 2), [
      ['error', 'Downloads are cancelled: the retried files wait for "Resume"'],
      ['info', 'Retrying 2 failed downloads...'],
    ]);
    assert.deepEqual([await inProgress(page), await polling(page)], [false, false]);
    assert.equal(await shown(page, 'button__retry_failed'), false);

    await clearCalls(page);
    await click(page, 'resume');
    assert.deepEqual(await callNames(page), ['resume_all', 'get_queue_status']);
    assert.deepEqual([await inProgress(page), await polling(page)], [true, true]);
  });

  const confirmed = [
    ['cancel', 'Cancel all downloads?', ['cancel_all', 'get_queue_status'],
     [['error', 'Downloads cancelled'], ['error', 'Cancelling downloads...']]],
    ['clear_state', 'Clear download state? This forgets all progress but keeps downloaded files.',
     ['cancel_all', 'reset_state', 'get_queue_status'], [['info', 'State cleared — download progress reset']]],
    ['clear_all', 'Clear state AND delete all downloaded files? This cannot be undone.',
     ['cancel_all', 'clear_files', 'get_queue_status'], [['error', 'State and downloaded files deleted']]],
  ];

  test('each confirmation\'s Cancel changes nothing and logs nothing', async () => {
    for (const [button, message] of confirmed) {
      const page = await downloading();
      const before = await logLines(page);
      await click(page, button);
      assert.deepEqual(await modal(page), {message, cancel: true});
      await answerModal(page, 'cancel');
      assert.equal(await modal(page), null);
      assert.deepEqual(await callNames(page), [], button);
      assert.deepEqual(await logLines(page), before, button);
      assert.deepEqual([await inProgress(page), await polling(page)], [true, true], button);
    }
  });

  test('each confirmation\'s OK runs its commands in order and stops the job', async () => {
    for (const [button, , commands, lines] of confirmed) {
      const page = await downloading();
      await click(page, button);
      await answerModal(page, 'confirm');
      assert.deepEqual(await callNames(page), commands, button);
      assert.deepEqual((await logLines(page)).slice(0, lines.length), lines, button);
      assert.deepEqual([await inProgress(page), await polling(page)], [false, false], button);
    }
  });

  test('a rejected command skips the remaining steps and shows nothing', async () => {
    const page = await downloading({cancel_all: {error: 'nope'}});
    const before = await logLines(page);
    await click(page, 'clear_all');
    await answerModal(page, 'confirm');
    assert.deepEqual(await callNames(page), ['cancel_all']);
    assert.deepEqual(await logLines(page), before);
    assert.deepEqual([await inProgress(page), await polling(page)], [true, true]);
  });
});

describe('events', () => {
  test('progress sets the bar, the byte line and the speed, and leaves the counters', async () => {
    const page = await signedIn();
    await clearCalls(page);
    const progress = (downloaded, percentage) => emit(page, 'download-progress', {
      download: {downloaded: 10, filename: 'a.mp4', id: 'x', size: 20},
      overall: {downloaded, percentage, total: 3e9},
      speed: 99999999,  // one attempt's own: the page shows the job's average
    });
    await progress(1.5e9 - 5e6, 37);
    // No speed before a second of the job has been seen.
    assert.equal(await text(page, 'span__download_speed'), '');
    await page.clock.runFor(2000);
    await progress(1.5e9, 37.25);
    assert.deepEqual(await page.evaluate(() => ['span__overall_percentage', 'span__downloaded_bytes',
                                                 'span__download_speed', 'span__queue_count']
        .map((k) => window.orv.e[k].textContent)), ['37.3%', '1.50 GB / 3.00 GB', '2.50 MB/s', '0']);
    assert.equal(await page.evaluate(() => window.orv.e.div__overall_progress_fill.style.width), '37.3%');
    // A payload without "overall" changes nothing.
    await emit(page, 'download-progress', {speed: 1});
    assert.equal(await text(page, 'span__download_speed'), '2.50 MB/s');
    assert.deepEqual(await callNames(page), []);
  });

  test('a completed file and a failed file are logged, then the status is refreshed', async () => {
    const page = await signedIn({get_queue_status: {ok: queueStatus({completed: 1, failed: 1})}});
    await clearCalls(page);
    await emit(page, 'download-complete', {filename: '01 - Welcome.mp4', id: '1-v-1'});
    await emit(page, 'download-error', {download: {filename: 'Notes.pdf', id: '1-p-2'},
                                        error: 'HTTP 500 Internal Server Error'});
    await settle(page);
    assert.deepEqual((await logLines(page)).slice(0, 2), [
      ['error', 'Error downloading Notes.pdf: HTTP 500 Internal Server Error'],
      ['success', 'Completed: 01 - Welcome.mp4'],
    ]);
    assert.deepEqual(await callNames(page), ['get_queue_status', 'get_queue_status']);
    assert.equal(await text(page, 'span__failed_count'), '1');
  });

  test('a file moved out of the way is logged with where it went, and nothing is asked', async () => {
    const page = await signedIn();
    await clearCalls(page);
    await emit(page, 'download-moved-aside', {download: {filename: 'a.mp4', id: '1-v-1'},
                                               from: '/m/studio/Videos', to: '/m/studio/Videos.__moved'});
    await settle(page);
    assert.deepEqual((await logLines(page))[0],
                     ['info', 'A file was in the way and was moved aside: /m/studio/Videos is now /m/studio/Videos.__moved']);
    assert.deepEqual(await callNames(page), []);
  });

  test('a busy server that gets fewer downloads is logged with its host, and nothing is asked', async () => {
    const page = await signedIn();
    await clearCalls(page);
    await emit(page, 'download-host-busy', {host: 'storage.orvelle.test', transfers: 2});
    await settle(page);
    assert.deepEqual((await logLines(page))[0],
                     ['info', 'Server busy: storage.orvelle.test asked to slow down — downloading 2 at a time from it for the rest of this job']);
    assert.deepEqual(await callNames(page), []);
  });

  test('a failed status refresh only writes to the console', async () => {
    const page = await signedIn({get_queue_status: {error: 'gone'}});
    await emit(page, 'download-complete', {filename: 'a', id: 'b'});
    await settle(page);
    assert.ok(page.consoleErrors.some((line) => line.startsWith('Error updating queue status !!! ')));
  });
});
