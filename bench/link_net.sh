# Sourced by bench/link.sh: the delayed link, the stand-in behind it, and the
# client side's names for the stand-in's hosts. Expects $bin, $build and $top
# (the run's scratch folder). link_down undoes only what link_up and
# server_start made, so a refused start leaves another run's link alone.
netsim=${NETSIM:-/work/shared/netsim}
link=${NETSIM_NAME:-olb}
client=$link-c
server=$link-s
server_ip=10.201.0.2
backend_port=47611
hosts_dir=/etc/netns/$client
link_made=
hosts_made=
forward_pid=

# in_client / in_server COMMAND...: COMMAND on that side of the link.
in_client() { ip netns exec "$client" "$@"; }
in_server() { ip netns exec "$server" "$@"; }

# spawn_in NAMESPACE COMMAND... &: the same in the background, replacing the
# subshell so that $! is COMMAND's own PID (ip netns exec execs it in turn).
spawn_in() { exec ip netns exec "$@"; }

# setting NAME: a value of the build's cache, such as the hosts it talks to.
setting() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }

# The stand-in's host names, as the build names them: sign-in, API, storage,
# updates, and the synthetic studio's public host.
standin_hosts() {
  local domain
  domain=$(setting ORV_PUBLIC_DOMAIN)
  echo "$(setting ORV_AUTH_BASE_URL | sed 's|^https://||; s|/.*||')" \
    "$(setting ORV_API_BASE_URL | sed 's|^https://||; s|/.*||')" \
    "$(setting ORV_STORAGE_HOST)" "$(setting ORV_UPDATE_SERVER)" "synthetic.$domain"
}

link_up() {
  if ((EUID != 0)); then
    echo "bench/link.sh needs root: it makes network namespaces" >&2
    exit 2
  fi
  if [[ -e $hosts_dir ]]; then
    echo "$hosts_dir already exists: another run's, left alone" >&2
    exit 2
  fi
  mkdir -p "$hosts_dir"
  hosts_made=1
  printf '127.0.0.1 localhost\n%s %s\n' "$server_ip" "$(standin_hosts)" >"$hosts_dir/hosts"
  link_made=1
  "$netsim" up "$link" 25 100
}

link_down() {
  server_stop
  [[ -z $link_made ]] || "$netsim" down "$link"
  [[ -z $hosts_made ]] || rm -rf "$hosts_dir"
  link_made= hosts_made=
}

# server_start FLAGS...: the stand-in on the server side's loopback (it listens
# on 127.0.0.1 only) and a forwarder from the link's address, port 443, to it.
# Both end by themselves after half an hour.
server_start() {
  spawn_in "$server" "$bin/orvelle-standin" --port "$backend_port" --max-seconds 1800 "$@" \
    >"$top/standin.log" 2>&1 &
  standin_pid=$!
  wait_for_port in_server 127.0.0.1 "$backend_port"
  # nodelay on both legs, as the stand-in sets it on its own sockets: small
  # answers would otherwise wait on delayed ACKs of the link's round trip.
  spawn_in "$server" timeout 1800 socat -b 262144 \
    "TCP-LISTEN:443,bind=$server_ip,reuseaddr,fork,backlog=128,nodelay" \
    "TCP:127.0.0.1:$backend_port,nodelay" 2>>"$top/forward.log" &
  forward_pid=$!
  wait_for_port in_client "$server_ip" 443
}

# The forwarder is `timeout`, which passes the signal on to socat and the
# copies socat forked for open connections.
server_stop() {
  local pid
  for pid in $forward_pid $standin_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  forward_pid= standin_pid=
}

# wait_for_port SIDE ADDRESS PORT: until a TCP connection from SIDE succeeds.
wait_for_port() {
  local _
  for _ in $(seq 100); do
    "$1" bash -c "exec 3<>/dev/tcp/$2/$3" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "nothing listens on $2:$3" >&2
  return 1
}
