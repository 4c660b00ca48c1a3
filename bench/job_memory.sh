#!/usr/bin/env bash
# The core's memory through a large job: the synthetic studio of POSTINGS
# (default 100,000: 500,000 files of 1 MiB) fetched from the stand-in and
# downloaded by orvelle-core-host for SECONDS (default 60; 600 to see that the
# figure stays flat) after start_download answers.
#   bench/job_memory.sh [SECONDS] [POSTINGS]
# Prints the catalog body's size, the peak RSS up to the first finished file,
# and the RSS sampled every 10 s while transferring (the steady state).
# ORV_BUILD_DIR picks the build tree (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${ORV_BUILD_DIR:-${BUILD_DIR:-build}}/bin
secs=${1:-60}
postings=${2:-100000}
port=${PORT:-47606}
work=$(mktemp -d)
standin_pid=
host_pid=
trap 'kill $host_pid $standin_pid 2>/dev/null || true; exec 3>&- 2>/dev/null; rm -rf "$work"' EXIT

"$bin/orvelle-standin" --port "$port" --synthetic-postings "$postings" \
  --synthetic-media-bytes 1048576 --max-seconds $((secs + 300)) >/dev/null &
standin_pid=$!
for _ in $(seq 100); do
  (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break
  sleep 0.1
done
echo "{\"connect_to\": \"127.0.0.1:$port\"}" >"$work/settings.json"
"$bin/orv-bench-catalog" "$work/settings.json" 1999 "$work/body.json" >/dev/null
body=$(stat -c %s "$work/body.json")
rm -f "$work/body.json"

kib() { awk -v k="$1:" '$1 == k { print $2 }' "/proc/$host_pid/status"; }
answered() { grep -q "\"id\":$1," "$work/out"; }

mkfifo "$work/in"
HOME=$work "$bin/orvelle-core-host" "$work/settings.json" <"$work/in" >"$work/out" 2>&1 &
host_pid=$!
exec 3>"$work/in"
echo '{"id":1,"cmd":"auth_login","args":{"email":"demo@orvelle.test","password":"orvelle-demo"}}' >&3
until answered 1; do sleep 0.1; done
echo "{\"id\":2,\"cmd\":\"start_download\",\"args\":{\"studioId\":1999,\"downloadPath\":\"$work/dl\"}}" >&3
until grep -q download-complete "$work/out"; do sleep 0.05; done
peak=$(kib VmHWM)
echo "body_bytes=$body files=$((postings * 5))"
echo "start: peak_rss_kib=$peak ($(awk -v p="$peak" -v b="$body" 'BEGIN { printf "%.2f", p * 1024 / b }')x the body)"
samples=()
for _ in $(seq $((secs / 10))); do
  sleep 10
  samples+=("$(kib VmRSS)")
  echo "t=$((${#samples[@]} * 10))s rss_kib=${samples[-1]} finished=$(grep -c download-complete "$work/out")"
done
printf '%s\n' "${samples[@]}" | sort -n | awk -v b="$body" '
  NR == 1 { min = $1 } { max = $1 }
  END { printf "steady: min_rss_kib=%d max_rss_kib=%d (%.2fx the body at most)\n", min, max, max * 1024 / b }'
