#!/usr/bin/env bash
# The download engine over a link with a real round trip, 25 ms each way at
# 100 Mbit/s, beside curl and aria2c fetching the same files in the same run
# (bench/README.md, "Over a link"):
#   bench/link.sh
# The synthetic studio's files one GET each, SMALL_FILES (400) of 16 KiB,
# MEDIUM_FILES (100) of 1 MiB and one file of BIG_BYTES (200,000,000); then
# KEYED_FILES (200) stored files of 16 KiB by key, a download-URL request and
# a GET each. Ours at 1 and 4 transfers at once; on the 1 MiB files also at 8,
# for its memory. Prints a table of files/s and Mbit/s per run.
# Needs root (network namespaces); NETSIM_NAME (olb) names the link, NETSIM
# the netsim script; ORV_BUILD_DIR or BUILD_DIR picks the build tree.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ORV_BUILD_DIR:-${BUILD_DIR:-build}}
bin=$build/bin
top=$(mktemp -d)
source bench/core_host.sh
source bench/link_net.sh
source bench/link_peers.sh
source bench/link_ours.sh
cleanup() {
  host_stop
  link_down
  rm -rf "$top"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# record ROW WHO LABEL DIR SECONDS FIELDS...: one run's figures, from the
# files it left in DIR, checked against ours at 1 (the row's first run).
record() {
  local row=$1 who=$2 label=$3 dir=$4 seconds=$5 files bytes same=reference
  shift 5
  mkdir -p "$dir"
  files=$(find "$dir" -type f | wc -l)
  bytes=$(find "$dir" -type f -printf '%s\n' | awk '{ n += $1 } END { printf "%.0f", n }')
  if [[ $who != ours1 ]]; then
    same=yes
    if ! diff -rq "$top/$row-ours1/dl" "$dir" >"$top/diff" 2>&1; then
      same=no
      echo "FILES DIFFER: $row, $label: $(head -3 "$top/diff")"
    fi
  fi
  echo "result: row=$row who=$who seconds=$seconds files=$files bytes=$bytes" \
    "files/s=$(awk -v n="$files" -v s="$seconds" 'BEGIN { printf "%.4g", n / s }')" \
    "Mbit/s=$(awk -v b="$bytes" -v s="$seconds" 'BEGIN { printf "%.1f", b * 8 / 1e6 / s }')" \
    "$* same=$same label=$label" | tee -a "$top/results"
}

# announce ROW DESCRIPTION: the start of a case, also the heading of its table.
announce() { echo "case: row=$1 desc=$2" | tee -a "$top/results"; }

# peers ROW: the three peers on the row's URL list.
peers() {
  local row=$1 peer label
  for peer in curl:"curl, one process (kept connection)" \
    curl_parallel:"curl --parallel --parallel-max 4" aria2:"aria2c -j 4"; do
    label=${peer#*:}
    peer=${peer%%:*}
    mkdir -p "$top/$row-$peer"
    "peer_$peer" "$top/$row.urls" "$top/$row-$peer" || echo "FAILED: $row, $label"
    record "$row" "$peer" "$label" "$top/$row-$peer" "$elapsed"
  done
}

# posting_case ROW BYTES FILES OPTIONS PER_POSTING DESCRIPTION [EXTRA_WANT]:
# the synthetic studio with every media file BYTES long, enough postings for
# FILES files of the kinds OPTIONS keeps (PER_POSTING a posting).
posting_case() {
  local row=$1 bytes=$2 options=$4 per=$5 want
  local postings=$((($3 + per - 1) / per))
  announce "$row" "$6"
  server_start --synthetic-postings "$postings" --synthetic-media-bytes "$bytes"
  mkdir -p "$top/lister"
  in_server env HOME="$top/lister" "$bin/orv-bench-urls" "$top/local.json" 1999 "$options" \
    "$top/$row.urls" >/dev/null
  local files
  files=$(wc -l <"$top/$row.urls")
  for want in 1 4 ${7:-}; do ours_catalog "$row" "$want" "$files" "$options"; done
  peers "$row"
  server_stop
  rm -rf "$top/$row"-*
}

keyed_case() {
  local row=keyed files=${KEYED_FILES:-200} want
  local description="$files stored files of 16 KiB by key (a download-URL request and a GET each)"
  announce "$row" "$description"
  server_start --synthetic-postings 1 --synthetic-stored-files "$files" \
    --synthetic-stored-bytes 16384
  for want in 1 4; do ours_keyed "$row" "$want" "$files"; done
  peers "$row"
  server_stop
  rm -rf "$top/$row"-*
}

# The whole run is one function, read in full before it starts: the script
# can be edited while a run is under way.
main() {
  link_up
  echo "{\"connect_to\": \"127.0.0.1:$backend_port\"}" >"$top/local.json"
  local started media audio
  started=$(date +%s)
  # Artwork has sizes of its own: the cases keep the kinds whose size is set.
  media='{"includeArtwork": false}'
  audio='{"includeVideos": false, "includePdfs": false, "includeArtwork": false}'
  posting_case small 16384 "${SMALL_FILES:-400}" "$media" 4 \
    "${SMALL_FILES:-400} files of 16 KiB, one GET each"
  posting_case medium 1048576 "${MEDIUM_FILES:-100}" "$media" 4 \
    "${MEDIUM_FILES:-100} files of 1 MiB, one GET each" 8
  posting_case big "${BIG_BYTES:-200000000}" 1 "$audio" 1 \
    "one file of $(awk -v b="${BIG_BYTES:-200000000}" 'BEGIN { printf "%.0f", b / 1e6 }') MB"
  keyed_case
  echo "whole run: $(($(date +%s) - started)) s"
  echo
  bench/link_table.sh "$top/results"
}

main
