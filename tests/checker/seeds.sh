#!/usr/bin/env bash
# Runs the whole-job checker over many seeds at once: SHARDS processes side by
# side (a seed mostly waits on kills and the network, so more processes than
# cores pay), each checking RUNS studios a leg from a first seed of its own,
# the shards' seeds following each other. A failing shard fails the run and
# its whole output is printed, with the line that replays it.
#   tests/checker/seeds.sh CHECKER STUDIOS_PER_LEG [SHARDS]
# Four legs (two catalog modes, on the disk and on a ramfs), so 100 studios a
# leg check 200 studios on each file system.
set -euo pipefail
checker=$1
per_leg=$2
shards=${3:-8}
runs=$(((per_leg + shards - 1) / shards))
base=${ORV_CHECK_SEED:-20270104}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
pids=()
for shard in $(seq 0 $((shards - 1))); do
  ORV_CHECK_SEED=$((base + shard * runs)) ORV_CHECK_RUNS=$runs "$checker" >"$logs/$shard.log" 2>&1 &
  pids+=($!)
done
status=0
for shard in "${!pids[@]}"; do
  if ! wait "${pids[$shard]}"; then
    status=1
    cat "$logs/$shard.log"
    echo "=== failed: ORV_CHECK_SEED=$((base + shard * runs)) ORV_CHECK_RUNS=$runs $checker"
  fi
done
echo "studios checked: $(cat "$logs"/*.log | grep -c '^\[check\] .*: studio ')"
exit $status
