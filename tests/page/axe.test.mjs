// axe-core over every state a user meets, in the dark and the light theme:
// signed out, signed in, a download running, a message box, failed files and
// the administrator palette. Any violation fails, with its nodes named. axe
// does not judge the edges of controls, so they are measured here too, and
// reduced motion is checked beside them.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import {after, before, describe, test} from 'node:test';

import {SIGNED_IN, queueStatus} from './support/fake-bridge.mjs';
import {emit, launch, openPage, settle} from './support/page.mjs';

const AXE_SOURCE = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

let chrome;
before(async () => { chrome = await launch(); });
after(() => chrome.close());

const RUNNING = queueStatus({queued: 7, active: 1, completed: 4, bytesDownloaded: 289e6,
                             totalBytes: 812e6, percentage: 35.6});
const FAILED = queueStatus({completed: 10, failed: 2, bytesDownloaded: 700e6, totalBytes: 812e6,
                            percentage: 86.2});

const signedIn = (status = queueStatus()) => openPage(chrome, {answers: {
  auth_get_state: {ok: {...SIGNED_IN, adminUnlocked: true}},
  switch_studio: {ok: status},
  get_queue_status: {ok: status},
  check_download_path: {ok: {exists: false, file_count: 0, file_in_the_way: null,
                             studio_folder_exists: false, total_bytes: 0}},
  check_for_update: {ok: {available: true, currentVersion: '1.0.9', latestVersion: '1.1.0', notes: 'Faster'}},
}});

const running = async () => {
  const page = await signedIn(RUNNING);
  await emit(page, 'download-progress', {
    download: {downloaded: 4e6, filename: 'Episode 12.mp4', id: 'x', size: 20e6},
    overall: {downloaded: 289e6, percentage: 35.6, total: 812e6}, speed: 3.2e6});
  await emit(page, 'download-complete', {filename: 'Episode 11.mp4', id: 'y'});
  await settle(page);
  return page;
};

const STATES = [
  ['signed out', () => openPage(chrome)],
  ['signed out with a sign-in error', async () => {
    const page = await openPage(chrome);
    await page.click('[orv="login_prompt__sign_in"]');
    return page;
  }],
  ['signed in', () => signedIn()],
  ['a download running', running],
  ['a message box', async () => {
    const page = await running();
    await page.click('[orv="clear_all"]');
    return page;
  }],
  ['failed files', async () => {
    const page = await signedIn(FAILED);
    await emit(page, 'download-error', {download: {filename: 'Broken.mov', id: 'z'}, error: 'HTTP 500'});
    await settle(page);
    return page;
  }],
  ['the palette', async () => {
    const page = await signedIn();
    for (const step of [0, 1]) {
      await page.keyboard.press('Shift');
      if (step === 0) await page.clock.runFor(100);
    }
    await page.keyboard.type('ha');
    await page.evaluate(() => window.__fake.answer('get_studios', {ok: [
      {id: 1002, organization: 'Northwind Archive', url: 'northwind'}, {id: 1003, organization: '', url: ''}]}));
    await page.clock.runFor(300);
    await settle(page);
    return page;
  }],
];

// axe waits on timers of its own; the page's clock is paused, so it runs on
// real time while axe works.
async function violations(page) {
  await page.evaluate(AXE_SOURCE);
  await page.clock.resume();
  try {
    return await page.evaluate(async () => {
      const result = await window.axe.run(document, {resultTypes: ['violations']});
      return result.violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
    });
  } finally {
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
  }
}

for (const scheme of ['dark', 'light']) {
  describe(`axe-core finds nothing in the ${scheme} theme`, () => {
    for (const [name, open] of STATES) {
      test(name, async () => {
        if (chrome.page) await chrome.page.emulateMedia({colorScheme: scheme});
        const page = await open();
        await page.emulateMedia({colorScheme: scheme});
        await settle(page);
        assert.deepEqual(await violations(page), []);
      });
    }
  });
}

// WCAG's contrast ratio of two computed "rgb(...)" colours.
const CONTRAST = `(() => {
  const channels = (text) => text.match(/[\\d.]+/g).slice(0, 3).map(Number);
  const luminance = (text) => {
    const [r, g, b] = channels(text).map((v) => v / 255)
        .map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4));
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  return (a, b) => {
    const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (light + 0.05) / (dark + 0.05);
  };
})()`;

for (const scheme of ['dark', 'light']) {
  test(`control edges keep 3:1 against their card in the ${scheme} theme`, async () => {
    const page = await running();
    await page.emulateMedia({colorScheme: scheme});
    const weak = await page.evaluate((contrast) => {
      const ratio = eval(contrast);
      const controls = Array.from(document.querySelectorAll('.card input, .card .btn, .card .progress-bar'))
          .filter((element) => element.getClientRects().length > 0);
      return controls.map((element) => {
        const card = getComputedStyle(element.closest('.card')).backgroundColor;
        const style = getComputedStyle(element);
        // A filled button is told apart by its fill, the others by their border.
        const edge = style.borderTopWidth !== '0px' ? style.borderTopColor : style.backgroundColor;
        return [element.getAttribute('orv') || element.className, ratio(edge, card)];
      }).filter(([, value]) => value < 3).map(([name, value]) => `${name}: ${value.toFixed(2)}`);
    }, CONTRAST);
    assert.deepEqual(weak, []);
  });
}

test('reduced motion stops the busy bar\'s sweep and the progress easing', async () => {
  const page = await running();
  const motion = () => page.evaluate(() => {
    window.orv.f.show_loading();
    const sweep = getComputedStyle(document.querySelector('.loading-bar-inner')).animationName;
    const easing = getComputedStyle(window.orv.e.div__overall_progress_fill).transitionDuration;
    window.orv.f.hide_loading();
    return [sweep, easing];
  });
  await page.emulateMedia({reducedMotion: 'no-preference'});
  assert.deepEqual(await motion(), ['loading-sweep', '0.3s']);
  await page.emulateMedia({reducedMotion: 'reduce'});
  assert.deepEqual(await motion(), ['none', '0s']);
  await page.emulateMedia({reducedMotion: 'no-preference'});
});
