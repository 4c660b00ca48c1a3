#!/usr/bin/env bash
# The core's memory while it answers the page's `get_download_catalog` for the
# synthetic studio of POSTINGS (default 100,000: 500,000 files). The page asks
# for it at every start, for the account's studio.
#   bench/catalog_answer.sh [POSTINGS]
# Prints the catalog body's size, the answer's size, the time from the call to
# the answer, and the host's peak RSS (it was about 16 MB before the call).
# ORV_BUILD_DIR picks the build tree (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${ORV_BUILD_DIR:-${BUILD_DIR:-build}}/bin
postings=${1:-100000}
work=$(mktemp -d)
source bench/core_host.sh
trap 'kill $host_pid $standin_pid 2>/dev/null || true; exec 3>&- 2>/dev/null; rm -rf "$work"' EXIT

start_standin "${PORT:-47607}" --synthetic-postings "$postings" --max-seconds 300
body=$(catalog_body_bytes)
start_signed_in_host
host_call 2 '"switch_studio","args":{"studioId":1999}'
before=$(kib VmHWM)
start=$(date +%s%N)
host_call 3 '"get_download_catalog","args":{}'
end=$(date +%s%N)
peak=$(kib VmHWM)
answer=$(grep '"id":3,' "$work/out" | wc -c)
echo "body_bytes=$body answer_bytes=$answer seconds=$(awk -v n=$((end - start)) 'BEGIN { printf "%.2f", n / 1e9 }')"
echo "answer: peak_rss_kib=$peak before_kib=$before ($(awk -v p="$peak" -v b="$body" 'BEGIN { printf "%.2f", p * 1024 / b }')x the body)"
