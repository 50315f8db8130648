#!/usr/bin/env bash
# Usage: with-test-servers.sh NATIVE_BUILD_DIR ROOT COMMAND [ARGS...]
# Runs COMMAND beside the local update server serving ROOT (once over http, over https with a
# certificate nobody trusts, over https offering TLS 1.0, 1.2 or 1.3 alone, and TLS 1.2 with only
# a suite that Windows 7 has, with certificates for "localhost" that COMMAND may trust) and two
# forward proxies (tinyproxy, one with basic authentication, one open), all on free loopback
# ports, and always stops them again. COMMAND finds them through the environment:
#   KELVANE_TEST_SERVER_PORT, KELVANE_TEST_TLS_PORT, KELVANE_TEST_SERVER_ROOT (ROOT, absolute),
#   KELVANE_TEST_TLS10_PORT, KELVANE_TEST_TLS12_PORT, KELVANE_TEST_TLS13_PORT,
#   KELVANE_TEST_TLS12_ECDHE_CBC_PORT (ECDHE-RSA-AES128-SHA alone),
#   KELVANE_TEST_TLS12_RSA_GCM_PORT (AES128-GCM-SHA256 alone) and
#   KELVANE_TEST_CERTIFICATES (a folder of their certificates, DER, one .der file each),
#   KELVANE_TEST_REQUEST_LOG (what the http server was asked for, one
#   "TARGET<TAB>REFERER<TAB>PROXY-AUTHORIZATION" line each),
#   KELVANE_TEST_PROXY_PORT, KELVANE_TEST_PROXY_USER, KELVANE_TEST_PROXY_PASSWORD,
#   KELVANE_TEST_OPEN_PROXY_PORT (no credentials asked)
set -euo pipefail
native_dir=$1 root=$(cd "$2" && pwd)
shift 2
export KELVANE_TEST_SERVER_ROOT=$root
server_bin="$native_dir/tools/kelvane-update-server"
[[ -x "$server_bin" ]] || { echo "with-test-servers: no $server_bin (build the native tree first)" >&2; exit 2; }

work=$(mktemp -d)
server_pids=() proxy_pids=()
cleanup() {
  local pid
  for pid in "${server_pids[@]}" "${proxy_pids[@]}"; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# start_server NAME [--tls]: the server picks its own port and says which; NAME gets it.
start_server() {
  local name=$1 out="$work/$1.out"; shift
  "$server_bin" --root "$root" --port 0 "$@" >"$out" &
  server_pids+=($!)
  for _ in $(seq 100); do [[ -s "$out" ]] && break; sleep 0.05; done
  local port
  read -r _ port <"$out" || { echo "with-test-servers: server did not start" >&2; exit 1; }
  printf -v "$name" %s "$port"
  export "${name?}"
}
export KELVANE_TEST_REQUEST_LOG=$work/requests.log
start_server KELVANE_TEST_SERVER_PORT --request-log "$KELVANE_TEST_REQUEST_LOG"
start_server KELVANE_TEST_TLS_PORT --tls
export KELVANE_TEST_CERTIFICATES=$work/certificates
mkdir "$KELVANE_TEST_CERTIFICATES"
for version in 10 12 13; do
  start_server "KELVANE_TEST_TLS${version}_PORT" --tls --tls-only "${version:0:1}.${version:1}" \
    --certificate-out "$KELVANE_TEST_CERTIFICATES/tls$version.der"
done
for suite in ECDHE_CBC:ECDHE-RSA-AES128-SHA RSA_GCM:AES128-GCM-SHA256; do
  start_server "KELVANE_TEST_TLS12_${suite%%:*}_PORT" --tls --tls-only 1.2 --ciphers "${suite#*:}" \
    --certificate-out "$KELVANE_TEST_CERTIFICATES/${suite#*:}.der"
done

# start_proxy NAME [CONFIG LINES...]: tinyproxy takes a fixed port, so free-looking ones are tried
# until one holds; NAME gets it.
export KELVANE_TEST_PROXY_USER=kelvane KELVANE_TEST_PROXY_PASSWORD=p4ss-w0rd
user_line=
[[ $(id -u) -eq 0 ]] && user_line="User nobody"$'\n'"Group nogroup"
start_proxy() {
  local name=$1 conf="$work/$1.conf" log="$work/$1.log" port pid
  shift
  for _ in $(seq 20); do
    port=$((20000 + RANDOM % 30000))
    listening "$port" && continue
    printf '%s\n' "$user_line" "Port $port" "Listen 127.0.0.1" "Timeout 60" "MaxClients 20" "Allow 127.0.0.1" \
      "LogLevel Critical" 'ViaProxyName "kelvane-test-proxy"' "$@" >"$conf"
    tinyproxy -d -c "$conf" >"$log" 2>&1 &
    pid=$!
    for _ in $(seq 50); do
      listening "$port" && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    if listening "$port"; then
      proxy_pids+=("$pid")
      printf -v "$name" %s "$port"
      export "${name?}"
      return
    fi
    kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
  done
  echo "with-test-servers: tinyproxy did not start" >&2; cat "$log" >&2; exit 1
}
start_proxy KELVANE_TEST_PROXY_PORT "BasicAuth $KELVANE_TEST_PROXY_USER $KELVANE_TEST_PROXY_PASSWORD"
start_proxy KELVANE_TEST_OPEN_PROXY_PORT

"$@"
