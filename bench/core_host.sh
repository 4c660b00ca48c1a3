# Sourced by the benchmarks that run against a synthetic studio of the
# stand-in: start it, and for those that drive orvelle-core-host, start the
# host, sign in, send commands and read its memory. Expects $bin (the build's
# bin folder) and $work (a scratch folder); the caller's EXIT trap ends
# $standin_pid and $host_pid.
standin_pid=
host_pid=

# start_standin PORT ARGS...: the stand-in on PORT, waited for until it listens.
start_standin() {
  local port=$1
  shift
  "$bin/orvelle-standin" --port "$port" "$@" >/dev/null &
  standin_pid=$!
  for _ in $(seq 100); do
    (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break
    sleep 0.1
  done
  echo "{\"connect_to\": \"127.0.0.1:$port\"}" >"$work/settings.json"
}

# The size of the synthetic studio's catalog body, fetched once by the bench
# client (which also makes the stand-in build it before anything is measured).
catalog_body_bytes() {
  "$bin/orv-bench-catalog" "$work/settings.json" 1999 "$work/body.json" >/dev/null
  stat -c %s "$work/body.json"
  rm -f "$work/body.json"
}

# Starts the host on fd 3 with HOME=$work and signs in with the demo account.
start_signed_in_host() {
  mkfifo "$work/in"
  HOME=$work "$bin/orvelle-core-host" "$work/settings.json" <"$work/in" >"$work/out" 2>&1 &
  host_pid=$!
  exec 3>"$work/in"
  host_call 1 '"auth_login","args":{"email":"demo@orvelle.test","password":"orvelle-demo"}'
}

# host_send ID '"cmd",...': sends a command; host_call also waits for its answer.
host_send() { echo "{\"id\":$1,\"cmd\":$2}" >&3; }
host_call() {
  host_send "$1" "$2"
  until answered "$1"; do sleep 0.02; done
}
answered() { grep -q "\"id\":$1," "$work/out"; }

# kib FIELD: a /proc/PID/status figure of the host (VmHWM, VmRSS), in KiB.
kib() { awk -v k="$1:" '$1 == k { print $2 }' "/proc/$host_pid/status"; }
