#!/usr/bin/env bash
# Catalog benchmark: a synthetic studio of N postings (default 100,000, about
# 39 MB of JSON) fetched from the stand-in, read and turned into the download
# list, beside Python's bare json.load of the same bytes.
#   bench/catalog.sh [POSTINGS]
# BUILD_DIR picks another build tree (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
postings=${1:-100000}
bin=${BUILD_DIR:-build}/bin
work=$(mktemp -d)
source bench/core_host.sh
trap 'kill $standin_pid 2>/dev/null || true; rm -rf "$work"' EXIT

start_standin "${PORT:-47599}" --synthetic-postings "$postings" --max-seconds 600

echo "postings: $postings"
ours=$("$bin/orv-bench-catalog" "$work/settings.json" 1999 "$work/body.json")
echo "ours:   $ours"
# The list the default preset's settings build from 100,000 synthetic postings,
# taken before the reader and builder were tuned, with every folder inside the
# studio's folder "synthetic/" (without it the digest was
# c68281877b002b0d842e4169fd8187ae4e62e469f8183dbd68c79494e3fc7891): a change
# that alters any name, folder, URL or size shows here.
reference=f33027b7cda14b7724e1a639990d39ba1196ecf574b6d4ad2a404ffcfca3b90b
if [[ $postings == 100000 ]]; then
  if [[ $ours == *"list_sha256=$reference"* ]]; then
    echo "list:   identical to the reference"
  else
    echo "list:   DIFFERS from the reference (expected only with other service settings)"
  fi
fi
python3 - "$work/body.json" <<'PY'
import json, resource, sys, time
start = time.perf_counter()
with open(sys.argv[1], "rb") as f:
    json.load(f)
seconds = time.perf_counter() - start
print(f"python: seconds={seconds:.3f} peak_rss_kib={resource.getrusage(resource.RUSAGE_SELF).ru_maxrss}")
PY
