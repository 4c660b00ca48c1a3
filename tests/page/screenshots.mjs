// Writes docs/screenshot-dark.png and docs/screenshot-light.png: the main view
// during a download, from the page in Chromium over the fake bridge.
//   (cd tests/page && npm ci && node screenshots.mjs)
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {SIGNED_IN, queueStatus} from './support/fake-bridge.mjs';
import {emit, launch, openPage, settle} from './support/page.mjs';

const DOCS = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../docs');

const STATUS = queueStatus({queued: 9, active: 1, completed: 14, bytesDownloaded: 121e6,
                            totalBytes: 289e6, percentage: 41.9, downloadPath: '~/Downloads/Orvelle'});
const FINISHED = ['01 - Harbor at dawn.mp4', '02 - Interview with the keeper.mp4', 'Cover art.png',
                  'Liner notes.pdf', '03 - Night crossing.mp3'];

const chrome = await launch();
try {
  for (const scheme of ['dark', 'light']) {
    const page = await openPage(chrome, {answers: {
      auth_get_state: {ok: SIGNED_IN},
      switch_studio: {ok: STATUS},
      get_queue_status: {ok: STATUS},
      get_download_catalog: {ok: {stats: {total_files: 24, total_bytes: 289e6}}},
      check_download_path: {ok: {exists: true, file_count: 14, file_in_the_way: null,
                                 studio_folder_exists: true, total_bytes: 121e6}},
    }});
    await page.emulateMedia({colorScheme: scheme});
    for (const filename of FINISHED) await emit(page, 'download-complete', {filename, id: filename});
    // A few seconds of progress, so the time left has an estimate.
    for (let second = 0; second <= 4; second += 1) {
      await emit(page, 'download-progress', {
        download: {downloaded: 6.4e6 + second * 1.3e6, filename: '04 - Lighthouse tour.mp4', id: 'x', size: 18.2e6},
        overall: {downloaded: 121e6 + second * 1.3e6, percentage: 41.9 + second * 0.45, total: 289e6},
        speed: 1.31e6});
      await page.clock.runFor(1000);
    }
    await settle(page);
    await page.screenshot({path: path.join(DOCS, `screenshot-${scheme}.png`)});
    console.log(`wrote docs/screenshot-${scheme}.png`);
  }
} finally {
  await chrome.close();
}
