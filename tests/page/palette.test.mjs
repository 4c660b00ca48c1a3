// The administrator palette: the double-Shift gesture, the key check, the
// delayed studio search and the switch to a chosen studio.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import {SIGNED_IN, queueStatus} from './support/fake-bridge.mjs';
import {
  callNames, calls, clearCalls, launch, logLines, openPage, settle, shown, text,
} from './support/page.mjs';
import {ADMIN_KEY} from './support/server.mjs';

let chrome;
before(async () => { chrome = await launch(); });
after(() => chrome.close());

const signedIn = (answers = {}, session = {}) =>
  openPage(chrome, {answers: {auth_get_state: {ok: {...SIGNED_IN, ...session}}, ...answers}});

const isOpen = (page) => shown(page, 'div__command_palette');
const focused = (page) => page.evaluate(() => document.activeElement.getAttribute('orv'));

async function doubleShift(page, gap = 100) {
  await page.keyboard.press('Shift');
  await page.clock.runFor(gap);
  await page.keyboard.press('Shift');
}

async function unlock(page) {
  await doubleShift(page);
  await page.fill('[orv="cp__key"]', ADMIN_KEY);
  await page.press('[orv="cp__key"]', 'Enter');
  await settle(page);
}

describe('opening gesture', () => {
  test('two Shift presses 399 ms apart open the palette; 400 ms apart do not', async () => {
    const page = await signedIn();
    await doubleShift(page, 400);
    assert.equal(await isOpen(page), false);
    await page.clock.runFor(399);
    await page.keyboard.press('Shift');
    assert.equal(await isOpen(page), true);
  });

  test('a third quick press starts a new pair; a held Shift is one press', async () => {
    const page = await signedIn();
    await doubleShift(page);
    await page.keyboard.press('Escape');
    await page.clock.runFor(100);
    await page.keyboard.press('Shift');
    assert.equal(await isOpen(page), false);
    await page.clock.runFor(500);
    await page.keyboard.down('Shift');
    await page.clock.runFor(50);
    await page.evaluate(() => document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Shift', repeat: true})));
    await page.keyboard.up('Shift');
    assert.equal(await isOpen(page), false);
  });

  test('does nothing on the sign-in screen', async () => {
    const page = await openPage(chrome);
    await doubleShift(page);
    assert.equal(await isOpen(page), false);
  });

  test('opens locked on an empty key field; Escape or the backdrop closes it', async () => {
    const page = await signedIn();
    await doubleShift(page);
    assert.equal(await isOpen(page), true);
    assert.equal(await shown(page, 'input__cp__key'), true);
    assert.equal(await shown(page, 'div__cp__unlocked'), false);
    assert.equal(await focused(page), 'cp__key');
    await page.keyboard.type('partial');
    await page.keyboard.press('Escape');
    assert.equal(await isOpen(page), false);
    await doubleShift(page);
    assert.equal(await page.inputValue('[orv="cp__key"]'), '');
    await page.click('[orv="cp__backdrop"]', {position: {x: 10, y: 10}});
    assert.equal(await isOpen(page), false);
  });
});

describe('administrator key', () => {
  test('a wrong key empties the field and flashes its border red for a second', async () => {
    const page = await signedIn();
    await doubleShift(page);
    await clearCalls(page);
    const border = () => page.evaluate(() => window.orv.e.input__cp__key.style.borderColor);
    for (const wrong of ['wrong', ADMIN_KEY.toUpperCase(), '']) {
      await page.fill('[orv="cp__key"]', wrong);
      await page.press('[orv="cp__key"]', 'Enter');
      await settle(page);
      assert.equal(await page.inputValue('[orv="cp__key"]'), '');
      assert.equal(await border(), 'rgb(255, 107, 107)');
      assert.equal(await shown(page, 'div__cp__unlocked'), false);
      await page.clock.runFor(999);
      assert.equal(await border(), 'rgb(255, 107, 107)');
      await page.clock.runFor(1);
      assert.equal(await border(), '');  // the style sheet's edge again
    }
    assert.deepEqual(await callNames(page), []);
    assert.ok(!(await logLines(page)).some(([, line]) => line.includes('Admin')));
  });

  test('the right key unlocks, remembers it with the session and focuses the search', async () => {
    const page = await signedIn();
    await clearCalls(page);
    await unlock(page);
    assert.deepEqual(await calls(page), [{name: 'set_admin_unlocked', args: {unlocked: true}}]);
    assert.equal(await shown(page, 'input__cp__key'), false);
    assert.equal(await shown(page, 'div__cp__unlocked'), true);
    assert.equal(await focused(page), 'cp__search');
    assert.deepEqual((await logLines(page))[0], ['success', 'Admin mode unlocked']);
    // Reopening goes straight to an empty search.
    await page.fill('[orv="cp__search"]', 'old text');
    await page.keyboard.press('Escape');
    await doubleShift(page);
    assert.equal(await page.inputValue('[orv="cp__search"]'), '');
    assert.equal(await focused(page), 'cp__search');
  });

  test('after a restart with the unlock remembered, it opens on the search field', async () => {
    const page = await signedIn({}, {adminUnlocked: true});
    await doubleShift(page);
    assert.equal(await shown(page, 'input__cp__key'), false);
    assert.equal(await shown(page, 'div__cp__unlocked'), true);
    assert.equal(await focused(page), 'cp__search');
  });
});

describe('studio search', () => {
  const STUDIOS = [
    {id: 1002, organization: 'Northwind Archive', url: 'northwind'},
    {id: 1003, organization: '', url: ''},
  ];

  async function unlocked(answers) {
    const page = await signedIn(answers, {adminUnlocked: true});
    await doubleShift(page);
    await clearCalls(page);
    return page;
  }

  test('one character shows nothing; "ab" searches once, 300 ms after the last keystroke', async () => {
    const page = await unlocked({get_studios: {ok: STUDIOS}});
    await page.keyboard.type('a');
    await page.clock.runFor(1000);
    assert.deepEqual(await callNames(page), []);
    await page.keyboard.type('b');
    await page.clock.runFor(299);
    assert.deepEqual(await callNames(page), []);
    await page.clock.runFor(1);
    await settle(page);
    assert.deepEqual(await calls(page), [{name: 'get_studios', args: {search: 'ab'}}]);
    const rows = await page.evaluate(() => Array.from(window.orv.e.div__cp__results.children, (row) =>
      [row.className, row.dataset.id, row.dataset.organization, row.dataset.url,
       row.firstChild.textContent, row.lastChild.textContent]));
    assert.deepEqual(rows, [
      ['cp-item', '1002', 'Northwind Archive', 'northwind', 'Northwind Archive', 'northwind.orvelle.test'],
      ['cp-item', '1003', '', '', 'Unknown', '1003.orvelle.test'],
    ]);
    // Going back under two characters empties the list and cancels nothing pending.
    await page.keyboard.press('Backspace');
    assert.equal(await page.evaluate(() => window.orv.e.div__cp__results.children.length), 0);
  });

  test('typing on within the delay searches once, for the last text, trimmed', async () => {
    const page = await unlocked({get_studios: {ok: STUDIOS}});
    for (const key of ['n', 'o', 'r', ' ']) {
      await page.keyboard.type(key);
      await page.clock.runFor(200);
    }
    await page.clock.runFor(100);
    await settle(page);
    assert.deepEqual(await calls(page), [{name: 'get_studios', args: {search: 'nor'}}]);
  });

  test('reopening the palette drops a search still waiting for its delay', async () => {
    const page = await unlocked({get_studios: {ok: STUDIOS}});
    await page.keyboard.type('no');
    await page.keyboard.press('Escape');
    await doubleShift(page);
    await page.clock.runFor(1000);
    await settle(page);
    assert.deepEqual(await callNames(page), []);
    assert.equal(await page.evaluate(() => window.orv.e.div__cp__results.children.length), 0);
  });

  test('no match shows "No studios found"; a rejected search changes nothing', async () => {
    for (const answer of [{ok: []}, {ok: null}]) {
      const page = await unlocked({get_studios: answer});
      await page.keyboard.type('zz');
      await page.clock.runFor(300);
      await settle(page);
      assert.deepEqual(await page.evaluate(() => Array.from(window.orv.e.div__cp__results.children,
                                                             (row) => [row.className, row.textContent])),
                       [['cp-empty', 'No studios found']]);
    }
    const page = await unlocked({get_studios: {seq: [{ok: STUDIOS}, {error: 'Search failed: timed out'}]}});
    await page.keyboard.type('no');
    await page.clock.runFor(300);
    await settle(page);
    await page.keyboard.type('r');
    await page.clock.runFor(300);
    await settle(page);
    assert.equal(await page.evaluate(() => window.orv.e.div__cp__results.children.length), 2);
  });
});

describe('choosing a studio', () => {
  test('switches the whole view to it without resuming its queue', async () => {
    const status = queueStatus({studioId: 1002, queued: 4, completed: 6, downloadPath: '/srv/northwind'});
    const page = await signedIn({
      get_studios: {ok: [{id: 1002, organization: 'Northwind Archive', url: 'northwind'}]},
      switch_studio: {seq: [{ok: queueStatus()}, {ok: status}]},
      get_queue_status: {ok: status},
      get_download_catalog: {ok: {stats: {total_files: 10, total_bytes: 536870912}}},
    }, {adminUnlocked: true});
    await page.evaluate(() => { download__in_progress = true; window.orv.f.start_polling(); });
    await doubleShift(page);
    await page.keyboard.type('north');
    await page.clock.runFor(300);
    await settle(page);
    await clearCalls(page);
    await page.click('.cp-item');
    await settle(page);
    assert.equal(await shown(page, 'div__command_palette'), false);
    assert.deepEqual(await page.evaluate(() => [selected__studio, download__in_progress, status__poll_interval]),
                     [{id: 1002, organization: 'Northwind Archive', url: 'northwind'}, false, null]);
    assert.equal(await text(page, 'span__auth__user_studio'), 'Northwind Archive');
    assert.equal(await page.inputValue('[orv="download_path"]'), '/srv/northwind');
    const names = await callNames(page);
    assert.deepEqual(names.slice(0, 3), ['switch_studio', 'get_queue_status', 'get_download_catalog']);
    assert.deepEqual((await calls(page, 'switch_studio'))[0].args, {studioId: 1002});
    assert.ok(!names.includes('resume_all'));
    assert.deepEqual((await calls(page, 'check_download_path')).at(-1).args,
                     {downloadPath: '/srv/northwind', studioUrl: 'northwind'});
    assert.equal(await text(page, 'div__studio_details'),
                 'Northwind ArchiveURL: northwind.orvelle.testFiles: 10Total Size: 537 MB');
    assert.deepEqual((await logLines(page)).slice(0, 3), [
      ['success', 'Admin: switched to studio "Northwind Archive" (northwind.orvelle.test)'],
      ['info', 'Studio catalog: 10 files, 537 MB total'],
      ['info', 'Admin: resumed 4 queued, 6 completed for "Northwind Archive"'],
    ]);
    assert.equal(await text(page, 'span__queue_count'), '4');
  });

  test('an empty studio is switched to without the resumed line', async () => {
    const page = await signedIn({get_studios: {ok: [{id: 7, organization: 'Empty', url: 'empty'}]}},
                                {adminUnlocked: true});
    await doubleShift(page);
    await page.keyboard.type('em');
    await page.clock.runFor(300);
    await settle(page);
    await page.click('.cp-item');
    await settle(page);
    assert.ok(!(await logLines(page)).some(([, line]) => line.startsWith('Admin: resumed')));
    assert.deepEqual((await logLines(page))[0],
                     ['success', 'Admin: switched to studio "Empty" (empty.orvelle.test)']);
  });
});
