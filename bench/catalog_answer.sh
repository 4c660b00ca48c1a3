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
port=${PORT:-47607}
work=$(mktemp -d)
standin_pid=
host_pid=
trap 'kill $host_pid $standin_pid 2>/dev/null || true; exec 3>&- 2>/dev/null; rm -rf "$work"' EXIT

"$bin/orvelle-standin" --port "$port" --synthetic-postings "$postings" --max-seconds 300 >/dev/null &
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
echo '{"id":2,"cmd":"switch_studio","args":{"studioId":1999}}' >&3
until answered 2; do sleep 0.1; done
before=$(kib VmHWM)
start=$(date +%s%N)
echo '{"id":3,"cmd":"get_download_catalog","args":{}}' >&3
until answered 3; do sleep 0.02; done
end=$(date +%s%N)
peak=$(kib VmHWM)
answer=$(grep '"id":3,' "$work/out" | wc -c)
echo "body_bytes=$body answer_bytes=$answer seconds=$(awk -v n=$((end - start)) 'BEGIN { printf "%.2f", n / 1e9 }')"
echo "answer: peak_rss_kib=$peak before_kib=$before ($(awk -v p="$peak" -v b="$body" 'BEGIN { printf "%.2f", p * 1024 / b }')x the body)"
