// The activity log, the message box, the busy bar and number formatting.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import {queueStatus} from './support/fake-bridge.mjs';
import {launch, openPage, settle, text} from './support/page.mjs';

let chrome;
before(async () => { chrome = await launch(); });
after(() => chrome.close());

describe('activity log', () => {
  test('entries carry their type and time; the newest is on top; the 101st drops the oldest', async () => {
    const page = await openPage(chrome);
    const seen = await page.evaluate(() => {
      for (let n = 1; n <= 101; n += 1) window.orv.f.log(`entry ${n}`, n === 101 ? 'error' : undefined);
      const entries = Array.from(window.orv.e.div__activity_log.children);
      return {
        count: entries.length,
        first: [entries[0].className, entries[0].textContent, entries[0].firstChild.className],
        last: entries.at(-1).textContent,
        time: `[${new Date().toLocaleTimeString()}]`,
      };
    });
    assert.equal(seen.count, 100);
    assert.deepEqual(seen.first, ['log-entry error', `${seen.time} entry 101`, 'timestamp']);
    assert.equal(seen.last, `${seen.time} entry 2`);
  });

  test('the log is a monospace box of at most 150 px with its own scroll bar', async () => {
    const page = await openPage(chrome, {answers: {auth_get_state: {ok: {authenticated: true, user: null,
                                                                           studio: null, adminUnlocked: false}}}});
    const style = await page.evaluate(() => {
      for (let n = 0; n < 30; n += 1) window.orv.f.log(`line ${n}`, 'success');
      const box = window.orv.e.div__activity_log;
      const css = getComputedStyle(box);
      return [box.getBoundingClientRect().height <= 150, box.scrollHeight > box.clientHeight,
              css.overflowY, /mono/i.test(css.fontFamily)];
    });
    assert.deepEqual(style, [true, true, 'auto', true]);
  });
});

describe('formatting', () => {
  test('a studio\'s total in MB below a gigabyte, in GB from there, and its files counted in words', async () => {
    const cases = [
      [{total_files: 0, total_bytes: 0}, '0 MB', 'Studio catalog: 0 files, 0 MB total'],
      [{total_files: 1, total_bytes: 289e6}, '289 MB', 'Studio catalog: 1 file, 289 MB total'],
      [{total_files: 2, total_bytes: 999.6e6}, '1.0 GB', 'Studio catalog: 2 files, 1.0 GB total'],
      [{total_files: 3, total_bytes: 1610612736}, '1.6 GB', 'Studio catalog: 3 files, 1.6 GB total'],
    ];
    for (const [stats, size, line] of cases) {
      const page = await openPage(chrome, {answers: {
        auth_get_state: {ok: {authenticated: true, user: null, studio: {id: 7, name: 'S', url: 's'}, adminUnlocked: false}},
        get_download_catalog: {ok: {stats}},
      }});
      assert.match(await text(page, 'div__studio_details'), new RegExp(`Total Size: ${size.replace('.', '\\.')}$`));
      assert.ok((await page.evaluate(() => window.orv.e.div__activity_log.textContent)).includes(line), line);
    }
  });

  test('gigabytes with 2 decimals, percentages with 1, counts as integers', async () => {
    const cases = [
      [{bytesDownloaded: 1.5e9, totalBytes: 0, percentage: 0}, '1.50 GB / 0.00 GB', '0.0%'],
      [{bytesDownloaded: 0, totalBytes: 3e9, percentage: 33.333333}, '0.00 GB / 3.00 GB', '33.3%'],
      [{bytesDownloaded: 5368, totalBytes: 1e10, percentage: 99.96}, '0.00 GB / 10.00 GB', '100.0%'],
    ];
    const page = await openPage(chrome);
    for (const [fields, bytes, percentage] of cases) {
      await page.evaluate((status) => window.__fake.answer('get_queue_status', {ok: status}),
                          queueStatus({...fields, queued: 1, active: 1, completed: 2, failed: 0}));
      await page.evaluate(() => window.orv.f.update_queue_status());
      await settle(page);
      assert.equal(await text(page, 'span__downloaded_bytes'), bytes);
      assert.equal(await text(page, 'span__overall_percentage'), percentage);
      assert.equal(parseFloat(await page.evaluate(() => window.orv.e.div__overall_progress_fill.style.width)),
                   parseFloat(percentage));
      assert.equal(await text(page, 'span__overall_stats'), '2 / 4 files');
      assert.deepEqual(await page.evaluate(() => ['queue', 'active', 'completed', 'failed']
          .map((k) => window.orv.e[`span__${k}_count`].textContent)), ['1', '1', '2', '0']);
    }
  });
});

describe('message box', () => {
  // Escape and focus: access.test.mjs.
  test('answers true for OK and false for Cancel; a click beside it does not close it', async () => {
    const page = await openPage(chrome);
    for (const [button, cancel, expected] of [['confirm', true, true], ['cancel', true, false], ['confirm', false, true]]) {
      await page.evaluate((withCancel) => {
        window.__answer = undefined;
        window.orv.f.show_modal('Sure? <b>x</b>', withCancel).then((v) => { window.__answer = v; });
      }, cancel);
      assert.equal(await page.evaluate(() => getComputedStyle(window.orv.e.button__modal__cancel).display !== 'none'), cancel);
      assert.equal(await text(page, 'div__modal__message'), 'Sure? <b>x</b>');
      await page.mouse.click(5, 5);
      assert.equal(await page.evaluate(() => getComputedStyle(window.orv.e.div__modal).display), 'flex');
      await page.click(`[orv="modal__${button}"]`);
      await settle(page);
      assert.equal(await page.evaluate(() => window.__answer), expected);
      assert.equal(await page.evaluate(() => getComputedStyle(window.orv.e.div__modal).display), 'none');
    }
  });
});

describe('busy bar', () => {
  test('animates only while active', async () => {
    const page = await openPage(chrome);
    const state = () => page.evaluate(() => {
      const bar = window.orv.e.div__loading_bar;
      return [bar.classList.contains('active'), getComputedStyle(bar.firstElementChild).animationName,
              getComputedStyle(bar).position, getComputedStyle(bar).bottom];
    });
    assert.deepEqual(await state(), [false, 'none', 'fixed', '0px']);
    await page.evaluate(() => window.orv.f.show_loading());
    assert.deepEqual(await state(), [true, 'loading-sweep', 'fixed', '0px']);
    await page.evaluate(() => window.orv.f.hide_loading());
    assert.deepEqual(await state(), [false, 'none', 'fixed', '0px']);
  });
});
