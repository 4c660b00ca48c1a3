// The bridge in a real window, over the harness's fixture commands (see
// harness.cpp): results and rejections as the page receives them, argument
// checks, events from a worker thread, the folder picker answered by key
// presses, and opening URLs through the desktop's default handler.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import {findPicker, pressInPicker, startSelectFolder, waitForAnswer} from './support/picker.mjs';
import {Sandbox, waitFor} from './support/sandbox.mjs';
import {Driver} from './support/webdriver.mjs';

const sandbox = new Sandbox();
let driver;
let session;

before(async () => {
  driver = await Driver.start(sandbox.env());
  session = await driver.newSession(process.env.ORV_HARNESS_BINARY);
  await waitFor(() => session.run('return document.readyState === "complete";'),
                {what: 'the page to load'});
});

after(async () => {
  try {
    if (driver) await driver.shutdown(session);
  } finally {
    sandbox.remove();
  }
});

const rejected = (error) => ({error, type: 'string'});

describe('results and rejections', () => {
  test('a result arrives as the core wrote it: key order, text and types intact', async () => {
    const answer = await session.invoke('get_studios', {search: 'echo'});
    assert.equal(answer.ok,
                 '{"zeta":1,"alpha":[true,null,2.5,"ü ✓ \\"q\\" \\\\ </script>"],"mid":{"b":1,"a":2}}');
    assert.deepEqual(await session.invoke('get_studios', {search: 'null'}), {ok: 'null'});
  });

  test('arguments reach the command as the page gave them', async () => {
    const args = {search: 'args', nested: {z: [1, -2, 0.5], a: null}, text: 'Été ☕ "\u0001"'};
    assert.deepEqual(JSON.parse((await session.invoke('get_studios', args)).ok), args);
  });

  test('a failure rejects with the command\'s text, unchanged', async () => {
    for (const text of ['Login request failed: timed out', 'Échec ✗ "quoted" <b>not html</b>', '']) {
      assert.deepEqual(await session.invoke('get_studios', {search: `fail:${text}`}), rejected(text));
    }
  });

  test('bad arguments are rejected before the command runs', async () => {
    const cases = [
      ['get_studios', {}, /get_studios.*"search"/],
      ['get_studios', {search: 7}, /get_studios.*"search".*string/],
      ['set_concurrent_downloads', {count: -1}, /set_concurrent_downloads.*"count"/],
      ['set_concurrent_downloads', {count: 2.5}, /set_concurrent_downloads.*"count"/],
      ['set_concurrent_downloads', [3], /set_concurrent_downloads.*object/],
    ];
    for (const [name, args, pattern] of cases) {
      const answer = await session.invoke(name, args);
      assert.equal(answer.type, 'string', `${name} ${JSON.stringify(args)}`);
      assert.match(answer.error, pattern);
    }
    assert.deepEqual(await session.invoke('set_concurrent_downloads', {count: 2}), {ok: '2'});
  });

  test('no call is left hanging: unknown names, throwing handlers, unsendable arguments', async () => {
    assert.deepEqual(await session.invoke('auth_login', {email: 'a', password: 'b'}),
                     rejected('Unknown command: auth_login'));
    assert.deepEqual(await session.invoke('retry_failed'), rejected('Internal error: boom'));
    const unsendable = await session.run(`
        const cyclic = {};
        cyclic.self = cyclic;
        return window.__ORVELLE__.core.invoke('get_studios', cyclic).then(
            () => 'resolved', (error) => typeof error);`);
    assert.equal(unsendable, 'string');
  });

  test('calls run concurrently: a slow command does not hold up a quick one', async () => {
    // The slow call blocks a worker until the quick one has answered and the
    // page releases it; calls run one after another would leave it held.
    const order = await session.run(`
        const bridge = window.__ORVELLE__;
        const order = [];
        const slow = bridge.core.invoke('get_studios', {search: 'hold'}).then(() => order.push('slow'));
        const quick = bridge.core.invoke('get_studios', {search: 'echo'}).then(() => order.push('quick'));
        await Promise.race([quick, new Promise((resolve) => setTimeout(resolve, 20000))]);
        await bridge.core.invoke('get_studios', {search: 'release'});
        await slow;
        return order;`);
    assert.deepEqual(order, ['quick', 'slow']);
  });

  test('the bridge cannot be replaced by the page', async () => {
    const kept = await session.run(`
        const before = window.__ORVELLE__;
        try { window.__ORVELLE__ = {}; } catch (e) {}
        try { window.__ORVELLE__.core.invoke = null; } catch (e) {}
        return window.__ORVELLE__ === before && typeof before.core.invoke === 'function';`);
    assert.equal(kept, true);
  });
});

describe('events', () => {
  test('every listener gets every event of its name, in emission order, from a worker', async () => {
    const seen = await session.run(`
        const bridge = window.__ORVELLE__;
        const first = [], second = [], complete = [], removed = [];
        const stops = [
          bridge.event.listen('download-progress', () => { throw new Error('a faulty listener'); }),
          bridge.event.listen('download-progress', (e) => first.push(e)),
          bridge.event.listen('download-progress', (e) => second.push(e.payload.seq)),
          bridge.event.listen('download-complete', (e) => complete.push(e.payload.seq)),
        ];
        bridge.event.listen('download-progress', (e) => removed.push(e))();
        const answer = await bridge.core.invoke('pause_all');
        const end = Date.now() + 10000;
        while ((first.length < answer.emitted || complete.length < 6) && Date.now() < end) {
          await new Promise((resolve) => setTimeout(resolve, 20));
        }
        stops.forEach((stop) => stop());
        return {answer, names: [...new Set(first.map((e) => e.event))],
                fromWorker: first.every((e) => e.payload.fromWorker === true),
                first: first.map((e) => e.payload.seq), second, complete, removed: removed.length};`);
    const all = Array.from({length: 60}, (_, i) => i);
    assert.deepEqual(seen.answer, {emitted: 60});
    assert.deepEqual(seen.names, ['download-progress']);
    assert.equal(seen.fromWorker, true);
    assert.deepEqual(seen.first, all);
    assert.deepEqual(seen.second, all);
    assert.deepEqual(seen.complete, [9, 19, 29, 39, 49, 59]);
    assert.equal(seen.removed, 0);
  });
});

describe('folder picker', () => {
  async function answerWith(key) {
    await startSelectFolder(session);
    const id = await waitFor(findPicker, {what: 'the folder picker'});
    // Other calls are served while the picker is open.
    assert.equal((await session.invoke('get_studios', {search: 'null'})).ok, 'null');
    await pressInPicker(id, key);
    return waitForAnswer(session);
  }

  test('choosing a folder answers its path', async () => {
    assert.deepEqual(await answerWith('Return'), {value: sandbox.pickerFolder});
  });

  test('cancelling answers null', async () => {
    assert.deepEqual(await answerWith('Escape'), {value: null});
  });
});

describe('opening URLs', () => {
  test('an http(s) URL goes to the default handler', async () => {
    const urls = ['https://updates.orvelle.test/api/programs/download/orvelle-media-downloader/Orvelle 1.1.dmg',
                  'http://example.test/a?b=1&c=%20d'];
    for (const url of urls) {
      assert.deepEqual(await session.invoke('set_download_path', {downloadPath: url}), {ok: 'true'});
    }
    const opened = await waitFor(() => sandbox.openedUrls().length >= 2 && sandbox.openedUrls(),
                                 {what: 'the handler to record the URLs'});
    assert.equal(opened.length, 2);
    assert.match(opened[0], /^https:\/\/updates\.orvelle\.test\/api\/programs\/download\/orvelle-media-downloader\/Orvelle(%20| )1\.1\.dmg$/);
    assert.equal(opened[1], urls[1]);
  });

  test('anything but an http(s) URL with a host is refused and never launched', async () => {
    const cases = [
      ['file:///etc/passwd', /^Failed to open URL: unsupported URL scheme: file$/],
      ['javascript:alert(1)', /^Failed to open URL: unsupported URL scheme: javascript$/],
      ['ftp://example.test/x', /^Failed to open URL: unsupported URL scheme: ftp$/],
      ['https:///no-host', /^Failed to open URL: /],
      ['not a url', /^Failed to open URL: /],
    ];
    const before = sandbox.openedUrls().length;
    for (const [url, pattern] of cases) {
      const answer = await session.invoke('set_download_path', {downloadPath: url});
      assert.equal(answer.type, 'string', url);
      assert.match(answer.error, pattern);
    }
    assert.equal(sandbox.openedUrls().length, before);
  });
});
