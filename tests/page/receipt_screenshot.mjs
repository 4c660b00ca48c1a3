// Writes docs/receipt.png: a backup receipt as a browser shows it, offline
// and without scripts, from the HTML receipt a run wrote.
//   (cd tests/page && npm ci && node receipt_screenshot.mjs "<…/Backup receipts/….html>")
import path from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';

import {launch} from './support/page.mjs';

const DOCS = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../docs');
const receipt = process.argv[2];
if (!receipt) {
  console.error('usage: node receipt_screenshot.mjs RECEIPT.html');
  process.exit(2);
}

const chrome = await launch();
try {
  const context = await chrome.browser.newContext({offline: true, javaScriptEnabled: false,
                                                   viewport: {width: 1000, height: 760}});
  const page = await context.newPage();
  await page.goto(pathToFileURL(path.resolve(receipt)).href);
  await page.screenshot({path: path.join(DOCS, 'receipt.png')});
  console.log('wrote docs/receipt.png');
  await context.close();
} finally {
  await chrome.close();
}
