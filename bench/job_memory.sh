#!/usr/bin/env bash
# The core's memory through a large job: the synthetic studio of POSTINGS
# (default 100,000: 500,000 files of 1 MiB) fetched from the stand-in and
# downloaded by orvelle-core-host for SECONDS (default 60; 600 to see that the
# figure stays flat) after start_download answers.
#   bench/job_memory.sh [SECONDS] [POSTINGS]
# Prints the catalog body's size, the seconds from start_download to its
# answer (the job's state is on disk by then) and to the first finished file,
# the peak RSS up to that file, and the RSS sampled every 10 s while
# transferring (the steady state).
# ORV_BUILD_DIR picks the build tree (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${ORV_BUILD_DIR:-${BUILD_DIR:-build}}/bin
secs=${1:-60}
postings=${2:-100000}
work=$(mktemp -d)
source bench/core_host.sh
trap 'kill $host_pid $standin_pid 2>/dev/null || true; exec 3>&- 2>/dev/null; rm -rf "$work"' EXIT

start_standin "${PORT:-47606}" --synthetic-postings "$postings" \
  --synthetic-media-bytes 1048576 --max-seconds $((secs + 300))
body=$(catalog_body_bytes)
start_signed_in_host
sent=$(date +%s.%N)
host_send 2 "\"start_download\",\"args\":{\"studioId\":1999,\"downloadPath\":\"$work/dl\"}"
until answered 2; do sleep 0.01; done
answered_at=$(date +%s.%N)
until grep -q download-complete "$work/out"; do sleep 0.01; done
first_at=$(date +%s.%N)
peak=$(kib VmHWM)
echo "body_bytes=$body files=$((postings * 5))"
echo "timing: answer_s=$(awk -v a="$sent" -v b="$answered_at" 'BEGIN { printf "%.2f", b - a }')" \
  "first_file_s=$(awk -v a="$sent" -v b="$first_at" 'BEGIN { printf "%.2f", b - a }')" \
  "state_file_bytes=$(stat -c %s "$work/.orvelle-downloader/state-1999.json" 2>/dev/null || echo 0)"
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
