#!/usr/bin/env bash
# The kit's main job: builds the typed example and the stand-in pricing
# server, starts the server on loopback (port 0: it reports the port it got),
# makes a user-key file and a configuration file (the dictionary is the one
# generated from the message schema), runs the example against the server and
# prints the typed result's dump.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=build-example
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSVCKIT_BUILD_SCHEMA=ON -DSVCKIT_BUILD_TESTS=OFF -DSVCKIT_BUILD_BENCH=OFF \
  -DSVCKIT_BUILD_EXAMPLES=ON >/dev/null
cmake --build "$build" --target svckit-example-typed svckit-standin-server svckit-keytool msgschema_dictionary >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/svckit-example-XXXXXX")
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

dictionary="$PWD/$build/schema/msg_dictionary.xml"

# The stand-in server's scripted answer: a sample result written by the example.
"$build/bin/svckit-example-typed" --sample-reply "$work/reply.xml" "$dictionary"

# The user key goes through standard input, never on a command line.
printf 'EXAMPLE-USER-0001\n' | "$build/bin/svckit-keytool" userkey "$work/user.key" -

"$build/bin/svckit-standin-server" --count 1 --seconds 60 "reply=$work/reply.xml" \
  >"$work/server.out" 2>"$work/server.err" &
server_pid=$!

port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's/^PORT \([0-9][0-9]*\)$/\1/p' "$work/server.out")
  [ -n "$port" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "the stand-in server did not report its port" >&2
  cat "$work/server.err" >&2
  exit 1
fi

cat >"$work/example.cfg" <<EOF
# example configuration
msg_dic=$dictionary
key_file=$work/user.key
server=127.0.0.1 $port
timeout=60
EOF

"$build/bin/svckit-example-typed" "$work/example.cfg" 3503

wait "$server_pid"
server_pid=""
