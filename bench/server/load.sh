#!/usr/bin/env bash
# Load run of orvanta-server: starts the built server on loopback with a
# throwaway certificate and data folder, sets it up and signs in once with
# curl, then drives GET /api/v1/setup/status and GET /api/v1/auth/session
# (with the session cookie) with wrk, then the status route again while
# slow_clients.py holds 200 connections that never finish their heads. Prints
# requests per second, latency percentiles and error counts, and the ratio of
# the last run to the first; fails if any request errored or was answered
# with a status outside 2xx. Builds nothing.
#
#   bench/server/load.sh BUILD_DIR [SECONDS] [THREADS] [CONNECTIONS]
#   cmake --build BUILD_DIR --target server-load
set -euo pipefail

build_dir=${1:?usage: load.sh BUILD_DIR [SECONDS] [THREADS] [CONNECTIONS]}
seconds=${2:-10}
threads=${3:-2}
connections=${4:-32}
server_exe="$build_dir/server/orvanta-server"
here=$(cd "$(dirname "$0")" && pwd)

[ -x "$server_exe" ] || { echo "load: $server_exe is not built" >&2; exit 1; }
for tool in curl wrk openssl; do
  command -v "$tool" >/dev/null || { echo "load: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 \
  -subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1 \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null

"$server_exe" --data "$work/data" --cert "$work/cert.pem" --key "$work/key.pem" --port 0 \
  --web-root "$work/no-web-client" >"$work/server.out" 2>"$work/server.err" &
server_pid=$!

port=
for _ in $(seq 100); do
  port=$(sed -n 's|.*listening on https://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$work/server.out")
  [ -n "$port" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$port" ] || { echo "load: the server did not start:" >&2; cat "$work/server.err" >&2; exit 1; }
origin="https://127.0.0.1:$port"

api() { curl --silent --show-error --fail --cacert "$work/cert.pem" "$@"; }
api -o /dev/null -H 'Content-Type: application/json' \
  --data '{"company_name":"Load Test","company_settings":{},"username":"admin","password":"load test password"}' \
  "$origin/api/v1/setup/administrator"
api -o /dev/null -D "$work/sign-in.headers" -H 'Content-Type: application/json' \
  --data '{"username":"admin","password":"load test password"}' "$origin/api/v1/auth/session"
cookie=$(sed -n 's/^[Ss]et-[Cc]ookie: \([^;]*\);.*/\1/p' "$work/sign-in.headers")
[ -n "$cookie" ] || { echo "load: the sign-in opened no session" >&2; exit 1; }
api -o /dev/null -H "Cookie: $cookie" "$origin/api/v1/auth/session"

echo "orvanta-server load run: ${seconds}s per route, $threads threads, $connections connections, TLS on loopback"
failed=0
run() {
  local name=$1 path=$2; shift 2
  local out="$work/wrk.out"
  wrk --threads "$threads" --connections "$connections" --duration "${seconds}s" --latency \
    --script "$here/count_statuses.lua" "$@" "$origin$path" >"$out"
  local rps p50 p75 p90 p99 socket_errors non_2xx
  rps=$(awk '/^Requests\/sec:/ {print $2}' "$out")
  last_rps=$rps
  p50=$(awk '$1 == "50%" {print $2}' "$out")
  p75=$(awk '$1 == "75%" {print $2}' "$out")
  p90=$(awk '$1 == "90%" {print $2}' "$out")
  p99=$(awk '$1 == "99%" {print $2}' "$out")
  requests=$(awk '/requests in/ {print $1}' "$out")
  socket_errors=$(awk '/Socket errors:/ {sub(/.*Socket errors: /, ""); print}' "$out")
  non_2xx=$(awk '/^answers outside 2xx:/ {print $4}' "$out")
  echo
  echo "$name  GET $path"
  echo "  requests:      $requests"
  echo "  requests/sec:  $rps"
  echo "  latency:       p50 $p50  p75 $p75  p90 $p90  p99 $p99"
  echo "  socket errors: ${socket_errors:-none}"
  echo "  non-2xx:       ${non_2xx:-unknown}"
  if [ -n "$socket_errors" ] || [ "${non_2xx:-1}" != 0 ] || [ -z "$rps" ]; then
    failed=1
    echo "  FAILED; wrk said:"
    sed 's/^/    /' "$out"
  fi
}
run "setup status" /api/v1/setup/status
status_rps=$last_rps
run "session" /api/v1/auth/session -H "Cookie: $cookie"

# The same status run while 200 slow clients hold connections that never
# finish their heads; the ratio to the run above is what they cost.
"$here/slow_clients.py" "$port" "$work/cert.pem" 200 >"$work/slow.out" 2>"$work/slow.err" &
slow_pid=$!
for _ in $(seq 300); do
  grep -q ready "$work/slow.out" && break
  kill -0 "$slow_pid" 2>/dev/null || break
  sleep 0.1
done
if grep -q ready "$work/slow.out"; then
  echo; echo "slow clients connected: $(sed -n "s/^ready //p" "$work/slow.out") of 200"
  run "setup status, 200 slow clients held" /api/v1/setup/status
  echo "  ratio to the run without them: $(awk -v a="$last_rps" -v b="$status_rps" 'BEGIN {printf "%.2f", a / b}')"
else
  failed=1
  echo "load: the slow clients did not connect:" >&2
  cat "$work/slow.err" >&2
fi
kill "$slow_pid" 2>/dev/null || true
wait "$slow_pid" 2>/dev/null || true

if [ "$failed" -ne 0 ]; then echo; echo "load: some requests failed" >&2; exit 1; fi
