#!/bin/bash
# kit-test.sh <scenario> <address> <shot-service> <host command...>
# Plays the developer kit end to end: host-sim loads the built library and
# sends shots to a shot-service on its own loopback address, with a
# throwaway database. The host
# command is host-sim with its --library option, or the Windows build of
# host-sim behind the Wine runner.
#   shots      a full shot and a putt, from two hosts at once: two records
#   status201  service answers 201; two shots 2 s apart: the shot is never
#              marked sent, so both workers post the second shot
#   drop       service closes without answering; same two posts, and the
#              host is unaffected
set -euo pipefail
scenario=$1
address=$2
service=$3
shift 3
hostsim=("$@")
work=$(mktemp -d "${TMPDIR:-/tmp}/hlx-kit-XXXXXX")
service_pid=""
cleanup() {
    [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

[ -x "$service" ] || { echo "FAIL: no shot-service at $service (build the linux preset first)"; exit 1; }

service_args=(--address "$address" --port 80 --database sqlite::memory: --record "$work/record.jsonl")
case "$scenario" in
status201) service_args+=(--status 201) ;;
drop) service_args+=(--drop) ;;
esac
"$service" "${service_args[@]}" >"$work/service.log" 2>&1 &
service_pid=$!
for _ in $(seq 100); do
    grep -q listening "$work/service.log" && break
    sleep 0.1
done
grep -q listening "$work/service.log" || { cat "$work/service.log"; exit 1; }

host() {
    "${hostsim[@]}" --shot-server "$address" "$@"
}

case "$scenario" in
shots)
    host full-shot --wait >"$work/full.log" 2>&1 &
    full=$!
    host putt --wait >"$work/putt.log" 2>&1 &
    putt=$!
    wait "$full" || { cat "$work/full.log"; echo "FAIL: host-sim full-shot"; exit 1; }
    wait "$putt" || { cat "$work/putt.log"; echo "FAIL: host-sim putt"; exit 1; }
    ;;
status201 | drop)
    host full-shot --shots 2 --gap-ms 2000 --wait >"$work/host.log" 2>&1 ||
        { cat "$work/host.log"; echo "FAIL: the host did not end cleanly"; exit 1; }
    ;;
esac

kill -TERM "$service_pid"
wait "$service_pid" || true
service_pid=""
cat "$work/service.log"
records=$(wc -l <"$work/record.jsonl" 2>/dev/null || echo 0)

fail() { echo "FAIL: $*"; cat "$work/record.jsonl" 2>/dev/null; exit 1; }
case "$scenario" in
shots)
    [ "$records" -eq 2 ] || fail "expected 2 records, got $records"
    grep -c '"ShotType":"Shot"' "$work/record.jsonl" | grep -qx 1 || fail "no single full shot"
    grep -c '"ShotType":"Putt"' "$work/record.jsonl" | grep -qx 1 || fail "no single putt"
    grep '"Shot"' "$work/record.jsonl" | grep -q '"BackSpin_RPM":"2500.000000"' || fail "spin missing"
    grep '"Shot"' "$work/record.jsonl" | grep -q '"Efficiency":"1.500000"' || fail "club data missing"
    grep '"Putt"' "$work/record.jsonl" | grep -q '"Stimp_M":"3.048000"' || fail "putt data missing"
    ;;
status201 | drop)
    [ "$records" -eq 2 ] || fail "expected 2 posts, got $records"
    [ "$(sort -u "$work/record.jsonl" | wc -l)" -eq 1 ] || fail "the two posts differ"
    grep -q '"BallSpeed_MS":"67.503036"' "$work/record.jsonl" || fail "not the second shot"
    ;;
esac
echo "OK: $scenario"
