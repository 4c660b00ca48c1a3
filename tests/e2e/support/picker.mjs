// The native folder picker, answered as a user would: xdotool finds its
// window, focuses it and presses a key. The picker opens in the sandbox's
// picker folder (the test builds' start folder), so Return chooses it.
import {run, waitFor} from './sandbox.mjs';

const PICKER_TITLE = '^Select Download Location$';

// Calls select_folder in the page without waiting; its answer lands in
// window.__picked as {value} or {error}.
export async function startSelectFolder(session) {
  await session.run(`
      window.__picked = undefined;
      window.__ORVELLE__.core.invoke('select_folder').then(
          (value) => { window.__picked = {value}; }, (error) => { window.__picked = {error}; });`);
}

export function pickedAnswer(session) {
  return session.run('return window.__picked;');
}

// The picker's X window id, or '' while it is not shown.
export async function findPicker() {
  const found = await run(process.env.ORV_XDOTOOL, ['search', '--onlyvisible', '--name', PICKER_TITLE])
                    .catch(() => '');
  return found.trim().split('\n')[0];
}

export async function pressInPicker(id, key) {
  await run(process.env.ORV_XDOTOOL, ['windowfocus', '--sync', id]);
  await run(process.env.ORV_XDOTOOL, ['key', '--clearmodifiers', key]);
}

export function waitForAnswer(session) {
  return waitFor(() => pickedAnswer(session), {what: 'the picker\'s answer'});
}
