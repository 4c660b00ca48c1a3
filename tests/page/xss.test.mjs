// Outside data reaches the page only as text: names, file names, error texts,
// release notes and search results that look like markup stay characters.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import {queueStatus} from './support/fake-bridge.mjs';
import {emit, launch, logLines, openPage, settle, text} from './support/page.mjs';

let chrome;
before(async () => { chrome = await launch(); });
after(() => chrome.close());

const HOSTILE = '<img src=x onerror="window.__xss=(window.__xss||0)+1">';

// Nothing ran, and the only images are the page's own logo and the avatar.
async function assertInert(page) {
  await settle(page);
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  assert.deepEqual(await page.evaluate(() => Array.from(document.images, (i) => i.getAttribute('orv') || i.className)),
                   ['logo', 'auth__avatar']);
  assert.deepEqual(page.problems, []);
}

describe('hostile texts', () => {
  test('user, studio and catalog values from the session', async () => {
    const session = {
      authenticated: true,
      user: {email: `${HOSTILE}@x`, name: HOSTILE, picture: null},
      studio: {id: 1666, name: `Hostile ${HOSTILE} Studio`, url: `hostile${HOSTILE}`},
      adminUnlocked: false,
    };
    const page = await openPage(chrome, {answers: {
      auth_get_state: {ok: session},
      get_download_catalog: {ok: {stats: {total_files: HOSTILE, total_bytes: 0}}},
      check_download_path: {ok: {exists: true, studio_folder_exists: true, file_count: 2, total_bytes: 0}},
      switch_studio: {ok: queueStatus({downloadPath: `/tmp/${HOSTILE}`})},
    }});
    assert.equal(await text(page, 'span__auth__user_name'), HOSTILE);
    assert.equal(await text(page, 'span__auth__user_studio'), `Hostile ${HOSTILE} Studio`);
    assert.equal(await page.evaluate(() => window.orv.e.div__studio_details.querySelector('h3').textContent),
                 `Hostile ${HOSTILE} Studio`);
    assert.match(await text(page, 'div__studio_details'), /Files: <img src=x/);
    // The preview shows the folder name the core answered, as text.
    assert.equal(await page.evaluate(() => window.orv.e.div__download_path_preview.querySelector('b').textContent),
                 `hostile${HOSTILE}`);
    const lines = (await logLines(page)).map(([, line]) => line);
    assert.ok(lines.includes(`Signed in as ${HOSTILE}@x — Studio: Hostile ${HOSTILE} Studio`), String(lines));
    await assertInert(page);
  });

  test('sign-in errors, file names, download errors, moved files and release notes', async () => {
    const page = await openPage(chrome, {answers: {
      auth_login: {ok: {success: false, error: HOSTILE}},
      check_for_update: {ok: {available: true, currentVersion: '1.0.9', downloadUrl: '',
                              latestVersion: HOSTILE, notes: HOSTILE}},
    }});
    await page.fill('[orv="login__email"]', 'a@b');
    await page.fill('[orv="login__password"]', 'c');
    await page.click('[orv="login_prompt__sign_in"]');
    await settle(page);
    assert.equal(await text(page, 'div__login__error'), HOSTILE);
    await emit(page, 'download-complete', {filename: HOSTILE, id: 'x'});
    await emit(page, 'download-error', {download: {filename: HOSTILE, id: 'y'}, error: HOSTILE});
    await emit(page, 'download-moved-aside', {download: {filename: HOSTILE, id: 'z'}, from: HOSTILE, to: HOSTILE});
    assert.deepEqual((await logLines(page)).slice(0, 3), [
      ['info', `A file was in the way and was moved aside: ${HOSTILE} is now ${HOSTILE}`],
      ['error', `Error downloading ${HOSTILE}: ${HOSTILE}`],
      ['success', `Completed: ${HOSTILE}`],
    ]);
    assert.match(await page.locator('.update-banner').textContent(), /— <img src=x onerror=/);
    await assertInert(page);
  });

  test('studio search results and a rejected start', async () => {
    const page = await openPage(chrome, {answers: {
      auth_get_state: {ok: {authenticated: true, user: null, studio: {id: 1, name: 'S', url: 's'}, adminUnlocked: true}},
      get_studios: {ok: [{id: 1666, organization: HOSTILE, url: HOSTILE}]},
      start_download: {error: HOSTILE},
    }});
    await page.keyboard.press('Shift');
    await page.clock.runFor(50);
    await page.keyboard.press('Shift');
    await page.keyboard.type('ho');
    await page.clock.runFor(300);
    await settle(page);
    assert.deepEqual(await page.evaluate(() => Array.from(window.orv.e.div__cp__results.querySelectorAll('.cp-item > span'),
                                                           (d) => d.textContent)),
                     [HOSTILE, `${HOSTILE}.orvelle.test`]);
    await page.keyboard.press('Escape');
    await page.click('[orv="start_download"]');
    await settle(page);
    assert.deepEqual((await logLines(page))[0], ['error', `Error starting download: ${HOSTILE}`]);
    await assertInert(page);
  });
});
