// Start-up: the registry, the two faces, the session check with and without a
// studio, the automatic resumption of a saved queue, the update banner.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import {DEMO_STUDIO, SIGNED_IN, queueStatus} from './support/fake-bridge.mjs';
import {callNames, calls, launch, logLines, openPage, shown, text} from './support/page.mjs';

let chrome;
before(async () => { chrome = await launch(); });
after(() => chrome.close());

describe('the element registry', () => {
  test('holds every handled element under <tag>__<handle>, refreshed from the markup', async () => {
    const page = await openPage(chrome);
    const keys = await page.evaluate(() => Object.keys(window.orv.e).sort());
    const expected = [
      'div__loading_bar', 'div__auth__logged_out', 'button__auth__login', 'div__auth__logged_in',
      'img__auth__avatar', 'span__auth__user_name', 'span__auth__user_studio',
      'button__auth__logout', 'div__login_prompt', 'form__login_form', 'input__login__email',
      'input__login__password', 'div__login__error', 'button__login_prompt__sign_in',
      'main__app_main', 'div__studio_details', 'section__progress', 'input__download_path',
      'button__browse_folder', 'div__download_path_preview', 'input__concurrent_downloads',
      'input__bandwidth_limit', 'select__backup_schedule', 'span__backup_schedule_note',
      'button__start_download', 'button__pause', 'button__resume',
      'button__retry_failed', 'button__cancel', 'button__clear_state', 'button__clear_all',
      'span__overall_percentage', 'span__overall_stats', 'div__overall_progress_fill',
      'span__download_speed', 'span__downloaded_bytes', 'span__queue_count', 'span__active_count',
      'span__completed_count', 'span__failed_count', 'div__activity_log', 'div__command_palette',
      'div__cp__backdrop', 'input__cp__key', 'div__cp__unlocked', 'input__cp__search',
      'div__cp__results', 'div__modal', 'div__modal__message', 'button__modal__confirm',
      'button__modal__cancel', 'div__transfer', 'span__transfer__file_name',
      'span__transfer__file_bytes', 'div__transfer__file_bar', 'div__transfer__file_fill',
      'span__transfer__time_left', 'button__open_folder', 'div__overall_progress',
      'div__status_announcer', 'div__cp__box', 'div__modal__box', 'div__verify',
      'span__verify__progress', 'span__verify__counts', 'button__verify_backup',
      'button__repair_backup', 'details__verify__details', 'div__verify__lists',
      'span__queue_state', 'span__queue_label', 'div__failed_files', 'ul__failed_list',
    ].sort();
    assert.deepEqual(keys, expected);
    assert.deepEqual(await page.evaluate(() => [Object.keys(window.orv.g).length,
                                                 typeof window.orv.f.refresh_elements]), [0, 'function']);
    // Handles are matched without regard to case; the registry is emptied first.
    const refreshed = await page.evaluate(() => {
      const extra = document.createElement('span');
      extra.setAttribute('orv', 'Extra_Handle');
      document.body.append(extra);
      window.orv.e.stale = 1;
      window.orv.f.refresh_elements();
      return ['span__extra_handle' in window.orv.e, 'stale' in window.orv.e];
    });
    assert.deepEqual(refreshed, [true, false]);
  });

  test('the markup\'s fixed texts and initial values', async () => {
    const page = await openPage(chrome);
    const initial = await page.evaluate(() => {
      const {e} = window.orv;
      return {
        title: document.title,
        logo: [document.querySelector('img.logo').getAttribute('src'), document.querySelector('img.logo').alt],
        path: [e.input__download_path.value, e.input__download_path.placeholder],
        concurrency: [e.input__concurrent_downloads.value, e.input__concurrent_downloads.min,
                      e.input__concurrent_downloads.max],
        bandwidth: [e.input__bandwidth_limit.value, e.input__bandwidth_limit.min,
                    e.input__bandwidth_limit.max],
        email: [e.input__login__email.type, e.input__login__email.placeholder,
                e.input__login__email.autocomplete, e.input__login__email.required],
        password: [e.input__login__password.type, e.input__login__password.placeholder,
                   e.input__login__password.autocomplete, e.input__login__password.required],
        counters: ['span__overall_percentage', 'span__overall_stats', 'span__download_speed',
                   'span__downloaded_bytes', 'span__queue_count', 'span__active_count',
                   'span__completed_count', 'span__failed_count'].map((k) => e[k].textContent),
        fill: e.div__overall_progress_fill.style.width,
        buttons: Array.from(document.querySelectorAll('button'), (b) => b.textContent),
        placeholders: [e.input__cp__key.placeholder, e.input__cp__search.placeholder],
        busy: e.div__loading_bar.classList.contains('active'),
        text: document.body.innerText,
      };
    });
    assert.equal(initial.title, 'Orvelle Media Downloader');
    assert.deepEqual(initial.logo, ['logo.png', 'Orvelle']);
    assert.deepEqual(initial.path, ['~/Downloads/Orvelle', '~/Downloads/Orvelle']);
    assert.deepEqual(initial.concurrency, ['4', '1', '8']);
    assert.deepEqual(initial.bandwidth, ['0', '0', '131']);
    assert.deepEqual(initial.email, ['email', 'Email', 'username', true]);
    assert.deepEqual(initial.password, ['password', 'Password', 'current-password', true]);
    assert.deepEqual(initial.counters, ['0%', '0 / 0 files', '0 MB/s', '0 GB / 0 GB', '0', '0', '0', '0']);
    assert.equal(initial.fill, '');
    assert.deepEqual(initial.buttons, [
      'Sign In', 'Sign Out', 'Sign In', 'Browse...', 'Open folder', 'Start Download', 'Pause', 'Resume',
      'Retry Failed', 'Cancel', 'Clear State', 'Clear State + Files', 'Verify Backup', 'Repair',
      'Cancel', 'OK']);
    assert.deepEqual(initial.placeholders, ['Enter admin key...', 'Search studios...']);
    assert.equal(initial.busy, false);
    for (const fixed of ['Media Downloader', 'Download all media from your studio for offline backup',
                         'Sign in to download your studio content',
                         'Use your Brixa account to access your studio\'s media files for backup.']) {
      assert.ok(initial.text.includes(fixed), fixed);
    }
    assert.deepEqual(page.problems, []);
  });
});

describe('session check', () => {
  test('without a session: the sign-in card, nothing else asked but the update check', async () => {
    const page = await openPage(chrome);
    assert.deepEqual(await callNames(page), ['get_queue_status', 'auth_get_state', 'check_for_update']);
    assert.equal(await shown(page, 'div__login_prompt'), true);
    assert.equal(await shown(page, 'div__auth__logged_out'), true);
    assert.equal(await shown(page, 'div__auth__logged_in'), false);
    assert.equal(await shown(page, 'main__app_main'), false);
    assert.deepEqual(await logLines(page), []);
    assert.deepEqual(page.problems, []);
  });

  test('the settings fields show the values the core kept, signed in or not', async () => {
    const fields = (page) => page.evaluate(() => [window.orv.e.input__concurrent_downloads.value,
                                                  window.orv.e.input__bandwidth_limit.value]);
    let page = await openPage(chrome, {answers: {
      get_queue_status: {ok: queueStatus({studioId: null, downloadPath: null, maxConcurrent: 2, bandwidthLimit: 10})},
    }});
    // The core's unit (131,072 bytes per second) shown in MB/s.
    assert.deepEqual(await fields(page), ['2', '1.31']);
    assert.ok(!(await callNames(page)).includes('set_concurrent_downloads'));  // only shown, not sent back

    page = await openPage(chrome, {answers: {get_queue_status: {error: 'gone'}}});
    assert.deepEqual(await fields(page), ['4', '0']);  // the markup's own
    assert.deepEqual(await logLines(page), []);
    assert.equal(await shown(page, 'div__login_prompt'), true);  // start-up went on
  });

  test('with a session: the main view, the studio switched to, its card and its folder', async () => {
    const page = await openPage(chrome, {answers: {
      auth_get_state: {ok: {...SIGNED_IN, user: {...SIGNED_IN.user, picture: 'https://cdn.orvelle.test/p.png'}}},
      switch_studio: {ok: queueStatus({downloadPath: '/srv/backups', maxConcurrent: 3, bandwidthLimit: 25,
                                       completed: 4, totalBytes: 2048})},
      get_queue_status: {ok: queueStatus({completed: 4, totalBytes: 2048, bytesDownloaded: 2048, percentage: 100})},
    }});
    assert.equal(await shown(page, 'main__app_main'), true);
    assert.equal(await shown(page, 'div__login_prompt'), false);
    assert.equal(await shown(page, 'div__auth__logged_in'), true);
    assert.equal(await text(page, 'span__auth__user_name'), 'Dana Demo');
    assert.equal(await text(page, 'span__auth__user_studio'), 'Harbor Light Studio');
    assert.equal(await page.evaluate(() => window.orv.e.img__auth__avatar.src), 'https://cdn.orvelle.test/p.png');
    assert.deepEqual((await calls(page, 'switch_studio')).map((c) => c.args), [{studioId: 1001}]);
    assert.deepEqual(await page.evaluate(() => [
      window.orv.e.input__download_path.value, window.orv.e.input__concurrent_downloads.value,
      window.orv.e.input__bandwidth_limit.value]), ['/srv/backups', '3', '3.28']);
    assert.equal(await text(page, 'span__overall_stats'), '4 / 4 files');
    assert.equal(await text(page, 'div__studio_details'),
                 'Harbor Light StudioURL: harborlight.orvelle.testFiles: 12Total Size: 1.6 GB');
    assert.equal(await text(page, 'div__download_path_preview'), 'Files will be saved to: /srv/backups/harborlight/');
    // The folder the core kept is shown, not written back.
    assert.deepEqual(await calls(page, 'set_download_path'), []);
    assert.deepEqual((await calls(page, 'check_download_path')).at(-1).args,
                     {downloadPath: '/srv/backups', studioUrl: 'harborlight'});
    const lines = await logLines(page);
    assert.ok(lines.some(([type, line]) => type === 'success' &&
                         line === 'Signed in as demo@orvelle.test — Studio: Harbor Light Studio'), String(lines));
    assert.ok(lines.some(([type, line]) => type === 'info' &&
                         line === 'Studio catalog: 12 files, 1.6 GB total'), String(lines));
    assert.ok(!(await callNames(page)).includes('resume_all'));
    assert.deepEqual(page.problems, []);
  });

  test('a saved queue of 5 that was running is resumed without a click and polled every second', async () => {
    const saved = queueStatus({queued: 5, completed: 2, failed: 1});
    const page = await openPage(chrome, {answers: {
      auth_get_state: {ok: SIGNED_IN},
      switch_studio: {ok: saved},
      get_queue_status: {ok: saved},
    }});
    const lines = await logLines(page);
    assert.deepEqual(lines.slice(0, 2), [
      ['error', '1 file failed — click "Retry Failed"'],
      ['info', 'Resumed the download left running: 2 / 8 files done, 5 files left'],
    ]);
    assert.equal((await calls(page, 'resume_all')).length, 1);
    assert.equal(await page.evaluate(() => download__in_progress), true);
    assert.equal(await shown(page, 'button__retry_failed'), true);
    const polled = (await calls(page, 'get_queue_status')).length;
    await page.clock.runFor(3000);
    assert.equal((await calls(page, 'get_queue_status')).length, polled + 3);
  });

  test('only a queue that was running goes on by itself at start', async () => {
    const cases = [
      // saved status, resumed, first log line, state words, enabled buttons
      [queueStatus({queued: 1, completed: 0}), true,
       'Resumed the download left running: 0 / 1 file done, 1 file left', 'Downloading',
       ['pause', 'cancel']],
      [queueStatus({queued: 3, completed: 1, paused: true}), false,
       'Download paused: 3 files left — press "Resume" to go on', 'Paused',
       ['resume', 'cancel']],
      [queueStatus({completed: 4}), false, null, 'Finished', ['start_download']],
      [queueStatus({completed: 2, failed: 1}), false, '1 file failed — click "Retry Failed"',
       'Finished — 1 file failed', ['start_download', 'retry_failed']],
      [queueStatus(), false, null, '', ['start_download']],
    ];
    const buttons = ['start_download', 'pause', 'resume', 'retry_failed', 'cancel'];
    for (const [saved, resumed, line, words, enabled] of cases) {
      const page = await openPage(chrome, {answers: {
        auth_get_state: {ok: SIGNED_IN}, switch_studio: {ok: saved}, get_queue_status: {ok: saved},
      }});
      const label = JSON.stringify(saved.job) + saved.state;
      assert.equal((await calls(page, 'resume_all')).length, resumed ? 1 : 0, label);
      const lines = (await logLines(page)).filter(([, text]) => !text.startsWith('Signed in') &&
                                                                !text.startsWith('Studio catalog'));
      assert.equal(lines.length ? lines[0][1] : null, line, label);
      assert.equal(await text(page, 'span__queue_state'), words, label);
      assert.deepEqual(await page.evaluate((names) => names.filter(
          (name) => !window.orv.e[`button__${name}`].disabled), buttons), enabled, label);
    }
  });

  test('an account without a studio: the main view and a note, no switch', async () => {
    for (const studio of [null, {id: null, name: null, url: null}]) {
      const page = await openPage(chrome, {answers: {auth_get_state: {ok: {...SIGNED_IN, studio}}}});
      assert.equal(await shown(page, 'main__app_main'), true);
      assert.deepEqual(await logLines(page), [['error', 'Signed in but no studio linked to this account']]);
      assert.ok(!(await callNames(page)).includes('switch_studio'));
    }
  });

  test('a rejected check shows the sign-in card and logs the error', async () => {
    const page = await openPage(chrome, {answers: {auth_get_state: {error: 'Bridge went away'}}});
    assert.equal(await shown(page, 'div__login_prompt'), true);
    assert.equal(await shown(page, 'main__app_main'), false);
    assert.equal(await page.evaluate(() => window.orv.e.div__loading_bar.classList.contains('active')), false);
    assert.deepEqual(await logLines(page), [['error', 'Error checking auth state: Bridge went away']]);
  });

  test('the catalog statistics failing keeps the loading line and logs why', async () => {
    const page = await openPage(chrome, {answers: {
      auth_get_state: {ok: SIGNED_IN},
      get_download_catalog: {error: 'Catalog request failed: timed out'},
    }});
    assert.equal(await text(page, 'div__studio_details'),
                 'Harbor Light StudioURL: harborlight.orvelle.testStudio ID: 1001: Loading content stats...');
    assert.ok((await logLines(page)).some(([type, line]) =>
      type === 'error' && line === 'Could not load catalog stats: Catalog request failed: timed out'));
  });
});

describe('update banner', () => {
  const update = {available: true, currentVersion: '1.0.9', downloadUrl: 'https://u/x.dmg',
                  latestVersion: '1.1.0', notes: 'Faster resumes'};

  test('a newer version shows the banner at the top; a click opens the download', async () => {
    const page = await openPage(chrome, {answers: {check_for_update: {ok: update}}});
    const banner = page.locator('.update-banner');
    assert.equal(await banner.textContent(),
                 'Update available: v1.1.0 (current: v1.0.9) — click to download — Faster resumes');
    assert.equal(await page.evaluate(() => document.body.firstElementChild.className), 'update-banner');
    assert.deepEqual(await logLines(page), [['info', 'Update available: v1.1.0']]);
    await banner.click();
    assert.equal((await calls(page, 'open_update_download')).length, 1);
  });

  test('without notes, without an update, or with a failed check', async () => {
    let page = await openPage(chrome, {answers: {check_for_update: {ok: {...update, notes: ''}}}});
    assert.equal(await page.locator('.update-banner').textContent(),
                 'Update available: v1.1.0 (current: v1.0.9) — click to download');
    for (const answer of [{ok: {available: false, currentVersion: '1.0.9'}}, {error: 'Parse failed: x'}]) {
      page = await openPage(chrome, {answers: {check_for_update: answer}});
      assert.equal(await page.locator('.update-banner').count(), 0);
      assert.deepEqual(await logLines(page), []);
    }
    assert.ok(page.consoleErrors.some((line) => line.startsWith('Update check failed !!! ')));
  });
});
