// Installs the page tests' npm packages exactly as package-lock.json pins
// them (npm ci), unless node_modules already holds those versions.
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const dir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const lock = JSON.parse(fs.readFileSync(path.join(dir, 'package-lock.json'), 'utf8'));

function installedVersion(where) {
  try {
    return JSON.parse(fs.readFileSync(path.join(dir, where, 'package.json'), 'utf8')).version;
  } catch {
    return null;
  }
}

const stale = Object.entries(lock.packages)
    .filter(([where, pkg]) => where !== '' && installedVersion(where) !== pkg.version);
if (stale.length === 0) {
  console.log('page test packages are installed');
  process.exit(0);
}
console.log(`installing the page test packages (${stale.map(([where]) => where).join(', ')})`);
const npm = spawnSync('npm', ['ci', '--no-audit', '--no-fund'], {cwd: dir, stdio: 'inherit'});
process.exit(npm.status ?? 1);
