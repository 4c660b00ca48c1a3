// The activity log shows whole lines only: its height is the room the window
// leaves under the cards above, rounded down to a line, at most LOG_LINES.
// Loaded after app.js; it reads nothing but the layout.
'use strict';

const LOG_LINE_PX = 18;  // the log's line-height in styles.css
const LOG_LINES = 8;

const fit_log_to_lines = () => {
  const log = orv.e.div__activity_log;
  const main = orv.e.main__app_main;
  if (!log || !main || main.getClientRects().length === 0) return;
  const card = log.closest('.card');
  const card_style = getComputedStyle(card);
  const below = parseFloat(card_style.paddingBottom) + parseFloat(card_style.borderBottomWidth);
  const room = main.getBoundingClientRect().bottom - log.getBoundingClientRect().top - below;
  const lines = Math.max(1, Math.min(LOG_LINES, Math.floor(room / LOG_LINE_PX)));
  log.style.height = `${lines * LOG_LINE_PX}px`;
};

document.addEventListener('DOMContentLoaded', () => {
  const observer = new ResizeObserver(fit_log_to_lines);
  observer.observe(document.documentElement);
  observer.observe(orv.e.main__app_main);
  for (const card of orv.e.main__app_main.querySelectorAll('.card:not(.log-card)')) {
    observer.observe(card);
  }
});
