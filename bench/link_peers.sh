# Sourced by bench/link.sh: the peers, each fetching a URL list (lines of URL,
# a tab, and the path under the download folder) into a folder of its own
# from the client side of the link, trusting the stand-in's test CA. Each
# peer_* prepares its input first, then runs timed via `timed`.
ca=$build/standin/ca.pem

# The curl config of a list: one url/output pair a file, in list order.
curl_config() {
  local url path
  while IFS=$'\t' read -r url path; do
    printf 'url = "%s"\noutput = "%s/%s"\n' "$url" "$2" "$path"
  done <"$1"
}

# aria2c's input file of a list: each URL with its output path.
aria2_input() {
  local url path
  while IFS=$'\t' read -r url path; do
    printf '%s\n  out=%s\n' "$url" "$path"
  done <"$1"
}

curl_peer() {
  local list=$1 dir=$2
  shift 2
  curl_config "$list" "$dir" >"$dir.cfg"
  timed in_client curl -sS --no-progress-meter --fail --http1.1 --cacert "$ca" --create-dirs "$@" --config "$dir.cfg"
}

# peer_curl LIST DIR: one process fetching the files in turn over a kept connection.
peer_curl() { curl_peer "$1" "$2"; }

# peer_curl_parallel LIST DIR: one process, four transfers at a time.
peer_curl_parallel() { curl_peer "$1" "$2" --parallel --parallel-max 4; }

# peer_aria2 LIST DIR: four downloads at a time, one connection each. Its own
# resolver is off so it reads the client side's hosts file as curl does, and
# files are not preallocated (the others write them as they arrive).
peer_aria2() {
  aria2_input "$1" >"$2.in"
  timed in_client aria2c -j 4 -x 1 --async-dns=false --file-allocation=none \
    --ca-certificate="$ca" --console-log-level=error --summary-interval=0 \
    --show-console-readout=false --download-result=hide --auto-file-renaming=false \
    -d "$2" -i "$2.in"
}

# timed COMMAND...: runs it; its wall time to $elapsed, false when it failed.
timed() {
  local start status=0
  start=$(now)
  "$@" || status=$?
  elapsed=$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }')
  return "$status"
}

now() { date +%s.%N; }
