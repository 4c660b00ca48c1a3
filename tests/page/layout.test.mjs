// The page in the window: at the window's first size it fits without
// scrolling, the activity log taking the height left; at the window's
// minimum size no control is cut or pushed out of its card, the log shows
// whole lines, and the buttons stay put when the folder line gains a note.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import {SIGNED_IN, queueStatus} from './support/fake-bridge.mjs';
import {emit, launch, openPage, settle, until} from './support/page.mjs';

let chrome;
before(async () => { chrome = await launch(); });
after(() => chrome.close());

// The window's first and minimum sizes (src/shell/gtk/main_window.h).
const FIRST = {width: 1200, height: 800};
const MINIMUM = {width: 900, height: 740};

// Signed in, a job running with a file in transfer, and more log lines than
// the log shows at once.
const LOG_LINE_PX = 18;

// The page opens on an idle queue, so Start is enabled; the job then runs.
async function busyPage(size, answers = {}) {
  const page = await openPage(chrome, {answers: {auth_get_state: {ok: SIGNED_IN}, ...answers}});
  await page.setViewportSize(size);
  await page.evaluate((status) => window.__fake.answer('get_queue_status', {ok: status}),
                      queueStatus({queued: 30, active: 1}));
  await page.click('[orv="start_download"]');
  await settle(page);
  for (let i = 0; i < 40; i += 1) {
    await emit(page, 'download-complete', {filename: `Episode ${i} with a rather long title.mp4`, id: `${i}`});
  }
  await emit(page, 'download-progress', {
    download: {downloaded: 5 << 20, filename: 'A file with a long name that goes on and on.mp4', id: 'x', size: 20 << 20},
    overall: {downloaded: 100 << 20, percentage: 33.3, total: 300 << 20}, speed: 12 << 20});
  await settle(page);
  // The log is fitted to whole lines once the layout has settled.
  await until(page, (line) => {
    const log = document.querySelector('[orv="activity_log"]');
    return log.getBoundingClientRect().bottom <= log.closest('.card').getBoundingClientRect().bottom &&
        log.clientHeight % line === 0;
  }, LOG_LINE_PX, {what: 'the log fitted to its card'});
  return page;
}

const geometry = (page) => page.evaluate(() => {
  const box = (element) => element.getBoundingClientRect();
  const root = document.scrollingElement;
  const log = document.querySelector('[orv="activity_log"]');
  const controls = Array.from(document.querySelectorAll('button, input, .counter, .overall-line, .transfer-line'))
      .filter((element) => element.getClientRects().length > 0 && !element.closest('.modal, .command-palette'));
  return {
    pageScrolls: root.scrollHeight > root.clientHeight || root.scrollWidth > root.clientWidth,
    viewport: {width: innerWidth, height: innerHeight},
    log: {top: box(log).top, bottom: box(log.closest('.card')).bottom, height: box(log).height,
          logBottom: box(log).bottom, scrolls: log.scrollHeight > log.clientHeight},
    cut: controls.filter((element) => element.scrollWidth > element.clientWidth + 1 ||
                                      box(element).right > innerWidth || box(element).bottom > innerHeight)
        .map((element) => element.getAttribute('orv') || element.className || element.tagName),
    // Anything drawn past the card that holds it, and labels cut short.
    outside: controls.filter((element) => {
      const card = element.closest('.card');
      if (!card) return false;
      const inner = box(card);
      const own = box(element);
      return own.left < inner.left || own.right > inner.right || own.bottom > inner.bottom;
    }).map((element) => element.getAttribute('orv') || element.className || element.tagName),
    labels: Array.from(document.querySelectorAll('label'))
        .filter((label) => label.getClientRects().length > 0 && label.scrollWidth > label.clientWidth)
        .map((label) => label.textContent),
  };
});

describe('the page in the window', () => {
  test('at the first size it fits without scrolling; the log takes the rest and scrolls itself', async () => {
    const page = await busyPage(FIRST);
    const seen = await geometry(page);
    assert.equal(seen.pageScrolls, false);
    assert.deepEqual(seen.cut, []);
    // The log's card ends at the container's bottom padding.
    assert.ok(seen.viewport.height - seen.log.bottom <= 20, JSON.stringify(seen.log));
    assert.ok(seen.log.height >= 100, JSON.stringify(seen.log));
    assert.equal(seen.log.scrolls, true);
  });

  test('at the minimum size no control overflows and the page does not scroll', async () => {
    const page = await busyPage(MINIMUM);
    const seen = await geometry(page);
    assert.deepEqual(seen.cut, []);
    assert.deepEqual(seen.outside, []);
    assert.deepEqual(seen.labels, []);
    assert.equal(seen.pageScrolls, false);
    // Whole lines, at least three, inside the log's card.
    assert.ok(seen.log.height >= 3 * LOG_LINE_PX, JSON.stringify(seen.log));
    assert.equal(seen.log.height % LOG_LINE_PX, 0, JSON.stringify(seen.log));
    assert.ok(seen.log.logBottom <= seen.log.bottom, JSON.stringify(seen.log));
  });

  test('the buttons stay where they are whatever note the folder line carries', async () => {
    const check = (fields) => ({check_download_path: {ok: {exists: true, file_count: 0, file_in_the_way: null,
                                                           studio_folder_exists: false, total_bytes: 0, ...fields}}});
    const notes = [
      ['no note', {}],
      ['a folder not made yet', {exists: false}],
      ['files already there', {studio_folder_exists: true, file_count: 1234, total_bytes: 289e6}],
      ['a file in the way', {file_in_the_way: '/home/dana/Downloads/Orvelle/harborlight'}],
    ];
    const tops = [];
    for (const [name, fields] of notes) {
      const page = await busyPage(MINIMUM, check(fields));
      await page.fill('[orv="download_path"]', '/home/dana/a/folder/with/a/rather/long/name/for/backups/of/the/studio');
      await settle(page);
      const at = await page.evaluate(() => [document.querySelector('.buttons').getBoundingClientRect().top,
                                             document.querySelector('[orv="start_download"]').getBoundingClientRect().top]);
      tops.push([name, ...at]);
      if (fields.exists === false) {
        // A folder not made yet is the normal first run: not shown as an error.
        const colours = await page.evaluate(() => [
          getComputedStyle(document.querySelector('.path-missing')).color,
          getComputedStyle(document.documentElement).getPropertyValue('--error').trim()]);
        const [r, g, b] = colours[0].match(/\d+/g).map(Number);
        assert.notEqual(`#${[r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('')}`, colours[1]);
      }
    }
    assert.deepEqual(tops.map(([, ...at]) => at), tops.map(() => tops[0].slice(1)), JSON.stringify(tops));
  });
});
