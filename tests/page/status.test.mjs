// The queue status as the user sees it: the job's figures and state word
// exactly as the core gives them, the buttons that act in each state, the
// waits for an unreachable service, and the list of failed files.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import {SIGNED_IN, queueStatus} from './support/fake-bridge.mjs';
import {calls, clearCalls, launch, logLines, openPage, settle, shown, text} from './support/page.mjs';

let chrome;
before(async () => { chrome = await launch(); });
after(() => chrome.close());

const GB = 1e9;
const BUTTONS = ['start_download', 'pause', 'resume', 'retry_failed', 'cancel'];

const signedIn = (answers = {}) => openPage(chrome, {answers: {auth_get_state: {ok: SIGNED_IN}, ...answers}});

async function show(page, status) {
  await page.evaluate((answer) => window.__fake.answer('get_queue_status', {ok: answer}), status);
  await page.evaluate(() => window.orv.f.update_queue_status());
  await settle(page);
}

const seen = (page) => page.evaluate((buttons) => {
  const {e} = window.orv;
  return {
    percentage: e.span__overall_percentage.textContent,
    stats: e.span__overall_stats.textContent,
    bytes: e.span__downloaded_bytes.textContent,
    state: e.span__queue_state.textContent,
    counters: [e.span__queue_label, e.span__queue_count, e.span__active_count,
               e.span__completed_count, e.span__failed_count].map((k) => k.textContent).join(' '),
    enabled: buttons.filter((name) => !e[`button__${name}`].disabled),
  };
}, BUTTONS);

// A status as the core answers it: the area's counts and the job's figures.
const job = (figures, fields = {}) => queueStatus({...fields, job: {
  files: 0, filesDone: 0, filesOnDisk: 0, filesLeft: 0, failed: 0, bytes: 0, bytesDone: 0,
  bytesOnDisk: 0, percentage: 0, ...figures}});

describe('the job as the core counts it', () => {
  test('every figure and state word comes from the status, with plurals right', async () => {
    const cases = [
      ['a job with files already on disk, running',
       job({files: 50, filesDone: 26, filesOnDisk: 25, filesLeft: 24, bytes: 50 * GB / 10,
            bytesDone: 26 * GB / 10, percentage: 52},
           {queued: 23, active: 1, completed: 26, state: 'running'}),
       {percentage: '52.0%', stats: '26 / 50 files (25 already in the backup)',
        bytes: '2.60 GB / 5.00 GB', state: 'Downloading', counters: 'Queued: 23 1 26 0',
        enabled: ['pause', 'cancel']}],
      ['a job that found everything on disk',
       job({files: 25, filesDone: 25, filesOnDisk: 25, bytes: GB, bytesDone: GB, percentage: 100},
           {completed: 25, state: 'finished'}),
       {percentage: '100.0%', stats: 'all 25 files already in the backup', bytes: '1.00 GB / 1.00 GB',
        state: 'Finished', counters: 'Queued: 0 0 25 0', enabled: ['start_download']}],
      ['a job of one file that found it on disk',
       job({files: 1, filesDone: 1, filesOnDisk: 1, percentage: 100}, {completed: 1, state: 'finished'}),
       {percentage: '100.0%', stats: 'all 1 file already in the backup', bytes: '0.00 GB / 0.00 GB',
        state: 'Finished', counters: 'Queued: 0 0 1 0', enabled: ['start_download']}],
      ['a second job into an empty folder: only its own files',
       job({files: 25, filesDone: 2, filesLeft: 23, bytes: 25 * GB / 100, bytesDone: 2 * GB / 100,
            percentage: 8}, {queued: 22, active: 1, completed: 27, state: 'running'}),
       {percentage: '8.0%', stats: '2 / 25 files', bytes: '0.02 GB / 0.25 GB', state: 'Downloading',
        counters: 'Queued: 22 1 2 0', enabled: ['pause', 'cancel']}],
      ['paused: the paused files are named so',
       job({files: 10, filesDone: 4, filesLeft: 6, bytes: GB, bytesDone: GB / 4, percentage: 25},
           {queued: 6, paused: true, state: 'paused'}),
       {percentage: '25.0%', stats: '4 / 10 files', bytes: '0.25 GB / 1.00 GB', state: 'Paused',
        counters: 'Paused: 6 0 4 0', enabled: ['resume', 'cancel']}],
      ['cancelled: nothing active, only a new start acts',
       job({files: 10, filesDone: 4, bytes: GB, bytesDone: GB / 4, percentage: 25},
           {completed: 4, state: 'cancelled'}),
       {percentage: '25.0%', stats: '4 / 10 files', bytes: '0.25 GB / 1.00 GB', state: 'Cancelled',
        counters: 'Queued: 0 0 4 0', enabled: ['start_download']}],
      ['waiting for the service',
       job({files: 10, filesDone: 4, filesLeft: 6, bytes: GB, bytesDone: GB / 4, percentage: 25},
           {queued: 6, state: 'waiting', retryInMs: 7200}),
       {percentage: '25.0%', stats: '4 / 10 files', bytes: '0.25 GB / 1.00 GB',
        state: 'Waiting for the service — retrying in 8 s', counters: 'Queued: 6 0 4 0',
        enabled: ['pause', 'cancel']}],
      ['finished with a failure',
       job({files: 10, filesDone: 9, failed: 1, bytes: GB, bytesDone: GB * 0.9, percentage: 90},
           {completed: 9, failed: 1, state: 'finished'}),
       {percentage: '90.0%', stats: '9 / 10 files', bytes: '0.90 GB / 1.00 GB',
        state: 'Finished — 1 file failed', counters: 'Queued: 0 0 9 1',
        enabled: ['start_download', 'retry_failed']}],
      ['no job yet', job({}), {percentage: '0.0%', stats: '0 / 0 files', bytes: '0.00 GB / 0.00 GB',
                               state: '', counters: 'Queued: 0 0 0 0', enabled: ['start_download']}],
    ];
    const page = await signedIn();
    for (const [name, status, expected] of cases) {
      await show(page, status);
      assert.deepEqual(await seen(page), expected, name);
    }
  });

  test('a job that ends says what it did, by the job\'s own counts', async () => {
    const cases = [
      [job({files: 50, filesDone: 50, filesOnDisk: 25, percentage: 100}, {completed: 50}),
       ['success', 'Download complete! 25 files downloaded, 25 already in the backup']],
      [job({files: 3, filesDone: 2, failed: 1, percentage: 66}, {completed: 2, failed: 1}),
       ['error', 'Download complete! 2 files downloaded, 1 file failed — click "Retry Failed" to try again']],
      [job({files: 1, filesDone: 1, percentage: 100}, {completed: 1}),
       ['success', 'Download complete! 1 file downloaded']],
    ];
    for (const [status, line] of cases) {
      const page = await signedIn();
      await page.click('[orv="start_download"]');
      await settle(page);
      await show(page, status);
      assert.deepEqual((await logLines(page))[0], line);
    }
  });
});

describe('the speed', () => {
  test('is shown only while bytes flow, and goes when the queue stops for any reason', async () => {
    const MB = 1e6;
    const running = job({files: 4, filesLeft: 4, bytes: 400 * MB}, {queued: 3, active: 1, state: 'running'});
    const stopped = [
      ['paused', job({files: 4, filesLeft: 4}, {queued: 4, paused: true, state: 'paused'})],
      ['waiting', job({files: 4, filesLeft: 4}, {queued: 4, state: 'waiting', retryInMs: 3000})],
      ['cancelled', job({files: 4}, {state: 'cancelled'})],
      ['finished', job({files: 4, filesDone: 4, percentage: 100}, {completed: 4, state: 'finished'})],
    ];
    for (const [name, status] of stopped) {
      const page = await signedIn();
      await page.click('[orv="start_download"]');
      await settle(page);
      await show(page, running);
      for (const [at, bytes] of [[0, 0], [2000, 5 * MB]]) {
        await page.clock.runFor(at);
        await page.evaluate(([downloaded]) => window.__fake.emit('download-progress', {
          download: {downloaded, filename: 'a.mp4', id: 'a', size: 100 * MB},
          overall: {downloaded, percentage: 1, total: 400 * MB}, speed: 1}), [bytes]);
      }
      assert.equal(await text(page, 'span__download_speed'), '2.50 MB/s', name);
      await show(page, status);
      assert.equal(await text(page, 'span__download_speed'), '', name);
      assert.equal(await shown(page, 'div__transfer'), false, name);
    }
  });
});

describe('an unreachable service', () => {
  test('the wait and the return are logged once each, and the job goes on without a click', async () => {
    const page = await signedIn();
    await page.click('[orv="start_download"]');
    await settle(page);
    const running = job({files: 4, filesLeft: 4}, {queued: 4, state: 'running'});
    const waiting = (ms) => job({files: 4, filesLeft: 4}, {queued: 4, state: 'waiting', retryInMs: ms});
    const steps = [
      [running, 'Downloading', 0],
      [waiting(2000), 'Waiting for the service — retrying in 2 s', 1],
      [waiting(1000), 'Waiting for the service — retrying in 1 s', 1],
      [waiting(4000), 'Waiting for the service — retrying in 4 s', 1],
      [running, 'Downloading', 2],
    ];
    const before = (await logLines(page)).length;
    for (const [status, words, logged] of steps) {
      await page.evaluate((answer) => window.__fake.answer('get_queue_status', {ok: answer}), status);
      await page.clock.runFor(1000);
      await settle(page);
      assert.equal(await text(page, 'span__queue_state'), words);
      assert.equal((await logLines(page)).length - before, logged, words);
    }
    assert.deepEqual((await logLines(page)).slice(0, 2), [
      ['success', 'The service answers again — downloading'],
      ['error', 'Cannot reach the service — the download waits and goes on by itself when it is back'],
    ]);
    assert.equal((await calls(page, 'retry_failed')).length, 0);
    assert.equal((await calls(page, 'resume_all')).length, 0);
  });
});

describe('the failed files', () => {
  const FAILED = [
    {id: '1-a', filename: 'Sunday <b>Service</b>.mp3', path: '/m/s', reason: 'The file is no longer on the server.',
     error: 'HTTP error: 404 Not Found'},
    {id: '1-b', filename: 'Notes.pdf', path: '/m/s', reason: 'The disk is full.',
     error: 'Write error: No space left on device'},
  ];
  const listed = (page) => page.evaluate(() => Array.from(
      window.orv.e.ul__failed_list.querySelectorAll('li'),
      (item) => [item.querySelector('strong').textContent, item.querySelector('span').textContent,
                 item.querySelector('details').open, item.querySelector('details code').textContent]));

  test('are listed with their reason, the failure\'s own text one click away, and read again only when their count changes', async () => {
    const page = await signedIn({get_failed_files: {ok: FAILED}});
    await clearCalls(page);
    await show(page, job({files: 2, failed: 2}, {failed: 2, state: 'finished'}));
    assert.equal(await shown(page, 'div__failed_files'), true);
    assert.deepEqual(await listed(page), [
      ['Sunday <b>Service</b>.mp3', ' — The file is no longer on the server.', false, 'HTTP error: 404 Not Found'],
      ['Notes.pdf', ' — The disk is full.', false, 'Write error: No space left on device'],
    ]);
    await show(page, job({files: 2, failed: 2}, {failed: 2, state: 'finished'}));
    assert.equal((await calls(page, 'get_failed_files')).length, 1);

    await page.evaluate(() => window.__fake.answer('get_failed_files', {ok: []}));
    await show(page, job({files: 2, filesLeft: 2}, {queued: 2, state: 'running'}));
    assert.equal(await shown(page, 'div__failed_files'), false);
    assert.deepEqual(await listed(page), []);
    // With none failed the list is not asked for.
    assert.equal((await calls(page, 'get_failed_files')).length, 1);
  });

  test('a rejected read keeps the old list and tries again at the next status', async () => {
    const page = await signedIn({get_failed_files: {seq: [{error: 'gone'}, {ok: FAILED.slice(0, 1)}]}});
    await show(page, job({files: 1, failed: 1}, {failed: 1, state: 'finished'}));
    assert.ok(page.consoleErrors.some((line) => line.startsWith('Reading the failed files failed !!! ')));
    assert.equal(await shown(page, 'div__failed_files'), false);
    await show(page, job({files: 1, failed: 1}, {failed: 1, state: 'finished'}));
    assert.equal((await listed(page)).length, 1);
  });
});
