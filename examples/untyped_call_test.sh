#!/usr/bin/env bash
# Runs the C example against the build's dictionary and a stand-in server on
# loopback (port 0: it reports the port it got). The first call is answered
# with the typed example's sample result: the example must exit 0 and print
# the result's dump and present value. The second is refused: it must fail.
# With --valgrind the C example runs under valgrind's memcheck: any error it
# finds, or any block lost at exit (definitely, indirectly or possibly), fails.
# (VALGRIND names the program, if not valgrind on the PATH.)
#
# usage: untyped_call_test.sh [--valgrind] <untyped-example> <typed-example> <server> <keytool> <dictionary>
set -euo pipefail
runner=()
if [ "${1:-}" = --valgrind ]; then
  shift
  runner=("${VALGRIND:-valgrind}" --leak-check=full --errors-for-leak-kinds=definite,indirect,possible --error-exitcode=9
          --num-callers=40 --log-file=VALGRIND_LOG)
fi
[ $# -eq 5 ] || { echo "usage: $0 [--valgrind] <untyped-example> <typed-example> <server> <keytool> <dictionary>" >&2; exit 2; }
untyped=$1 typed=$2 server=$3 keytool=$4 dictionary=$5

work=$(mktemp -d "${TMPDIR:-/tmp}/svckit-untyped-XXXXXX")
source "$(dirname "$0")/../scripts/standin.sh"
cleanup() {
  standin_stop
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Runs the C example, under the runner with its log in $work/<name>.valgrind;
# errors that valgrind finds end the test (on the test's own stderr, fd 3).
exec 3>&2
run_untyped() {
  local name=$1
  shift
  ((${#runner[@]})) || { "$untyped" "$@"; return; }
  local status=0
  "${runner[@]/VALGRIND_LOG/$work/$name.valgrind}" "$untyped" "$@" || status=$?
  if [ "$status" -eq 9 ]; then
    cat "$work/$name.valgrind" >&3
    fail "valgrind found errors in the $name call" 2>&3
  fi
  return "$status"
}

"$typed" --sample-reply "$work/reply.xml" "$dictionary"
printf 'EXAMPLE-USER-0001\n' | "$keytool" userkey "$work/user.key" -

standin_start "$server" "$work" --count 2 --seconds 60 "reply=$work/reply.xml" "refuse=17,3540,no such service" ||
  fail "the stand-in server did not start"

cat >"$work/example.cfg" <<EOF
msg_dic=$dictionary
key_file=$work/user.key
server=127.0.0.1 $standin_port
timeout=30
EOF

# Answered.
status=0
run_untyped answered "$work/example.cfg" >"$work/out" 2>"$work/err" || status=$?
cat "$work/out" "$work/err"
[ "$status" -eq 0 ] || fail "the example exited with $status"
[ ! -s "$work/err" ] || fail "the example wrote to stderr"
grep -qx 'Request to service 3540:' "$work/out" || fail "no request header"
grep -qx 'Reply (message 3470):' "$work/out" || fail "the reply is not the sample result"
sed -n '/^Reply (message 3470):$/,$p' "$work/out" >"$work/reply.dump"
grep -q 'MsgNum : 3470$' "$work/reply.dump" && grep -q '\[850\](dPv) 9.962150250000000e+06$' "$work/reply.dump" ||
  fail "no dump of the reply"
grep -qx 'Present value: 9962150.25' "$work/out" || fail "no present value read from the reply"

# Refused.
status=0
run_untyped refused "$work/example.cfg" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || { cat "$work/out" "$work/err"; fail "a refused call exited with $status"; }
grep -q '^SvcClient_CallService failed .*code 17, no such service, service 3540$' "$work/err" ||
  { cat "$work/err"; fail "the refusal is not reported"; }

wait "$standin_pid" || fail "the stand-in server failed"
standin_pid=""
grep -q 'served 2 connection' "$work/server.err" || { cat "$work/server.err" >&2; fail "the server was not called twice"; }
echo "PASS"
