// "Back up automatically": the select shows the timer the core reports, a
// change asks the core to write it, and the note says why it does not run
// and how the last run ended (outside texts as text).
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import {SIGNED_IN, queueStatus} from './support/fake-bridge.mjs';
import {START_TIME, callNames, calls, clearCalls, emit, launch, logLines, openPage, settle, text}
  from './support/page.mjs';

let chrome;
before(async () => { chrome = await launch(); });
after(() => chrome.close());

const HOSTILE = '<img src=x onerror="window.__xss=(window.__xss||0)+1">';
const schedule = (fields = {}) =>
  ({schedule: 'never', enabled: null, problem: null, lastRun: null, ...fields});
const lastRun = (fields = {}) =>
  ({finishedAt: START_TIME, exitStatus: 0, completed: 42, failed: 0, total: 42, problem: '', ...fields});

const open = (answers) => openPage(chrome, {answers: {auth_get_state: {ok: SIGNED_IN}, ...answers}});
const selected = (page) => page.evaluate(() => window.orv.e.select__backup_schedule.value);
const note = (page) => text(page, 'span__backup_schedule_note');

async function choose(page, value) {
  await page.selectOption('[orv="backup_schedule"]', value);
  await settle(page);
}

describe('automatic backups', () => {
  test('the select and the note show the schedule and the last run', async () => {
    const cases = [
      [schedule(), 'never', /^No automatic backup has run yet\.$/],
      [schedule({schedule: 'daily', enabled: true, lastRun: lastRun()}), 'daily',
       /^Last automatic backup: \d{4}-\d\d-\d\d \d\d:\d\d: all 42 files in the backup\.$/],
      [schedule({schedule: 'weekly', enabled: true, lastRun: lastRun({exitStatus: 1, completed: 40, failed: 2})}),
       'weekly', /: 2 of 42 files failed\.$/],
      [schedule({lastRun: lastRun({exitStatus: 2, problem: 'not signed in'})}), 'never',
       /: could not run: not signed in$/],
      [schedule({schedule: 'daily', enabled: false, problem: 'systemctl is not available'}), 'daily',
       /^Not switched on: systemctl is not available — No automatic backup/],
    ];
    for (const [answer, value, shown] of cases) {
      const page = await open({get_backup_schedule: {ok: answer}});
      assert.equal(await selected(page), value);
      assert.match(await note(page), shown);
      assert.deepEqual(page.problems, []);
    }
  });

  test('a change asks the core and shows its answer', async () => {
    const page = await open({
      get_backup_schedule: {ok: schedule()},
      set_backup_schedule: {ok: schedule({schedule: 'weekly', enabled: false,
                                          problem: `no user manager ${HOSTILE}`})},
    });
    await choose(page, 'weekly');
    assert.deepEqual((await calls(page, 'set_backup_schedule')).map((c) => c.args),
                     [{schedule: 'weekly'}]);
    assert.equal(await selected(page), 'weekly');
    assert.match(await note(page), /^Not switched on: no user manager <img/);
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    assert.equal(await page.evaluate(() => window.orv.e.select__backup_schedule.disabled), false);
  });

  test('a refused change shows the error and the schedule on disk again', async () => {
    const page = await open({
      get_backup_schedule: {ok: schedule({schedule: 'daily', enabled: true})},
      set_backup_schedule: {error: 'Cannot write the backup timer: Permission denied'},
    });
    await choose(page, 'never');
    assert.equal(await selected(page), 'daily');
    assert.equal((await calls(page, 'get_backup_schedule')).length, 2);
  });

  test('a job handed over by the timer is followed as the page\'s own until it ends', async () => {
    const page = await open({
      get_backup_schedule: {ok: schedule({schedule: 'daily', enabled: true})},
      get_queue_status: {seq: [{ok: queueStatus({queued: 3, active: 1})},
                               {ok: queueStatus({completed: 4})}]},
    });
    await clearCalls(page);
    await emit(page, 'backup-started', {});
    await settle(page);
    assert.deepEqual((await logLines(page))[0], ['info', 'Automatic backup started']);
    await page.clock.runFor(1000);
    await settle(page);
    await page.clock.runFor(1000);
    await settle(page);
    assert.match((await logLines(page))[0][1], /^Download complete! 4 files downloaded/);
    // The job's end stopped the polling.
    await clearCalls(page);
    await page.clock.runFor(3000);
    await settle(page);
    assert.deepEqual(await callNames(page), []);
  });

  test('a core without the commands leaves the page working', async () => {
    const page = await open({get_backup_schedule: {error: 'Unknown command: get_backup_schedule'}});
    assert.equal(await note(page), 'Unknown command: get_backup_schedule');
    assert.deepEqual(page.problems, []);
  });
});
