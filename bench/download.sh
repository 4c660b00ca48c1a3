#!/usr/bin/env bash
# The download engine's benchmarks, each beside its peer in the same run:
#   bench/download.sh big [R]    one 1 GiB file over TLS: ours vs curl -o, R rounds
#   bench/download.sh many [N]   N (2,000) stored files of 16 KiB by storage key:
#                                ours (with and without the part-file fsync) vs a
#                                shell loop running one curl per request
#   bench/download.sh throttle   32 MiB at 8 Mbps: ours vs curl --limit-rate
#   bench/download.sh state [N]  save_state at 1k/10k/100k items beside Python's
#                                json.dump, and an N-file (100,000) job's state
#                                writing with the journal and with whole saves only
#   bench/download.sh all        all four
# ORV_BUILD_DIR picks the build tree (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ORV_BUILD_DIR:-build}
bench=$build/bin/orv-bench-download
standin=$build/bin/orvelle-standin
work=$(mktemp -d)
standin_pid=
trap 'stop_standin; rm -rf "$work"' EXIT

stop_standin() {
  if [ -n "$standin_pid" ]; then
    kill "$standin_pid" 2>/dev/null || true
    wait "$standin_pid" 2>/dev/null || true
    standin_pid=
  fi
}

# start_standin PORT FLAGS...: the stand-in on its own port, and a settings
# file for the bench binary that connects every host there.
start_standin() {
  local port=$1
  shift
  "$standin" --port "$port" --max-seconds 3600 "$@" >/dev/null &
  standin_pid=$!
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
  done
  echo "{\"connect_to\": \"127.0.0.1:$port\"}" >"$work/settings.json"
  curl_args=(-sS --fail --http1.1 --cacert "$build/standin/ca.pem" --connect-to "::127.0.0.1:$port")
}

now() { date +%s.%N; }

# CPU seconds the stand-in has used so far (user + system).
standin_cpu() {
  awk -v hz="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15) / hz }' "/proc/$standin_pid/stat"
}

bench_big() {
  local rounds=${1:-3} round start end cpu ours best_ours=999999 best_curl=999999
  local all_ours=() all_curl=()
  echo "== one 1 GiB file over TLS ($rounds rounds, alternating)"
  start_standin 47601 --synthetic-postings 1 --synthetic-media-bytes 1073741824
  mkdir -p "$work/big"
  for ((round = 1; round <= rounds; round++)); do
    rm -rf "$work/big/ours" "$work/big/curl.bin"
    ours=$(HOME=$work "$bench" big "$work/settings.json" "$work/big")
    echo "$ours"
    ours=${ours#*seconds=}
    ours=${ours%% *}
    cpu=$(standin_cpu)
    start=$(now)
    curl "${curl_args[@]}" -o "$work/big/curl.bin" "$(cat "$work/big/url")"
    end=$(now)
    echo "curl -o: seconds=$(echo "$end - $start" | bc)" \
      "(stand-in CPU $(echo "$(standin_cpu) - $cpu" | bc) s for the GiB)"
    cmp "$work/big/ours/big.bin" "$work/big/curl.bin" || echo "FILES DIFFER"
    all_ours+=("$ours")
    all_curl+=("$(echo "$end - $start" | bc)")
    best_ours=$(echo "if ($ours < $best_ours) $ours else $best_ours" | bc)
    best_curl=$(echo "if ($end - $start < $best_curl) $end - $start else $best_curl" | bc)
  done
  echo "best: ours=$best_ours s curl=$best_curl s ratio=$(echo "scale=2; $best_ours / $best_curl" | bc)"
  local median_ours median_curl
  median_ours=$(printf '%s\n' "${all_ours[@]}" | sort -g | sed -n "$(((rounds + 1) / 2))p")
  median_curl=$(printf '%s\n' "${all_curl[@]}" | sort -g | sed -n "$(((rounds + 1) / 2))p")
  echo "median: ours=$median_ours s curl=$median_curl s" \
    "ratio=$(echo "scale=2; $median_ours / $median_curl" | bc)"
  rm -rf "$work/big"
  stop_standin
}

bench_many() {
  local n=${1:-2000}
  echo "== $n stored files of 16 KiB by storage key"
  start_standin 47602 --synthetic-postings 1 --synthetic-stored-files "$n" \
    --synthetic-stored-bytes 16384
  mkdir -p "$work/many" "$work/many-nosync"
  HOME=$work/many "$bench" many "$work/settings.json" "$work/many" "$n"
  HOME=$work/many-nosync ORV_BENCH_SKIP_PART_FSYNC=1 \
    "$bench" many "$work/settings.json" "$work/many-nosync" "$n"
  local session api start end i answer
  session=$(cat "$work/many/session")
  api="https://api.orvelle.test/app/download/url?studioId=1999"
  mkdir -p "$work/many/loop"
  start=$(now)
  for ((i = 0; i < n; i++)); do
    answer=$(curl "${curl_args[@]}" -X POST -H "X-BRX-SESSION: $session" \
      -H "Content-Type: application/json" -d "{\"key\":\"synthetic/$i\"}" "$api")
    [[ $answer =~ \"url\":\"([^\"]*)\" ]]
    curl "${curl_args[@]}" -o "$work/many/loop/$i.bin" "${BASH_REMATCH[1]}"
  done
  end=$(now)
  echo "shell loop: files=$n seconds=$(echo "$end - $start" | bc)" \
    "files/s=$(echo "scale=1; $n / ($end - $start)" | bc)"
  diff -rq "$work/many/ours" "$work/many/loop" >/dev/null && echo "files identical"
  rm -rf "$work/many" "$work/many-nosync"
  stop_standin
}

bench_throttle() {
  echo "== 32 MiB at 8 Mbps"
  start_standin 47603 --synthetic-postings 1 --synthetic-media-bytes 33554432
  mkdir -p "$work/throttle"
  HOME=$work "$bench" throttle "$work/settings.json" "$work/throttle" 8
  rm -rf "$work/throttle"
  stop_standin
}

# python_dump FILE: Python's json.dump of FILE's document with the same
# indentation, flushed to disk as save_state does (the peer of one save).
python_dump() {
  python3 - "$1" <<'PY'
import json, os, sys, time
with open(sys.argv[1]) as f:
    document = json.load(f)
rounds = 3 if len(document["queue"]) >= 100000 else 10
start = time.perf_counter()
for _ in range(rounds):
    with open(sys.argv[1] + ".py", "w") as out:
        json.dump(document, out, indent=2)
        out.flush()
        os.fsync(out.fileno())
each = (time.perf_counter() - start) / rounds
print(f"python json.dump: items={len(document['queue'])} ms_per_save={each * 1000:.2f}")
PY
}

bench_state() {
  local n=${1:-100000} items
  echo "== save_state"
  mkdir -p "$work/state"
  HOME=$work/state "$bench" state "$work/state"
  for items in 1000 10000 100000; do python_dump "$work/state/state-$items.json"; done
  echo "== a job of $n files of 16 KiB by key: state writing, with the journal and without"
  start_standin 47604 --synthetic-postings 1 --synthetic-stored-files "$n" \
    --synthetic-stored-bytes 16384
  mkdir -p "$work/job" "$work/job-whole"
  HOME=$work/job "$bench" many "$work/settings.json" "$work/job" "$n" | sed 's/^ours:/journal:/'
  # Whole saves only: the state file is never followed by a journal.
  sed 's/}$/, "state_journal_threshold_bytes": 1000000000000}/' "$work/settings.json" \
    >"$work/whole.json"
  HOME=$work/job-whole "$bench" many "$work/whole.json" "$work/job-whole" "$n" |
    sed 's/^ours:/whole saves:/'
  rm -rf "$work/state" "$work/job" "$work/job-whole"
  stop_standin
}

case ${1:-all} in
  big) bench_big "${2:-3}" ;;
  many) bench_many "${2:-2000}" ;;
  throttle) bench_throttle ;;
  state) bench_state "${2:-100000}" ;;
  all) bench_big; bench_many 2000; bench_throttle; bench_state ;;
  *) sed -n '2,11p' "$0"; exit 2 ;;
esac
