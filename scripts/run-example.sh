#!/usr/bin/env bash
# The kit's main job: builds the examples and the stand-in pricing server,
# starts the server on loopback (port 0: it reports the port it got), makes a
# user-key file and a configuration file (the dictionary is the one generated
# from the message schema), runs the typed example against the server and
# prints the typed result's dump, then the C example (untyped messages through
# the C interface) and prints its request's and reply's dumps.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=build-example
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSVCKIT_BUILD_SCHEMA=ON -DSVCKIT_BUILD_TESTS=OFF -DSVCKIT_BUILD_BENCH=OFF \
  -DSVCKIT_BUILD_EXAMPLES=ON >/dev/null
cmake --build "$build" --target svckit-example-typed svckit-example-untyped svckit-standin-server svckit-keytool \
  msgschema_dictionary >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/svckit-example-XXXXXX")
source scripts/standin.sh
cleanup() {
  standin_stop
  rm -rf "$work"
}
trap cleanup EXIT

dictionary="$PWD/$build/schema/msg_dictionary.xml"

# The stand-in server's scripted answer to both calls: a sample result written
# by the typed example.
"$build/bin/svckit-example-typed" --sample-reply "$work/reply.xml" "$dictionary"

# The user key goes through standard input, never on a command line.
printf 'EXAMPLE-USER-0001\n' | "$build/bin/svckit-keytool" userkey "$work/user.key" -

standin_start "$build/bin/svckit-standin-server" "$work" --count 2 --seconds 60 \
  "reply=$work/reply.xml" "reply=$work/reply.xml"

cat >"$work/example.cfg" <<EOF
# example configuration
msg_dic=$dictionary
key_file=$work/user.key
server=127.0.0.1 $standin_port
timeout=60
EOF

"$build/bin/svckit-example-typed" "$work/example.cfg" 3503
echo
"$build/bin/svckit-example-untyped" "$work/example.cfg" 3540

wait "$standin_pid"
standin_pid=""
