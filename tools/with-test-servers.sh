#!/usr/bin/env bash
# Usage: with-test-servers.sh NATIVE_BUILD_DIR ROOT COMMAND [ARGS...]
# Runs COMMAND beside the local update server (serving ROOT) and a forward proxy (tinyproxy with
# basic authentication), both on free loopback ports, and always stops them again. COMMAND finds
# them through the environment:
#   KELVANE_TEST_SERVER_PORT, KELVANE_TEST_PROXY_PORT, KELVANE_TEST_PROXY_USER, KELVANE_TEST_PROXY_PASSWORD
set -euo pipefail
native_dir=$1 root=$2
shift 2
server_bin="$native_dir/tools/kelvane-update-server"
[[ -x "$server_bin" ]] || { echo "with-test-servers: no $server_bin (build the native tree first)" >&2; exit 2; }

work=$(mktemp -d)
server_pid= proxy_pid=
cleanup() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  [[ -n "$proxy_pid" ]] && kill "$proxy_pid" 2>/dev/null && wait "$proxy_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# The server picks its own port and says which.
"$server_bin" --root "$root" --port 0 >"$work/server.out" &
server_pid=$!
for _ in $(seq 100); do [[ -s "$work/server.out" ]] && break; sleep 0.05; done
read -r _ KELVANE_TEST_SERVER_PORT <"$work/server.out" || { echo "with-test-servers: server did not start" >&2; exit 1; }

# tinyproxy takes a fixed port: try free-looking ones until one holds.
export KELVANE_TEST_PROXY_USER=kelvane KELVANE_TEST_PROXY_PASSWORD=p4ss-w0rd
user_line=
[[ $(id -u) -eq 0 ]] && user_line="User nobody"$'\n'"Group nogroup"
for _ in $(seq 20); do
  port=$((20000 + RANDOM % 30000))
  listening "$port" && continue
  cat >"$work/tinyproxy.conf" <<CONF
$user_line
Port $port
Listen 127.0.0.1
Timeout 60
MaxClients 20
Allow 127.0.0.1
LogLevel Critical
BasicAuth $KELVANE_TEST_PROXY_USER $KELVANE_TEST_PROXY_PASSWORD
ViaProxyName "kelvane-test-proxy"
CONF
  tinyproxy -d -c "$work/tinyproxy.conf" >"$work/tinyproxy.log" 2>&1 &
  proxy_pid=$!
  for _ in $(seq 50); do
    listening "$port" && break
    kill -0 "$proxy_pid" 2>/dev/null || break
    sleep 0.05
  done
  if listening "$port"; then KELVANE_TEST_PROXY_PORT=$port; break; fi
  kill "$proxy_pid" 2>/dev/null || true; wait "$proxy_pid" 2>/dev/null || true; proxy_pid=
done
[[ -n "${KELVANE_TEST_PROXY_PORT:-}" ]] || { echo "with-test-servers: tinyproxy did not start" >&2; cat "$work/tinyproxy.log" >&2; exit 1; }

export KELVANE_TEST_SERVER_PORT KELVANE_TEST_PROXY_PORT
"$@"
