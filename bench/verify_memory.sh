#!/usr/bin/env bash
# A verification of the synthetic studio of POSTINGS (default 100,000:
# 500,000 files) by orvelle-core-host on loopback, twice: against an empty
# download folder (every file missing), then against one holding every file
# at its catalog size (sparse files made from the first answer's list, so
# every entry is in the backup). The files carry no validator (no job put
# them there), so neither run asks the service about a file. Prints each
# run's seconds and the host's peak RSS in it beside the catalog body's size.
#   bench/verify_memory.sh [POSTINGS]
# ORV_BUILD_DIR picks the build tree (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${ORV_BUILD_DIR:-${BUILD_DIR:-build}}/bin
postings=${1:-100000}
work=$(mktemp -d)
source bench/core_host.sh
trap 'kill $host_pid $standin_pid 2>/dev/null || true; exec 3>&- 2>/dev/null; rm -rf "$work"' EXIT

start_standin "${PORT:-47607}" --synthetic-postings "$postings" --max-seconds 1200
body=$(catalog_body_bytes)
start_signed_in_host
host_call 2 '"switch_studio","args":{"studioId":1999}'
host_call 3 "\"set_download_path\",\"args\":{\"downloadPath\":\"$work/dl\"}"
mkdir -p "$work/dl"

# timed ID: the seconds a verify_backup takes, its answer kept in $work/answer-ID.
timed() {
  local start end
  start=$(date +%s.%N)
  host_call "$1" '"verify_backup","args":{}'
  end=$(date +%s.%N)
  grep "\"id\":$1," "$work/out" >"$work/answer-$1"
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
}

# Each run's own peak: the figure is reset before it (clear_refs 5).
reset_peak() { echo 5 >"/proc/$host_pid/clear_refs"; }
reset_peak
empty_s=$(timed 4)
empty_peak=$(kib VmHWM)
python3 - "$work/answer-4" "$work/dl" <<'PY'
import json, os, sys
answer = json.loads(open(sys.argv[1]).read())["ok"]
root = sys.argv[2]
for entry in answer["missing"]:
    path = os.path.join(root, entry["path"])
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.truncate(entry["size"])
PY
reset_peak
full_s=$(timed 5)
full_peak=$(kib VmHWM)
counts() { python3 -c 'import json,sys; print(" ".join(f"{k}={v}" for k, v in json.loads(open(sys.argv[1]).read())["ok"]["counts"].items()))' "$1"; }
echo "body_bytes=$body files=$((postings * 5))"
echo "empty: seconds=$empty_s peak_rss_kib=$empty_peak $(counts "$work/answer-4")"
echo "full: seconds=$full_s peak_rss_kib=$full_peak $(counts "$work/answer-5")"
