// The page in the window: at the window's first size it fits without
// scrolling, the activity log taking the height left; at the window's
// minimum size no control is cut or pushed out.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import {SIGNED_IN, queueStatus} from './support/fake-bridge.mjs';
import {emit, launch, openPage, settle} from './support/page.mjs';

let chrome;
before(async () => { chrome = await launch(); });
after(() => chrome.close());

// The window's first and minimum sizes (src/shell/gtk/main_window.h).
const FIRST = {width: 1200, height: 800};
const MINIMUM = {width: 900, height: 740};

// Signed in, a job running with a file in transfer, and more log lines than
// the log shows at once.
async function busyPage(size) {
  const page = await openPage(chrome, {answers: {auth_get_state: {ok: SIGNED_IN}}});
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
          scrolls: log.scrollHeight > log.clientHeight},
    cut: controls.filter((element) => element.scrollWidth > element.clientWidth + 1 ||
                                      box(element).right > innerWidth || box(element).bottom > innerHeight)
        .map((element) => element.getAttribute('orv') || element.className || element.tagName),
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
    assert.equal(seen.pageScrolls, false);
    assert.ok(seen.log.height >= 40, JSON.stringify(seen.log));
  });
});
