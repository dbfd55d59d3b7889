# Shell helpers for scripts that run the stand-in pricing server; sourced.
#   standin_start <server-binary> <work-dir> [server arguments...]
# starts the server on loopback (port 0), its output in <work-dir>/server.out
# and server.err, and sets standin_pid and standin_port (the port it reports).
#   standin_stop   stops it, if it still runs.
standin_pid=""
standin_port=""

standin_start() {
  local server=$1 work=$2
  shift 2
  "$server" "$@" >"$work/server.out" 2>"$work/server.err" &
  standin_pid=$!
  standin_port=""
  for _ in $(seq 1 100); do
    standin_port=$(sed -n 's/^PORT \([0-9][0-9]*\)$/\1/p' "$work/server.out")
    [ -n "$standin_port" ] && return 0
    kill -0 "$standin_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "the stand-in server did not report its port" >&2
  cat "$work/server.err" >&2
  return 1
}

standin_stop() {
  if [ -n "$standin_pid" ]; then
    kill "$standin_pid" 2>/dev/null || true
    wait "$standin_pid" 2>/dev/null || true
    standin_pid=""
  fi
}
