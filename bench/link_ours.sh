# Sourced by bench/link.sh, after core_host.sh (host_send, host_call,
# answered and kib, all in the folder $work) and link_net.sh: orvelle-core-host
# on the client side of the link, signed in, asked for a number of transfers
# at once, running one job to its end while its transfers in flight and its
# memory are sampled. Each run sets $work to a fresh folder, also its HOME.

# host_start: the host with its service reached through the link.
host_start() {
  mkdir -p "$work"
  echo "{\"connect_to\": \"$server_ip:443\"}" >"$work/settings.json"
  mkfifo "$work/in"
  spawn_in "$client" env HOME="$work" "$bin/orvelle-core-host" "$work/settings.json" \
    <"$work/in" >"$work/out" 2>"$work/err" &
  host_pid=$!
  exec 3>"$work/in"
  host_call 1 '"auth_login","args":{"email":"demo@orvelle.test","password":"orvelle-demo"}'
}

# host_stop: the end of its input, as when the window closes; then its PID.
host_stop() {
  [[ -n $host_pid ]] || return 0
  exec 3>&-
  local _
  for _ in $(seq 300); do
    kill -0 "$host_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$host_pid" 2>/dev/null || true
  wait "$host_pid" 2>/dev/null || true
  host_pid=
}

# answer_field ID KEY: a number in the answer to command ID.
answer_field() {
  grep -m1 "\"id\":$1," "$work/out" | sed -n "s/.*\"$2\":\\([0-9]*\\).*/\\1/p"
}

count_events() { grep -c "\"event\":\"$1\"" "$work/out" || true; }

# ask_concurrency WANT: set_concurrent_downloads before the job is there (the
# command also starts the queue, which would start a loaded job untimed).
ask_concurrency() { host_call 2 "\"set_concurrent_downloads\",\"args\":{\"count\":$1}"; }

# run_job ROW WANT FILES CALL: sends CALL, the command that sets the job
# going, and waits until FILES files are done or have failed for good. What
# get_queue_status then reports as maxConcurrent for the WANT asked is printed
# with the result; "in flight" is the most transfers get_queue_status showed
# at once (asked every quarter second).
run_job() {
  local row=$1 want=$2 files=$3 call=$4
  local max start answered_at= done=0 failed=0 qid=100 tick=0 active in_flight=0 deadline
  host_call 3 '"get_queue_status","args":{}'
  max=$(answer_field 3 maxConcurrent)
  deadline=$(($(date +%s) + ${JOB_SECONDS:-900}))
  start=$(now)
  host_send 4 "$call"
  host_send "$qid" '"get_queue_status","args":{}'
  while ((done + failed < files)); do
    if (($(date +%s) > deadline)); then
      echo "FAILED: $row, ours at $want: $done of $files files after ${JOB_SECONDS:-900} s"
      break
    fi
    sleep 0.02
    [[ -n $answered_at ]] || ! answered 4 || answered_at=$(now)
    if ((++tick % 12 == 0)) && answered "$qid"; then
      active=$(answer_field "$qid" active)
      ((${active:-0} <= in_flight)) || in_flight=$active
      host_send $((++qid)) '"get_queue_status","args":{}'
    fi
    done=$(count_events download-complete)
    failed=$(count_events download-error)
  done
  elapsed=$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }')
  ((failed == 0)) || echo "FAILED: $row, ours at $want: $failed files failed ($(grep -m1 download-error "$work/out"))"
  record "$row" "ours$want" "ours, asked for $want (maxConcurrent $max, in flight at most $in_flight)" \
    "$work/dl" "$elapsed" \
    "asked=$want maxConcurrent=$max in_flight=$in_flight peak_rss_kib=$(kib VmHWM)" \
    "answer_s=$(awk -v a="$start" -v b="${answered_at:-$start}" 'BEGIN { printf "%.3f", b - a }')"
  host_stop
}

# ours_catalog ROW WANT FILES OPTIONS: start_download of the synthetic studio
# with the download options OPTIONS (a JSON object): its catalog is fetched
# through the link as part of the job.
ours_catalog() {
  work=$top/$1-ours$2
  host_start
  ask_concurrency "$2"
  run_job "$1" "$2" "$3" "\"start_download\",\"args\":{\"studioId\":1999,\"downloadPath\":\"$work/dl\",\"options\":$4}"
}

# ours_keyed ROW WANT FILES: the keyed job orv-bench-keyed-job leaves in the
# state file (and the URLs of its files in $top/ROW.urls), taken up by
# switch_studio and set going by resume_all: two requests a file.
ours_keyed() {
  work=$top/$1-ours$2
  mkdir -p "$work"
  in_server env HOME="$work" "$bin/orv-bench-keyed-job" "$top/local.json" "$work/dl" "$3" \
    "$top/$1.urls" >/dev/null
  host_start
  ask_concurrency "$2"
  host_call 5 '"switch_studio","args":{"studioId":1999}'
  run_job "$1" "$2" "$3" '"resume_all","args":{}'
}
