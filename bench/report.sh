#!/usr/bin/env bash
# Every benchmark once, in one run, each beside its peer exactly as
# bench/catalog.sh and bench/download.sh run it; then one markdown table of
# ours vs the peer, and the machine the figures come from.
#   bench/report.sh                   run everything, then print the table
#   bench/report.sh --from-logs DIR   print the table again from a run's logs
# BUILD_DIR or ORV_BUILD_DIR picks the build tree (default: build); the one
# given is passed to both scripts. Every script's output stays in a log folder
# (printed at the end), so a figure in the table can be traced to its line.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ORV_BUILD_DIR:-${BUILD_DIR:-build}}
export BUILD_DIR=$build ORV_BUILD_DIR=$build
failed=()

loadavg() { cut -d' ' -f1-3 /proc/loadavg; }

# run NAME COMMAND...: one benchmark, its output to $logs/NAME.log. A failing
# benchmark is noted and the others still run: its rows then say so.
run() {
  local name=$1 start
  shift
  start=$(date +%s)
  echo "$name $(loadavg | cut -d' ' -f1)" >>"$logs/loads"
  echo "== $name: $* (load $(loadavg))"
  if ! "$@" >"$logs/$name.log" 2>&1; then
    failed+=("$name")
    echo "   FAILED, see $logs/$name.log"
  fi
  echo "   $(($(date +%s) - start)) s"
}

# kv KEY: the value of the first KEY=value field on stdin.
kv() {
  awk -v k="$1=" '{ for (i = 1; i <= NF; i++) if (index($i, k) == 1) {
    print substr($i, length(k) + 1); exit } }'
}

# line NAME PATTERN: the first line of NAME's log matching PATTERN.
line() { grep -m1 -E -- "$2" "$logs/$1.log" 2>/dev/null || true; }

# calc EXPR: floating-point arithmetic, printed as awk's printf format $2.
calc() { awk "BEGIN { printf \"${2:-%.2f}\", $1 }"; }

# join WORDS...: the words separated by " / ".
join() {
  local out=$1
  shift
  for word in "$@"; do out+=" / $word"; done
  echo "$out"
}

# commas N: an integer with thousands separators.
commas() {
  awk -v n="$1" 'BEGIN { n = sprintf("%.0f", n); s = "";
    while (length(n) > 3) { s = "," substr(n, length(n) - 2) s; n = substr(n, 1, length(n) - 3) }
    print n s }'
}

# The build the binaries come from: its type, and the commit of its sources
# (a tree with uncommitted changes says so: its figures are not the commit's).
build_block() {
  local cache=$build/CMakeCache.txt source
  source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$cache" 2>/dev/null)
  echo "- Build: $build ($(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$cache" 2>/dev/null))," \
    "sources in ${source:-?}"
  if git -C "${source:-.}" rev-parse --git-dir >/dev/null 2>&1; then
    echo "- Commit: $(git -C "$source" rev-parse --short HEAD)$(
      git -C "$source" status --porcelain --untracked-files=no | grep -q . &&
        echo ', with uncommitted changes to tracked files in the tree')"
  else
    echo "- Commit: sources are not a git checkout; scripts from $(git rev-parse --short HEAD)"
  fi
}

machine_block() {
  local mount_source dev fs driver rota hypervisor
  hypervisor=$(lscpu | sed -n 's/^Hypervisor vendor: *//p')
  echo "- CPU: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores available" \
    "${hypervisor:+($hypervisor guest)}"
  echo "- Memory: $(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)"
  echo "- Kernel: $(uname -r)"
  mount_source=$(df --output=source "${TMPDIR:-/tmp}" | tail -1)
  fs=$(df --output=fstype "${TMPDIR:-/tmp}" | tail -1)
  dev=$(lsblk -no PKNAME "$mount_source" 2>/dev/null | head -1)
  dev=${dev:-$(basename "$mount_source")}
  driver=$(basename "$(readlink -f "/sys/block/$dev/device/driver" 2>/dev/null)" 2>/dev/null || true)
  rota=$(cat "/sys/block/$dev/queue/rotational" 2>/dev/null || echo "?")
  echo "- Disk (work files under ${TMPDIR:-/tmp}): $fs on $mount_source" \
    "(${driver:+$driver, }rotational flag $rota)"
  echo "- Load average (1/5/15 min): $(cat "$logs/load-start") at the start," \
    "$(cat "$logs/load-end") at the end; 1 min load as each benchmark started:" \
    "$(paste -sd, "$logs/loads" | sed 's/,/, /g')"
  echo "- $(curl --version | head -1 | cut -d' ' -f1-2), $(python3 --version)"
  cat "$logs/build" 2>/dev/null || build_block
  echo "- Date: $(cat "$logs/date")"
  echo "- Whole run: $(cat "$logs/seconds") s"
}

catalog_rows() {
  local ours py secs fetch rss body py_secs py_rss
  ours=$(line catalog '^ours:')
  py=$(line catalog '^python:')
  if [[ -z $ours || -z $py ]]; then
    echo "| Catalog read and list build | failed (see catalog.log) | | | |"
    return
  fi
  secs=$(kv seconds <<<"$ours")
  fetch=$(sed -n 's/.*(fetch+read \([0-9.]*\)).*/\1/p' <<<"$ours")
  rss=$(kv peak_rss_kib <<<"$ours")
  body=$(kv body_bytes <<<"$ours")
  py_secs=$(kv seconds <<<"$py")
  py_rss=$(kv peak_rss_kib <<<"$py")
  echo "| Catalog: fetch + read + build, $(commas "$(kv items <<<"$ours")") files from" \
    "$(calc "$body / 1e6" %.1f) MB of JSON, wall time | ${secs} s (fetch + read ${fetch} s)" \
    "| Python \`json.load\` of the same bytes: ${py_secs} s" \
    "| $(calc "$secs / $py_secs") (ours / Python, lower is better) | ≤ 0.5 (2× faster than Python) |"
  echo "| Catalog: peak RSS | $(calc "$rss * 1024 / 1e6" %.1f) MB" \
    "($(calc "$rss * 1024 / $body" %.1f)× the body) | Python: $(calc "$py_rss * 1024 / 1e6" %.1f) MB" \
    "| $(calc "$rss / $py_rss") (ours / Python, lower is better)" \
    "| ≤ 3× the body ($(calc "3 * $body / 1e6" %.0f) MB) |"
}

big_rows() {
  local median best fsync
  median=$(line big '^median:')
  best=$(line big '^best:')
  if [[ -z $median ]]; then
    echo "| One 1 GiB file over TLS | failed (see big.log) | | | |"
    return
  fi
  local mo mc bo bc rounds
  mo=$(kv ours <<<"$median")
  mc=$(kv curl <<<"$median")
  bo=$(kv ours <<<"$best")
  bc=$(kv curl <<<"$best")
  rounds=$(line big '^== ' | sed -n 's/.*(\([0-9]*\) rounds.*/\1/p')
  # The final fsync of the round whose time is the median.
  fsync=$(line big "^ours: seconds=$mo " | sed -n 's/.*final fsync \([0-9.]*\) s.*/\1/p')
  echo "| One 1 GiB file over TLS, median of $rounds (best) | $(calc "$mo" %.2f) s" \
    "($(calc "$bo" %.2f) s)${fsync:+, of which the final fsync $fsync s}" \
    "| \`curl -o\`: $(calc "$mc" %.2f) s ($(calc "$bc" %.2f) s)" \
    "| $(calc "$mo / $mc") ($(calc "$bo / $bc")) (ours / curl, lower is better) | ≤ 1.0 |"
}

many_rows() {
  local on off loop n
  on=$(line many '^ours: .*part_fsync=on')
  off=$(line many '^ours: .*part_fsync=skipped')
  loop=$(line many '^shell loop:')
  if [[ -z $on || -z $loop ]]; then
    echo "| Many small files by key | failed (see many.log) | | | |"
    return
  fi
  n=$(kv files <<<"$on")
  echo "| $(commas "$n") files of 16 KiB by key, files/s | $(kv files/s <<<"$on") files/s" \
    "($(calc "$(kv seconds <<<"$on")" %.1f) s)${off:+; $(kv files/s <<<"$off") files/s without the part-file fsync}" \
    "| shell loop, one \`curl\` per request: $(calc "$n / $(kv seconds <<<"$loop")" %.1f) files/s" \
    "($(calc "$(kv seconds <<<"$loop")" %.1f) s)" \
    "| $(calc "$(kv seconds <<<"$loop") / $(kv seconds <<<"$on")" %.1f)×${off:+ ($(calc "$(kv seconds <<<"$loop") / $(kv seconds <<<"$off")" %.1f)× without)}" \
    "(ours / loop in files/s, higher is better) | ≥ 10×, ≥ 150 files/s |"
}

throttle_rows() {
  local ours theirs limit oa ta op tp
  ours=$(line throttle '^ours:')
  theirs=$(line throttle '^curl --limit-rate:')
  limit=$(line throttle '^file:' | sed -n 's/.*= \([0-9]*\) B\/s$/\1/p')
  if [[ -z $ours || -z $theirs || -z $limit ]]; then
    echo "| Throttle | failed (see throttle.log) | | | |"
    return
  fi
  oa=$(kv average <<<"$ours")
  ta=$(kv average <<<"$theirs")
  op=$(kv peak_1s_window <<<"$ours")
  tp=$(kv peak_1s_window <<<"$theirs")
  echo "| Throttle, 32 MiB at 8 Mbps ($(commas "$limit") B/s): average rate | $(commas "$oa") B/s" \
    "($(calc "($oa / $limit - 1) * 100" %+.2f) %) | \`curl --limit-rate\`: $(commas "$ta") B/s" \
    "($(calc "($ta / $limit - 1) * 100" %+.2f) %) | off the limit by $(calc "($oa / $limit - 1) * 100" %+.2f) %" \
    "vs $(calc "($ta / $limit - 1) * 100" %+.2f) % (closer to 0 is better) | within ±2 % |"
  echo "| Throttle: fastest one-second window after the first second" \
    "| $(calc "$op / $limit" %.3f)× the limit | \`curl --limit-rate\`: $(calc "$tp / $limit" %.3f)×" \
    "| $(calc "$op / $tp") (ours / curl, lower is better) | ≤ 1.1× |"
}

# state_job_figures LOG_LINE: the share of a job's wall time spent on state and
# the bytes written to the state folder per finished file.
state_job_figures() {
  local job=$1 share
  share=$(sed -n 's/.*writing=[0-9.]* s (\([0-9.]*\) % of the job).*/\1/p' <<<"$job")
  echo "${share} % of $(calc "$(kv seconds <<<"$job")" %.1f) s," \
    "$(commas "$(kv state_bytes_per_file <<<"$job")") bytes a file" \
    "($(kv snapshots <<<"$job") snapshots, $(commas "$(kv journal_writes <<<"$job")") journal writes)"
}

state_rows() {
  local journal whole saves ours py sizes per_save=() py_save=() ratio=() i
  journal=$(line state '^journal: files=')
  whole=$(line state '^whole saves: files=')
  if [[ -z $journal || -z $whole ]]; then
    echo "| State writing | failed (see state.log) | | | |"
  else
    echo "| State writing of a $(commas "$(kv files <<<"$journal")")-file job by key" \
      "(16 KiB files): share of wall time, bytes to the state folder per file" \
      "| journal: $(state_job_figures "$journal")" \
      "| whole saves only (the earlier way): $(state_job_figures "$whole")" \
      "| $(calc "$(kv state_bytes_per_file <<<"$journal") / $(kv state_bytes_per_file <<<"$whole")" %.3f)" \
      "(bytes, journal / whole) | ≤ 5 %, ≤ 2 KiB a file |"
  fi
  mapfile -t ours < <(grep '^save_state:' "$logs/state.log" || true)
  mapfile -t py < <(grep '^python json.dump:' "$logs/state.log" || true)
  sizes=()
  for i in "${!ours[@]}"; do
    per_save+=("$(commas "$(kv ms_per_save <<<"${ours[$i]}")")")
    sizes+=("$(calc "$(kv bytes <<<"${ours[$i]}") / 1e6" %.1f)")
    py_save+=("$(commas "$(kv ms_per_save <<<"${py[$i]:-}")")")
    ratio+=("$(calc "$(kv ms_per_save <<<"${ours[$i]}") / $(kv ms_per_save <<<"${py[$i]:-}")" %.2f)")
  done
  echo "| \`save_state\` per save with fsync, 1,000 / 10,000 / 100,000 items" \
    "($(join "${sizes[@]}") MB) | $(join "${per_save[@]}") ms" \
    "| Python \`json.dump\` + fsync: $(join "${py_save[@]}") ms | $(join "${ratio[@]}")" \
    "| 100,000 items ≤ 200 ms |"
}

verify_rows() {
  local first empty full body files
  first=$(line verify_memory '^body_bytes=')
  empty=$(line verify_memory '^empty:')
  full=$(line verify_memory '^full:')
  if [[ -z $first || -z $empty || -z $full ]]; then
    echo "| Verification of a large studio | failed (see verify_memory.log) | | | |"
    return
  fi
  body=$(kv body_bytes <<<"$first")
  files=$(kv files <<<"$first")
  echo "| Verification of the $(commas "$files")-file studio, every file missing: time / peak RSS" \
    "| $(kv seconds <<<"$empty") s / $(calc "$(kv peak_rss_kib <<<"$empty") * 1024 / 1e6" %.1f) MB" \
    "| no peer; the catalog body: $(calc "$body / 1e6" %.1f) MB" \
    "| $(calc "$(kv peak_rss_kib <<<"$empty") * 1024 / $body") (× the body) | |"
  echo "| The same, every file in the backup (by size): time / peak RSS" \
    "| $(kv seconds <<<"$full") s / $(calc "$(kv peak_rss_kib <<<"$full") * 1024 / 1e6" %.1f) MB" \
    "| no peer | $(calc "$(kv peak_rss_kib <<<"$full") * 1024 / $body") (× the body) | |"
}

job_memory_rows() {
  local first start steady timing body files peak max min
  first=$(line job_memory '^body_bytes=')
  start=$(line job_memory '^start:')
  steady=$(line job_memory '^steady:')
  timing=$(line job_memory '^timing:')
  if [[ -z $first || -z $start || -z $steady ]]; then
    echo "| Memory of a large job | failed (see job_memory.log) | | | |"
    return
  fi
  body=$(kv body_bytes <<<"$first")
  files=$(kv files <<<"$first")
  peak=$(kv peak_rss_kib <<<"$start")
  max=$(kv max_rss_kib <<<"$steady")
  min=$(kv min_rss_kib <<<"$steady")
  echo "| A $(commas "$files")-file job: peak RSS from \`start_download\` to the first finished file" \
    "| $(calc "$peak * 1024 / 1e6" %.1f) MB | the catalog body: $(calc "$body / 1e6" %.1f) MB" \
    "| $(calc "$peak * 1024 / $body") (× the body) | ≤ 3× the body |"
  echo "| The same job: RSS while transferring, sampled every 10 s" \
    "| $(calc "$min * 1024 / 1e6" %.1f)–$(calc "$max * 1024 / 1e6" %.1f) MB" \
    "| the catalog body: $(calc "$body / 1e6" %.1f) MB | $(calc "$max * 1024 / $body") (× the body, at most)" \
    "| ≤ 2× the body, flat |"
  if [[ -n $timing ]]; then
    echo "| The same job: \`start_download\` to its answer (the job's state on disk) / to the first" \
      "finished file | $(kv answer_s <<<"$timing") s / $(kv first_file_s <<<"$timing") s" \
      "(state file $(calc "$(kv state_file_bytes <<<"$timing") / 1e6" %.1f) MB) | none (no peer) | | |"
  fi
}

catalog_answer_rows() {
  local first answer body bytes peak
  first=$(line catalog_answer '^body_bytes=')
  answer=$(line catalog_answer '^answer:')
  if [[ -z $first || -z $answer ]]; then
    echo "| The page's catalog answer | failed (see catalog_answer.log) | | | |"
    return
  fi
  body=$(kv body_bytes <<<"$first")
  bytes=$(kv answer_bytes <<<"$first")
  peak=$(kv peak_rss_kib <<<"$answer")
  echo "| The page's catalog answer for the same studio: peak RSS" \
    "($(calc "$bytes / 1e6" %.1f) MB of answer in $(kv seconds <<<"$first") s)" \
    "| $(calc "$peak * 1024 / 1e6" %.1f) MB | the catalog body: $(calc "$body / 1e6" %.1f) MB" \
    "| $(calc "$peak * 1024 / $body") (× the body) | none set |"
}

# The link's rows: per case, ours at each concurrency asked beside the best
# peer, then the host's peak RSS at 1 and 8 transfers asked.
link_rows() {
  local summary desc best ours1 ours4 one eight
  if ! grep -q '^summary:' "$logs/link.log" 2>/dev/null; then
    echo "| Over a link (25 ms each way, 100 Mbit/s) | failed (see link.log) | | | |"
    return
  fi
  while read -r summary; do
    desc=${summary#* desc=}
    best=$(kv best <<<"$summary")
    ours1=$(kv ours1 <<<"$summary")
    ours4=$(kv ours4 <<<"$summary")
    echo "| Over a link (25 ms each way, 100 Mbit/s): $desc, files/s" \
      "| asked 1: $ours1 (maxConcurrent $(kv ours1_max <<<"$summary")); asked 4: $ours4" \
      "(maxConcurrent $(kv ours4_max <<<"$summary")) | best peer, $(sed 's/.* best_peer=\(.*\) desc=.*/\1/' <<<"$summary"): $best" \
      "| $(calc "$ours1 / $best") / $(calc "$ours4 / $best") (ours / best peer, higher is better) | none set |"
  done < <(grep '^summary:' "$logs/link.log")
  one=$(line link '^memory: medium ours1:')
  eight=$(line link '^memory: medium ours8:')
  [[ -n $one && -n $eight ]] || return 0
  echo "| Over the link: peak RSS of \`orvelle-core-host\` on the 1 MiB files, asked for 1 / 8 transfers" \
    "| $(calc "$(kv peak_rss_kib <<<"$one") * 1024 / 1e6" %.1f) MB (in flight at most $(kv in_flight <<<"$one"))" \
    "/ $(calc "$(kv peak_rss_kib <<<"$eight") * 1024 / 1e6" %.1f) MB (maxConcurrent $(kv maxConcurrent <<<"$eight")," \
    "in flight at most $(kv in_flight <<<"$eight")) | none (no peer)" \
    "| $(calc "$(kv peak_rss_kib <<<"$eight") / $(kv peak_rss_kib <<<"$one")") (8 / 1) | none set |"
}

run_all() {
  logs=$(mktemp -d)
  build_block >"$logs/build"
  loadavg >"$logs/load-start"
  date -u '+%Y-%m-%d %H:%M UTC' >"$logs/date"
  local started
  started=$(date +%s)
  run catalog bench/catalog.sh
  run big bench/download.sh big 3
  run many bench/download.sh many 2000
  run throttle bench/download.sh throttle
  run state bench/download.sh state
  run job_memory bench/job_memory.sh 60
  run verify_memory bench/verify_memory.sh
  run catalog_answer bench/catalog_answer.sh
  run link bench/link.sh
  loadavg >"$logs/load-end"
  echo $(($(date +%s) - started)) >"$logs/seconds"
  ((${#failed[@]} == 0)) || echo "${failed[*]}" >"$logs/failed"
}

# What would make a figure meaningless: a result that is not the peer's.
checks_block() {
  local checks=() name
  for name in catalog big many throttle state job_memory catalog_answer link; do
    [[ -s $logs/$name.log ]] || checks+=("$name did not run (no $name.log)")
  done
  grep -qs 'identical to the reference' "$logs/catalog.log" ||
    checks+=("the catalog list digest is NOT the reference one")
  grep -qs 'FILES DIFFER\|FAILED' "$logs/big.log" "$logs/many.log" "$logs/throttle.log" \
    "$logs/state.log" "$logs/link.log" &&
    checks+=("a transfer FAILED or its file differs from the peer's (see the logs)")
  grep -qs 'files identical' "$logs/many.log" ||
    checks+=("the many-files run's files are not identical to the shell loop's")
  if ((${#checks[@]} == 0)); then
    echo "Checks: the catalog list is identical to the reference; no transfer failed; the" \
      "1 GiB file and the small files are byte-identical to the peer's, and over the link" \
      "every peer's files to ours."
  else
    printf 'CHECK FAILED: %s\n' "${checks[@]}"
  fi
  [[ ! -s $logs/failed ]] || echo "Benchmarks that failed: $(cat "$logs/failed")"
}

if [[ ${1:-} == --from-logs ]]; then
  logs=${2:?usage: bench/report.sh --from-logs DIR}
else
  run_all
fi
{
  echo "| Benchmark | ours | peer | ratio | target |"
  echo "|---|---|---|---|---|"
  catalog_rows
  big_rows
  many_rows
  throttle_rows
  state_rows
  job_memory_rows
  verify_rows
  catalog_answer_rows
  link_rows
  echo
  checks_block
  echo
  machine_block
} | tee "$logs/report.md"
echo
echo "logs: $logs"
