// "Back up automatically": the systemd user timer that runs the app's
// --backup daily or weekly, and how its last run ended. Loaded after app.js,
// whose helpers it uses; the core writes and enables the timer.
'use strict';

const BACKUP_SCHEDULES = ['never', 'daily', 'weekly'];

const backup__pad = (n) => String(n).padStart(2, '0');

// "2026-01-05 10:00" in local time.
const backup__run_time = (ms) => {
  const d = new Date(Number(ms) || 0);
  return `${d.getFullYear()}-${backup__pad(d.getMonth() + 1)}-${backup__pad(d.getDate())} ` +
         `${backup__pad(d.getHours())}:${backup__pad(d.getMinutes())}`;
};

const backup__last_run_text = (run) => {
  if (!run) return 'No automatic backup has run yet.';
  const when = `Last automatic backup: ${backup__run_time(run.finishedAt)}`;
  if (run.exitStatus === 0) return `${when}: all ${run.total} files in the backup.`;
  if (run.exitStatus === 1) {
    return `${when}: ${run.failed} of ${run.total} files failed.`;
  }
  return `${when}: could not run: ${run.problem || 'unknown reason'}`;
};

// The note under the select: why the timer does not run, then the last run.
const backup__show = (answer) => {
  const {select__backup_schedule, span__backup_schedule_note} = orv.e;
  if (BACKUP_SCHEDULES.includes(answer.schedule)) select__backup_schedule.value = answer.schedule;
  const lines = [];
  if (answer.problem) lines.push(`Not switched on: ${answer.problem}`);
  lines.push(backup__last_run_text(answer.lastRun));
  span__backup_schedule_note.textContent = lines.join(' — ');
  span__backup_schedule_note.title = span__backup_schedule_note.textContent;
  span__backup_schedule_note.classList.toggle('schedule-problem', Boolean(answer.problem));
};

const backup__show_error = (error) => {
  orv.e.span__backup_schedule_note.textContent = String(error);
  orv.e.span__backup_schedule_note.title = String(error);
  orv.e.span__backup_schedule_note.classList.add('schedule-problem');
};

const backup__load = async () => {
  try {
    backup__show(await invoke('get_backup_schedule'));
  } catch (error) {
    backup__show_error(error);
  }
};

const backup__change = async () => {
  const select = orv.e.select__backup_schedule;
  const schedule = select.value;
  select.disabled = true;
  try {
    const answer = await invoke('set_backup_schedule', {schedule});
    backup__show(answer);
    log(schedule === 'never' ? 'Automatic backups switched off'
                             : `Automatic backups: ${schedule}`,
        answer.problem ? 'error' : 'success');
  } catch (error) {
    backup__show_error(error);
    log(`Error setting automatic backups: ${error}`, 'error');
    await backup__load();
  } finally {
    select.disabled = false;
  }
};

// The settings show only once signed in; the timer is read each time they
// appear, so a signed-out page asks nothing of it.
const backup__watch_main = () => {
  const main = orv.e.main__app_main;
  let was_shown = false;
  const check = () => {
    const now_shown = is_shown(main);
    if (now_shown && !was_shown) backup__load();
    was_shown = now_shown;
  };
  new MutationObserver(check).observe(main, {attributes: true, attributeFilter: ['style']});
  check();
};

// A later start of the app (the timer's --backup while this window is open)
// hands its job to this window: the page follows it as one of its own.
const backup__on_started = () => {
  log('Automatic backup started');
  download__in_progress = true;
  orv.f.start_polling();
};

document.addEventListener('DOMContentLoaded', () => {
  orv.e.select__backup_schedule.addEventListener('change', backup__change);
  window.__ORVELLE__.event.listen('backup-started', backup__on_started);
  backup__watch_main();
});
