// Sign-in and sign-out through the form and the header buttons.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import {SIGNED_IN, queueStatus} from './support/fake-bridge.mjs';
import {callNames, calls, clearCalls, launch, logLines, openPage, settle, shown, text} from './support/page.mjs';

let chrome;
before(async () => { chrome = await launch(); });
after(() => chrome.close());

async function signIn(page, email, password) {
  await page.fill('[orv="login__email"]', email);
  await page.fill('[orv="login__password"]', password);
  await page.click('[orv="login_prompt__sign_in"]');
  await settle(page);
}

describe('sign-in', () => {
  test('empty fields: a note on the form and no call', async () => {
    const page = await openPage(chrome);
    await clearCalls(page);
    for (const [email, password] of [['demo@orvelle.test', ''], ['   ', 'secret'], ['', '']]) {
      await signIn(page, email, password);
      assert.equal(await shown(page, 'div__login__error'), true);
      assert.equal(await text(page, 'div__login__error'), 'Enter your email and password');
    }
    assert.deepEqual(await callNames(page), []);
    assert.deepEqual(await logLines(page), []);
  });

  test('success: the e-mail trimmed, the password kept as typed, then the studio switched to', async () => {
    const page = await openPage(chrome, {answers: {
      switch_studio: {ok: queueStatus({completed: 7, downloadPath: '/ignored/at/sign-in'})},
      get_queue_status: {ok: queueStatus({completed: 7})},
    }});
    await clearCalls(page);
    await signIn(page, '  demo@orvelle.test ', ' pass word ');
    const sent = await calls(page);
    assert.deepEqual(sent[0], {name: 'auth_login', args: {email: 'demo@orvelle.test', password: ' pass word '}});
    assert.deepEqual((await calls(page, 'switch_studio')).map((c) => c.args), [{studioId: 1001}]);
    assert.ok((await callNames(page)).includes('get_queue_status'));
    assert.equal(await shown(page, 'main__app_main'), true);
    assert.equal(await shown(page, 'div__login_prompt'), false);
    assert.equal(await shown(page, 'div__login__error'), false);
    assert.equal(await page.inputValue('[orv="login__password"]'), '');
    assert.equal(await text(page, 'span__completed_count'), '7');
    // The status a sign-in switch answers does not fill the fields.
    assert.equal(await page.inputValue('[orv="download_path"]'), '~/Downloads/Orvelle');
    const lines = await logLines(page);
    assert.deepEqual(lines.at(-1), ['info', 'Signing in...']);
    assert.ok(lines.some((l) => l[1] === 'Signed in as demo@orvelle.test — Studio: Harbor Light Studio'));
    assert.equal(await page.evaluate(() => window.orv.e.div__loading_bar.classList.contains('active')), false);
  });

  test('a user without a name shows the e-mail; without a picture, no avatar', async () => {
    const profile = {...SIGNED_IN, user: {email: 'x@orvelle.test', name: '', picture: null}};
    const page = await openPage(chrome, {answers: {auth_login: {ok: {success: true, profile}}}});
    await signIn(page, 'x@orvelle.test', 'pw');
    assert.equal(await text(page, 'span__auth__user_name'), 'x@orvelle.test');
    assert.equal(await shown(page, 'img__auth__avatar'), false);
  });

  test('refusals and failures show their text on the form and in the log', async () => {
    const cases = [
      [{ok: {success: false, error: 'Invalid credentials'}}, 'Invalid credentials'],
      [{ok: {success: false}}, 'Sign in failed'],
      [{error: 'Login request failed: Could not connect to server'}, 'Login request failed: Could not connect to server'],
    ];
    for (const [answer, shownText] of cases) {
      const page = await openPage(chrome, {answers: {auth_login: answer}});
      await signIn(page, 'demo@orvelle.test', 'wrong');
      assert.equal(await text(page, 'div__login__error'), shownText);
      assert.equal(await shown(page, 'div__login__error'), true);
      assert.deepEqual((await logLines(page))[0], ['error', `Sign in failed: ${shownText}`]);
      assert.equal(await shown(page, 'div__login_prompt'), true);
      assert.equal(await page.evaluate(() => window.orv.e.div__loading_bar.classList.contains('active')), false);
      assert.ok(!(await callNames(page)).includes('switch_studio'));
    }
  });

  test('the header button only moves the focus to the e-mail field', async () => {
    const page = await openPage(chrome);
    await clearCalls(page);
    await page.click('[orv="auth__login"]');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('orv')), 'login__email');
    assert.deepEqual(await callNames(page), []);
  });
});

describe('sign-out', () => {
  test('signs out, shows the sign-in card, keeps polling and the in-progress flag', async () => {
    const page = await openPage(chrome, {answers: {
      auth_get_state: {ok: SIGNED_IN},
      switch_studio: {ok: queueStatus({queued: 2})},
      get_queue_status: {ok: queueStatus({queued: 2})},
    }});
    await page.click('[orv="auth__logout"]');
    await settle(page);
    assert.equal((await calls(page, 'auth_logout')).length, 1);
    assert.equal(await shown(page, 'div__login_prompt'), true);
    assert.equal(await shown(page, 'main__app_main'), false);
    assert.equal(await shown(page, 'div__auth__logged_out'), true);
    assert.deepEqual((await logLines(page))[0], ['info', 'Signed out']);
    assert.deepEqual(await page.evaluate(() => [selected__studio, download__in_progress,
                                                 status__poll_interval !== null]), [null, true, true]);
  });
});
