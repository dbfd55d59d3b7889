#!/usr/bin/env bash
# The kit's main job: builds the untyped example and the stand-in pricing
# server, starts the server on loopback (port 0: it reports the port it got),
# makes a dictionary, a user-key file and a configuration file, runs the
# example against the server and prints the reply's dump.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=build-example
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSVCKIT_BUILD_SCHEMA=OFF -DSVCKIT_BUILD_TESTS=OFF -DSVCKIT_BUILD_BENCH=OFF \
  -DSVCKIT_BUILD_EXAMPLES=ON >/dev/null
cmake --build "$build" --target svckit-example-untyped svckit-standin-server svckit-keytool >/dev/null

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

cat >"$work/dictionary.xml" <<'EOF'
<?xml version="1.0" encoding="ISO-8859-1" ?>
<msg_dictionary>
  <msg no="10" name="SysReject">
    <tag no="6" name="iSysCode" type="integer"/>
    <tag no="7" name="sSysReasonText" type="string"/>
    <tag no="8" name="iSysRefMsgNo" type="integer"/>
  </msg>
  <msg no="500" name="QuoteRequest">
    <tag no="802" name="sCalcCcy" type="string"/>
    <tag no="383" name="iPeriodNo" type="integer"/>
    <tag no="2990" name="dFixingRate" type="double"/>
    <tag no="874" name="bFixingYN" type="bool"/>
    <tag no="558" name="nCalcDate" type="date"/>
    <tag no="941" name="daRungPrices" type="double" array="Y"/>
    <tag no="4569" name="maTrmPeriod" type="m3404" array="Y"/>
  </msg>
  <msg no="501" name="QuoteResult">
    <tag no="802" name="sCalcCcy" type="string"/>
    <tag no="3001" name="dPrice" type="double"/>
    <tag no="3002" name="dDelta" type="double"/>
    <tag no="3003" name="daCashFlows" type="double" array="Y"/>
    <tag no="558" name="nCalcDate" type="date"/>
  </msg>
  <msg no="3404" name="TrmPeriod">
    <tag no="451" name="nStartDate" type="date"/>
    <tag no="205" name="nEndDate" type="date"/>
  </msg>
</msg_dictionary>
EOF

# The stand-in server's scripted answer.
cat >"$work/reply.xml" <<'EOF'
<?xml version="1.0" encoding="ISO-8859-1" ?><msg no="501" ver=""><t802><![CDATA[USD]]></t802><t3001>1.013250000000000e+02</t3001><t3002>4.200000000000000e-01</t3002><t3003>8.125000000000000e-01</t3003><t3003>1.008125000000000e+02</t3003><t558>20240131</t558></msg>
EOF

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
msg_dic=$work/dictionary.xml
key_file=$work/user.key
server=127.0.0.1 $port
timeout=60
EOF

"$build/bin/svckit-example-untyped" "$work/example.cfg" 1001

wait "$server_pid"
server_pid=""
