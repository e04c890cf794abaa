#!/bin/bash
# shot-body-test.sh <shot> <address> <address> <shot-service> <host-sim> <library>
#                   <config-dir> <values-file> <sender command...>
# A full shot or a putt sent through a binding must reach the shot service
# with exactly the body that host-sim's reaches for the same values.
#
# host-sim (with the library) and the binding's sender, run as
# "<sender command...> <shot> <values-file> <seconds>" with CORVANTIS_SDK_LOG
# naming an upload log, play the shot at the same time and stay until their
# upload is over, each in a private mount namespace of its own whose
# configuration file names its own shot-service: host-sim's on the first
# address, the sender's on the second. Then the two recorded bodies are
# compared.
set -euo pipefail
shot=$1
expected_address=$2
actual_address=$3
service=$4
hostsim=$5
library=$6
config_dir=$7
values=$8
shift 8
sender=("$@")
private_config="$(dirname "$0")/../support/private-config.sh"
config_parent=$(dirname "${config_dir%/}")

work=$(mktemp -d "${TMPDIR:-/tmp}/hlx-binding-shot-XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# The most the binding's sender stays for its upload worker's line in the
# upload log: the library's delay, one exchange bound and a margin, as
# host-sim allows (both leave as soon as the post is answered).
case "$shot" in
full-shot) seconds=80 ;;
putt) seconds=85 ;;
*) echo "unknown shot $shot"; exit 2 ;;
esac

start_service() {  # <name> <address>
    "$service" --address "$2" --port 80 --database sqlite::memory: --record "$work/$1.jsonl" >"$work/$1.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        grep -q listening "$work/$1.log" && return 0
        sleep 0.1
    done
    cat "$work/$1.log"
    echo "FAIL: shot-service did not listen on $2"
    exit 1
}
start_service expected "$expected_address"
start_service actual "$actual_address"

# host-sim takes these fields as options; the values file holds the others
# at host-sim's own fixed values.
declare -A option=(
    [device.Type]=--type [device.Serial]=--serial [device.Hardware]=--hardware
    [device.Firmware]=--firmware [device.Revision]=--revision
    [BallData.BallSpeed_MS]=--ball-speed [BallData.Azimuth_DEG]=--azimuth
    [BallData.Elevation_DEG]=--elevation [SpinData.BackSpin_RPM]=--back-spin
    [SpinData.SideSpin_RPM]=--side-spin [ClubData.ClubSpeed_MS]=--club-speed
    [ClubData.AngleOfAttack_DEG]=--attack [ClubData.ClubPath_DEG]=--club-path
    [ClubData.FaceToTarget_DEG]=--face [ClubData.Loft_DEG]=--loft
    [PuttBallLaunch.BallSpeed_MS]=--ball-speed [PuttBallLaunch.Azimuth_DEG]=--azimuth
    [PuttBallLaunch.Elevation_DEG]=--elevation [PuttBallData.FlightCarryDistance_M]=--carry-mm
    [PuttBallData.FlightTotalDistance_M]=--total-mm [PuttBallData.Stimp_M]=--stimp-ft
    [PuttDownswingData.ClubSpeed_MS]=--club-speed [PuttDownswingData.Algorithm]=--algorithm
)
hostsim_args=()
while read -r kind a b c; do
    case "$kind" in
    device) key=device.$a value=$b ;;
    "$shot") key=$a.$b value=$c ;;
    *) continue ;;
    esac
    [ -n "${option[$key]:-}" ] && hostsim_args+=("${option[$key]}" "$value")
done < <(grep -v '^#' "$values")

# Each host in a fresh private mount: unset the marker that says the mount
# was made already.
env -u HLX_PRIVATE_MOUNTS "$private_config" "$config_parent" \
    "$hostsim" --library "$library" --shot-server "$expected_address" "$shot" --wait \
    "${hostsim_args[@]}" >"$work/host-sim.log" 2>&1 &
hostsim_pid=$!
CORVANTIS_SDK_LOG="$work/sender-upload.jsonl" \
    env -u HLX_PRIVATE_MOUNTS "$private_config" "$config_parent" bash -c '
    mkdir -p "$1" && printf "<sdkServer>%s</sdkServer>\r\n" "$2" >"$1/CorvantisSDK.xml"
    shift 2
    exec "$@"' _ "$config_dir" "$actual_address" "${sender[@]}" "$shot" "$values" "$seconds" \
    >"$work/sender.log" 2>&1 &
sender_pid=$!

status=0
wait "$hostsim_pid" || { cat "$work/host-sim.log"; echo "FAIL: host-sim $shot"; status=1; }
wait "$sender_pid" || { cat "$work/sender.log"; echo "FAIL: the binding's sender"; status=1; }
[ $status = 0 ] || exit 1

for name in expected actual; do
    lines=$(wc -l <"$work/$name.jsonl" 2>/dev/null || echo 0)
    if [ "$lines" -ne 1 ]; then
        cat "$work/$name.log" "$work/$name.jsonl" 2>/dev/null || true
        echo "FAIL: the $name service recorded $lines bodies, not 1"
        exit 1
    fi
done
if ! diff <(tr ',' '\n' <"$work/expected.jsonl") <(tr ',' '\n' <"$work/actual.jsonl"); then
    echo "FAIL: the binding's body differs from host-sim's (< host-sim, > binding)"
    exit 1
fi
cat "$work/actual.log"
echo "OK: $shot through the binding: $(cat "$work/actual.jsonl")"
