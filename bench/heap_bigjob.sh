#!/usr/bin/env bash
# The core host's heap during a large job, recorded with heaptrack:
#   bench/heap_bigjob.sh [SECONDS] [POSTINGS]
# Starts the stand-in with a synthetic studio (POSTINGS, default 100,000: a
# 500,000-file job of 1 MiB media), runs orvelle-core-host under heaptrack,
# signs in, starts the job and stops the host SECONDS (default 90) after
# start_download. The recording and the host's output stay in the folder
# printed at the end; `heaptrack_print FILE` reads the recording.
# ORV_BUILD_DIR picks the build tree (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ORV_BUILD_DIR:-build}
secs=${1:-90}
postings=${2:-100000}
port=${PORT:-47605}
work=$(mktemp -d)
standin_pid=
host_pid=
trap 'stop "$host_pid"; stop "$standin_pid"' EXIT

stop() {
  if [ -n "$1" ]; then kill "$1" 2>/dev/null || true; fi
}

# The host itself, not the heaptrack script that started it.
child_named() {
  local parent=$1 name=$2
  for _ in $(seq 100); do
    for pid in $(ps -o pid= --ppid "$parent"); do
      if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$name" ]; then
        echo "$pid"
        return
      fi
    done
    sleep 0.1
  done
}

# Waits (at most a minute) until the host has answered request `id`.
wait_for_answer() {
  for _ in $(seq 600); do
    grep -q "^{\"id\":$1," "$work/out" && return
    sleep 0.1
  done
  echo "no answer to request $1" >&2
}

sample() {
  local rss hwm
  rss=$(awk '/VmRSS/{print $2}' "/proc/$host_pid/status")
  hwm=$(awk '/VmHWM/{print $2}' "/proc/$host_pid/status")
  echo "t=$1s rss=${rss}kB hwm=${hwm}kB completed=$(grep -c download-complete "$work/out" || true)"
}

"$build/bin/orvelle-standin" --port "$port" --synthetic-postings "$postings" \
  --synthetic-media-bytes 1048576 --max-seconds $((secs + 120)) >/dev/null &
standin_pid=$!
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done
echo "{\"connect_to\": \"127.0.0.1:$port\"}" >"$work/settings.json"
mkfifo "$work/in"
HOME=$work heaptrack -o "$work/heaptrack.core" "$build/bin/orvelle-core-host" \
  "$work/settings.json" <"$work/in" >"$work/out" 2>"$work/heaptrack.log" &
tracker_pid=$!
started=$(date +%s.%N)
exec 3>"$work/in"
host_pid=$(child_named "$tracker_pid" orvelle-core-ho)
echo '{"id":1,"cmd":"auth_login","args":{"email":"demo@orvelle.test","password":"orvelle-demo"}}' >&3
wait_for_answer 1
echo "start_download at +$(echo "$(date +%s.%N) - $started" | bc)s of the host's run"
echo "{\"id\":2,\"cmd\":\"start_download\",\"args\":{\"studioId\":1999,\"downloadPath\":\"$work/dl\"}}" >&3
for ((t = 10; t <= secs; t += 10)); do
  sleep 10
  sample "$t"
done
grep -m1 -o '^{"id":2,.\{0,120\}' "$work/out" || echo "start_download not answered"
stop "$host_pid"
host_pid=
exec 3>&-
wait "$tracker_pid" || true
stop "$standin_pid"
standin_pid=
rm -rf "$work/dl" "$work/.orvelle-downloader"
echo "recording: $(ls "$work"/heaptrack.core*)"
