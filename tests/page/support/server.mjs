// Serves the page from ui/ on a free loopback port, the way the app serves
// it: the same content security policy, and index.html with its build
// settings filled in (a test key's digest and the demo's public domain).
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const UI_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../ui');

export const ADMIN_KEY = 'page-test-admin-key ✓';
export const PUBLIC_DOMAIN = 'orvelle.test';
export const CSP = "default-src 'self'; img-src 'self' https: data:; connect-src 'self' https:; " +
    "script-src 'self' 'unsafe-inline' 'unsafe-eval'; style-src 'self' 'unsafe-inline'";

const sha256 = (text) => crypto.createHash('sha256').update(text, 'utf8').digest('hex');

function indexHtml() {
  return fs.readFileSync(path.join(UI_DIR, 'index.html'), 'utf8')
      .replaceAll('@ORV_ADMIN_KEY_DIGEST@', sha256(ADMIN_KEY))
      .replaceAll('@ORV_PUBLIC_DOMAIN@', PUBLIC_DOMAIN);
}

// The app renders logo.png from logo.svg at build time; here the drawing
// itself stands in for it.
const ASSETS = {
  '/index.html': ['text/html; charset=utf-8', indexHtml],
  '/app.js': ['text/javascript; charset=utf-8', () => fs.readFileSync(path.join(UI_DIR, 'app.js'))],
  '/session.js': ['text/javascript; charset=utf-8', () => fs.readFileSync(path.join(UI_DIR, 'session.js'))],
  '/queue.js': ['text/javascript; charset=utf-8', () => fs.readFileSync(path.join(UI_DIR, 'queue.js'))],
  '/controls.js': ['text/javascript; charset=utf-8', () => fs.readFileSync(path.join(UI_DIR, 'controls.js'))],
  '/transfer.js': ['text/javascript; charset=utf-8', () => fs.readFileSync(path.join(UI_DIR, 'transfer.js'))],
  '/palette.js': ['text/javascript; charset=utf-8', () => fs.readFileSync(path.join(UI_DIR, 'palette.js'))],
  '/access.js': ['text/javascript; charset=utf-8', () => fs.readFileSync(path.join(UI_DIR, 'access.js'))],
  '/layout.js': ['text/javascript; charset=utf-8', () => fs.readFileSync(path.join(UI_DIR, 'layout.js'))],
  '/schedule.js': ['text/javascript; charset=utf-8', () => fs.readFileSync(path.join(UI_DIR, 'schedule.js'))],
  '/verify.js': ['text/javascript; charset=utf-8', () => fs.readFileSync(path.join(UI_DIR, 'verify.js'))],
  '/styles.css': ['text/css; charset=utf-8', () => fs.readFileSync(path.join(UI_DIR, 'styles.css'))],
  '/logo.png': ['image/svg+xml', () => fs.readFileSync(path.join(UI_DIR, 'logo.svg'))],
};

export async function startServer() {
  const server = http.createServer((request, response) => {
    const asset = ASSETS[new URL(request.url, 'http://localhost').pathname];
    if (!asset) {
      response.writeHead(404).end();
      return;
    }
    const [type, read] = asset;
    response.writeHead(200, {'content-type': type, 'content-security-policy': CSP,
                             'cache-control': 'no-store'});
    response.end(read());
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/index.html`,
    close: () => new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections();
    }),
  };
}
