// The file in transfer and the job's time left under the overall bar, and the
// path line checked again whenever a job may have changed the disk.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import {SIGNED_IN, queueStatus} from './support/fake-bridge.mjs';
import {callNames, clearCalls, emit, launch, openPage, settle, shown, text} from './support/page.mjs';

let chrome;
before(async () => { chrome = await launch(); });
after(() => chrome.close());

const KIB = 1024;
const MIB = KIB * 1024;
const GIB = MIB * 1024;
const HOSTILE = '<img src=x onerror="window.__xss=(window.__xss||0)+1">';
const RUNNING = {ok: queueStatus({queued: 3, active: 1})};
const DONE = {ok: queueStatus({completed: 4})};

const signedIn = (answers = {}) => openPage(chrome, {answers: {auth_get_state: {ok: SIGNED_IN}, ...answers}});

async function click(page, handle) {
  await page.click(`[orv="${handle}"]`);
  await settle(page);
}

async function confirm(page, handle) {
  await click(page, handle);
  await click(page, 'modal__confirm');
}

// The page opens on an idle queue, so Start is enabled; the job then runs.
async function downloading(answers = {}) {
  const {get_queue_status: status = RUNNING, ...rest} = answers;
  const page = await signedIn(rest);
  await page.evaluate((answer) => window.__fake.answer('get_queue_status', answer), status);
  await click(page, 'start_download');
  return page;
}

const progress = (page, download, overall, speed = 0) =>
  emit(page, 'download-progress', {download: {id: 'x', ...download},
                                   overall: {percentage: 0, ...overall}, speed});

const transferLine = (page) => page.evaluate(() => {
  const {e} = window.orv;
  const seen = (element) => getComputedStyle(element).display !== 'none';
  return {
    shown: seen(e.div__transfer),
    name: e.span__transfer__file_name.textContent,
    bytes: e.span__transfer__file_bytes.textContent,
    fill: seen(e.div__transfer__file_bar) ? e.div__transfer__file_fill.style.width : null,
    left: e.span__transfer__time_left.textContent,
  };
});

// Steady progress of the job: [time in ms, bytes downloaded] every `step` ms
// after `from`, up to and including `to`.
function steady({from, to, step = 500, perSecond, bytes = 0}) {
  const samples = [];
  for (let t = from + step; t <= to; t += step) samples.push([t, bytes + (t - from) * perSecond / 1000]);
  return samples;
}

describe('the file in transfer', () => {
  test('follows the progress events: its name, bytes of its size and its bar, or the bytes alone', async () => {
    const page = await signedIn();
    assert.equal((await transferLine(page)).shown, false);
    const cases = [
      [{filename: '01 - Welcome.mp4', downloaded: 5e6, size: 20e6}, '5.0 MB / 20.0 MB', '25%'],
      [{filename: 'Notes.pdf', downloaded: 1500, size: 4000}, '1.5 kB / 4.0 kB', '37.5%'],
      [{filename: 'Master.mov', downloaded: 3e9, size: 6e9}, '3.00 GB / 6.00 GB', '50%'],
      [{filename: 'Binary.mov', downloaded: 3 * GIB, size: 6 * GIB}, '3.22 GB / 6.44 GB', '50%'],
      [{filename: 'live.bin', downloaded: 700, size: 0}, '700 B', null],
      [{filename: 'grown.bin', downloaded: 30, size: 20}, '30 B / 20 B', '100%'],
      [{filename: HOSTILE, downloaded: 0, size: 10}, '0 B / 10 B', '0%'],
    ];
    for (const [download, bytes, fill] of cases) {
      await progress(page, download, {downloaded: 0, total: 0});
      assert.deepEqual(await transferLine(page), {shown: true, name: download.filename, bytes, fill, left: '—'},
                       download.filename);
    }
    // The name with markup stayed text.
    await settle(page);
    assert.equal(await page.evaluate(() => window.orv.e.div__transfer.querySelector('img')), null);
    assert.equal(await page.evaluate(() => window.__xss), undefined);
  });

  test('a payload without the file or the job leaves the line as it is', async () => {
    const page = await signedIn();
    await progress(page, {filename: 'a.mp4', downloaded: 10, size: 20}, {downloaded: 0, total: 0});
    const before = await transferLine(page);
    await emit(page, 'download-progress', {overall: {downloaded: 1, percentage: 0, total: 2}, speed: 1});
    await emit(page, 'download-progress', {download: {filename: 'b', downloaded: 1, size: 2}, speed: 1});
    assert.deepEqual(await transferLine(page), before);
  });
});

describe('the time left', () => {
  test('the estimate from a smoothed rate of the job\'s bytes', async () => {
    const page = await signedIn();
    const cases = [
      ['too early to tell', steady({from: 0, to: 2500, perSecond: MIB}), 60 * MIB, null],
      ['a steady rate', steady({from: 0, to: 10000, perSecond: MIB}), 60 * MIB, [59.999, 60.001]],
      ['no total known', steady({from: 0, to: 10000, perSecond: MIB}), null, null],
      ['nothing moving', steady({from: 0, to: 10000, perSecond: 0}), 60 * MIB, null],
      // Two reports of one instant: the second's bytes count with the next.
      ['reports of the same instant',
       steady({from: 0, to: 10000, perSecond: MIB}).flatMap(([t, b]) => [[t, b], [t, b + MIB / 4]]),
       60 * MIB, [59.999, 60.001]],
      // A rate that triples moves the estimate gradually...
      ['one second after the rate tripled',
       [...steady({from: 0, to: 20000, perSecond: MIB}),
        ...steady({from: 20000, to: 21000, perSecond: 3 * MIB, bytes: 20 * MIB})],
       60 * MIB, [60 / 1.5, 60]],
      // ...and is close to the new rate after a few time constants.
      ['thirty seconds after the rate tripled',
       [...steady({from: 0, to: 20000, perSecond: MIB}),
        ...steady({from: 20000, to: 50000, perSecond: 3 * MIB, bytes: 20 * MIB})],
       60 * MIB, [20, 21]],
      // A stall lowers the rate by its share of the window, not to nothing.
      ['two seconds without bytes',
       [...steady({from: 0, to: 20000, perSecond: MIB}), [22000, 20 * MIB]],
       60 * MIB, [70, 80]],
    ];
    for (const [name, samples, remaining, expected] of cases) {
      const seconds = await page.evaluate(([points, left]) => {
        let rate = start_rate(0, 0);
        for (const [t, bytes] of points) rate = add_rate_sample(rate, t, bytes);
        const downloaded = points.at(-1)[1];
        const total = left === null ? 0 : downloaded + left;
        return estimate_time_left(rate, {downloaded, total});
      }, [samples, remaining]);
      if (expected === null) {
        assert.equal(seconds, null, name);
      } else {
        assert.ok(seconds >= expected[0] && seconds <= expected[1], `${name}: ${seconds}`);
      }
    }
  });

  test('shown as seconds, minutes or hours', async () => {
    const page = await signedIn();
    const cases = [[null, '—'], [0, '0 s'], [0.2, '1 s'], [59, '59 s'], [59.5, '1 min 00 s'],
                   [125, '2 min 05 s'], [3599, '59 min 59 s'], [3600, '1 h 00 min'], [7 * 3600 + 61, '7 h 01 min']];
    assert.deepEqual(await page.evaluate((all) => all.map(([s]) => format_time_left(s)), cases),
                     cases.map(([, shown]) => shown));
  });

  test('follows the events: "—" at first, then steady, and no jump when a small file starts', async () => {
    const page = await downloading();
    const total = 300 * MIB + MIB / 4;
    // One report every 500 ms at 1 MiB/s, under the page's own clock.
    let downloaded = 0;
    const step = async (download, speed) => {
      await page.clock.runFor(500);
      downloaded += MIB / 2;
      await progress(page, download, {downloaded, total}, speed);
      return (await transferLine(page)).left;
    };
    const expected = () => {
      const seconds = Math.ceil((total - downloaded) / MIB);
      return `${Math.floor(seconds / 60)} min ${String(seconds % 60).padStart(2, '0')} s`;
    };
    const big = (n) => ({filename: 'Interview.mp4', downloaded: n * MIB / 2, size: 200 * MIB});
    await progress(page, big(0), {downloaded, total}, 0);
    assert.equal((await transferLine(page)).left, '—');
    for (let n = 1; n <= 5; n += 1) assert.equal(await step(big(n), MIB), '—', `report ${n}`);
    for (let n = 6; n <= 24; n += 1) assert.equal(await step(big(n), MIB), expected(), `report ${n}`);
    // A small file starts: its own speed is far off (a few bytes in no
    // time), the job goes on at the same rate.
    assert.equal(await step({filename: 'cover.jpg', downloaded: 16 * KIB, size: 40 * KIB}, 80 * MIB), expected());
    assert.equal(await step({filename: 'Outro.mp4', downloaded: 1000, size: 90 * MIB}, 1000), expected());
    assert.equal(await step({filename: 'Outro.mp4', downloaded: MIB / 2, size: 90 * MIB}, MIB), expected());
  });
});

describe('the line hides when nothing transfers', () => {
  // Progress for 4 s at 1 MiB/s, so that a time left is shown.
  async function transferring(page) {
    for (let t = 0; t <= 4000; t += 500) {
      if (t > 0) await page.clock.runFor(500);
      await progress(page, {filename: 'a.mp4', downloaded: t * 1024, size: 100 * MIB},
                     {downloaded: t * 1024, total: 100 * MIB}, MIB);
    }
    const line = await transferLine(page);
    assert.equal(line.shown, true);
    assert.notEqual(line.left, '—');
  }

  test('after a while without progress, when the job ends, and after pause, cancel and clearing', async () => {
    const cases = [
      ['no progress for 10 s', async (page) => {
        await page.clock.runFor(9900);
        assert.equal(await shown(page, 'div__transfer'), true);
        await page.clock.runFor(200);
      }],
      ['the job ends', async (page) => {
        await page.evaluate((done) => window.__fake.answer('get_queue_status', done), DONE);
        await page.clock.runFor(1000);
        await settle(page);
      }],
      ['Pause', (page) => click(page, 'pause')],
      ['Cancel', (page) => confirm(page, 'cancel')],
      ['Clear State', (page) => confirm(page, 'clear_state')],
      ['Clear State + Files', (page) => confirm(page, 'clear_all')],
    ];
    for (const [name, stop] of cases) {
      const page = await downloading();
      await transferring(page);
      await stop(page);
      assert.equal(await shown(page, 'div__transfer'), false, name);
      // The next progress shows the line again with a fresh estimate.
      await progress(page, {filename: 'b.mp4', downloaded: 1, size: 2}, {downloaded: 5 * MIB, total: 100 * MIB}, MIB);
      assert.deepEqual(await transferLine(page), {shown: true, name: 'b.mp4', bytes: '1 B / 2 B', fill: '50%', left: '—'},
                       name);
    }
  });

  test('a new job starts with a fresh estimate', async () => {
    const page = await downloading({start_download: {ok: {batchId: '1', count: 0, skipped: 4}}});
    await transferring(page);
    // The job has ended; Start acts again.
    await page.evaluate((done) => window.__fake.answer('get_queue_status', done), DONE);
    await page.evaluate(() => window.orv.f.update_queue_status());
    await settle(page);
    await click(page, 'start_download');
    assert.equal(await shown(page, 'div__transfer'), false);
    await progress(page, {filename: 'b.mp4', downloaded: 1, size: 2}, {downloaded: 5 * MIB, total: 100 * MIB}, MIB);
    assert.equal((await transferLine(page)).left, '—');
  });
});

describe('the path line is checked again', () => {
  const MISSING = {ok: {exists: false, file_count: 0, studio_folder_exists: false, total_bytes: 0}};
  const FILLED = {ok: {exists: true, file_count: 5, studio_folder_exists: true, total_bytes: 1e9}};
  const FILLED_LINE = 'Files will be saved to: ~/Downloads/Orvelle/harborlight/' +
      '5 files already downloaded (1.0 GB) — duplicates will be skipped';
  const MISSING_LINE = 'Files will be saved to: ~/Downloads/Orvelle/harborlight/' +
      'Path does not exist — it will be created on download';

  // [when, the disk before, the disk after, what the step does, the calls it makes]
  const cases = [
    ['a job starts', MISSING, FILLED, (page) => click(page, 'start_download'),
     ['start_download', 'check_download_path']],
    ['a job completes', MISSING, FILLED, async (page) => {
      await page.evaluate((done) => window.__fake.answer('get_queue_status', done), DONE);
      await page.clock.runFor(1000);
      await settle(page);
    }, ['get_queue_status', 'check_download_path']],
    // Clearing checks the line after the button's own steps.
    ['Clear State', FILLED, MISSING, async (page) => {
      await confirm(page, 'clear_state');
      assert.deepEqual(await callNames(page), ['cancel_all', 'reset_state', 'get_queue_status']);
      await page.clock.runFor(1);
      await settle(page);
    }, ['cancel_all', 'reset_state', 'get_queue_status', 'check_download_path']],
    ['Clear State + Files', FILLED, MISSING, async (page) => {
      await confirm(page, 'clear_all');
      await page.clock.runFor(1);
      await settle(page);
    }, ['cancel_all', 'clear_files', 'get_queue_status', 'check_download_path']],
  ];

  test('when a job starts, when it completes and after clearing', async () => {
    for (const [when, diskBefore, diskAfter, run, commands] of cases) {
      const page = await signedIn({check_download_path: diskBefore});
      await page.evaluate((answer) => window.__fake.answer('get_queue_status', answer), RUNNING);
      if (when !== 'a job starts') await click(page, 'start_download');
      const before = await text(page, 'div__download_path_preview');
      assert.equal(before, diskBefore === MISSING ? MISSING_LINE : FILLED_LINE, when);
      await page.evaluate((disk) => window.__fake.answer('check_download_path', disk), diskAfter);
      await clearCalls(page);
      await run(page);
      assert.deepEqual(await callNames(page), commands, when);
      assert.equal(await text(page, 'div__download_path_preview'),
                   diskAfter === MISSING ? MISSING_LINE : FILLED_LINE, when);
    }
  });

  test('when the job\'s first file lands in the folder it called missing, and not for each file after', async () => {
    const page = await downloading({check_download_path: MISSING});
    assert.equal(await text(page, 'div__download_path_preview'), MISSING_LINE);
    await page.evaluate((disk) => window.__fake.answer('check_download_path', disk), FILLED);
    const steps = [
      ['the first file', ['get_queue_status', 'check_download_path']],
      ['the second file', ['get_queue_status']],
    ];
    for (const [which, commands] of steps) {
      await clearCalls(page);
      await emit(page, 'download-complete', {filename: `${which}.mp4`, id: which});
      await settle(page);
      assert.deepEqual(await callNames(page), commands, which);
      assert.equal(await text(page, 'div__download_path_preview'), FILLED_LINE, which);
    }
  });
});
