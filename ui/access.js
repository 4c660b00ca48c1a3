// Keyboard and screen-reader support: boxes that behave as dialogs (focus
// moves in, stays in, Escape cancels, focus returns), the progress bars'
// values, and a quiet summary of the job for the live region. Loaded last;
// it only reads what app.js writes into the page.
'use strict';

// The live region speaks at most this often while a job runs: every file's
// completion would drown the screen reader.
const ANNOUNCE_EVERY_MS = 10000;

const FOCUSABLE = 'a[href], button, input, select, textarea, [tabindex]:not([tabindex="-1"])';

const can_take_focus = (element) => Boolean(element) && element.isConnected &&
    !element.disabled && element.getClientRects().length > 0;

const focusable_in = (root) => Array.from(root.querySelectorAll(FOCUSABLE)).filter(can_take_focus);

// Where focus goes when what had it before a box is gone or hidden now: the
// first control of the face that shows.
const fallback_focus = () =>
  [orv.e.button__start_download, orv.e.input__login__email].find(can_take_focus);

const restore_focus = (element) => {
  const target = can_take_focus(element) ? element : fallback_focus();
  if (target) target.focus();
};

// Keeps Tab and Shift+Tab inside `root`, wrapping at its ends.
const trap_tab = (root, event) => {
  const inside = focusable_in(root);
  if (inside.length === 0) {
    event.preventDefault();
    return;
  }
  const first = inside[0];
  const last = inside[inside.length - 1];
  const current = document.activeElement;
  if (!root.contains(current)) {
    event.preventDefault();
    first.focus();
  } else if (event.shiftKey && current === first) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && current === last) {
    event.preventDefault();
    first.focus();
  }
};

// The open boxes, innermost last: keys go to the innermost one.
const open_boxes = [];

// Turns `root` (already shown) into the one place the keyboard works:
// focus moves to `first_focus`, Tab stays inside, Escape runs `on_escape`.
// The returned function ends that and gives focus back to where it was.
const hold_focus_in = (root, first_focus, on_escape) => {
  const box = {root, on_escape, before: document.activeElement};
  open_boxes.push(box);
  (first_focus || focusable_in(root)[0] || root).focus();
  return () => {
    const at = open_boxes.indexOf(box);
    if (at < 0) return;
    open_boxes.splice(at, 1);
    if (open_boxes.length === 0) restore_focus(box.before);
  };
};

const any_box_open = () => open_boxes.length > 0;

const on_box_key = (event) => {
  const box = open_boxes[open_boxes.length - 1];
  if (!box) return;
  if (event.key === 'Tab') {
    trap_tab(box.root, event);
  } else if (event.key === 'Escape') {
    event.preventDefault();
    event.stopImmediatePropagation();
    box.on_escape();
  }
};

// ------------------------------------------------------ progress values

const text_of = (element) => (element ? element.textContent.trim() : '');

const percent_of = (text) => Math.min(100, Math.max(0, parseFloat(text) || 0));

const describe_overall = () => {
  const {span__overall_percentage, span__overall_stats, span__downloaded_bytes,
         div__overall_progress} = orv.e;
  const percentage = text_of(span__overall_percentage);
  div__overall_progress.setAttribute('aria-valuenow', String(percent_of(percentage)));
  div__overall_progress.setAttribute('aria-valuetext', [percentage, text_of(span__overall_stats),
                                                        text_of(span__downloaded_bytes)]
      .filter(Boolean).join(', '));
};

const describe_file = () => {
  const {div__transfer__file_bar, div__transfer__file_fill, span__transfer__file_bytes} = orv.e;
  if (!div__transfer__file_bar) return;
  div__transfer__file_bar.setAttribute('aria-valuenow',
                                       String(percent_of(div__transfer__file_fill.style.width)));
  div__transfer__file_bar.setAttribute('aria-valuetext', text_of(span__transfer__file_bytes));
};

// -------------------------------------------------------- live summary

let announce__last = 0;
let announce__timeout = null;
let announce__said = '';

const count_in = (element) => Number(text_of(element)) || 0;

// "<done> / <total> files done", the failures, and whether the job is over.
const job_summary = () => {
  const {e} = orv;
  const failed = count_in(e.span__failed_count);
  const waiting = count_in(e.span__queue_count) + count_in(e.span__active_count);
  // The state in its first words: a wait's countdown would make every summary
  // new, and the failures are counted below.
  const state = text_of(e.span__queue_state).split(' — ')[0];
  const parts = [`${text_of(e.span__overall_stats)} done`];
  if (state) parts.unshift(state);
  if (failed > 0) parts.push(`${failed} failed`);
  if (waiting === 0 && count_in(e.span__completed_count) + failed > 0) {
    parts.push('nothing left to download');
  }
  return parts.join(', ');
};

const say_summary = () => {
  announce__timeout = null;
  const summary = job_summary();
  if (summary === announce__said) return;
  announce__said = summary;
  announce__last = Date.now();
  orv.e.div__status_announcer.textContent = summary;
};

// The counts change with every file: the region speaks now if it has been
// quiet long enough, else once at the end of the quiet spell.
const schedule_summary = () => {
  if (announce__timeout !== null) return;
  const wait = Math.max(0, announce__last + ANNOUNCE_EVERY_MS - Date.now());
  announce__timeout = setTimeout(say_summary, wait);
};

const watch = (elements, options, react) => {
  const observer = new MutationObserver(react);
  for (const element of elements) if (element) observer.observe(element, options);
};

const watch_progress = () => {
  const {e} = orv;
  const text_change = {childList: true, characterData: true, subtree: true};
  watch([e.span__overall_percentage, e.span__overall_stats, e.span__downloaded_bytes],
        text_change, describe_overall);
  watch([e.div__transfer__file_fill], {attributes: true, attributeFilter: ['style']},
        describe_file);
  watch([e.span__overall_stats, e.span__queue_count, e.span__active_count,
         e.span__completed_count, e.span__failed_count, e.span__queue_state], text_change,
        schedule_summary);
};

Object.assign(orv.f, {hold_focus_in, any_box_open});

document.addEventListener('keydown', on_box_key, true);
document.addEventListener('DOMContentLoaded', watch_progress);
