#!/bin/bash
# The developer kit's demo: a host application (host-sim) loads the library
# and sends a full shot and a putt; the library posts each one, 10 and 15
# seconds later, to a local shot-service on a throwaway database. The
# service's live page shows them as they arrive; the demo checks it in a
# headless browser, lists the stored shots with the full shot's carry and
# total and, when run from a terminal, keeps the page up until Enter is
# pressed.
#
#   scripts/demo.sh            the Linux library and host
#   scripts/demo.sh --windows  the Windows DLL and host-sim.exe, under Wine
#
# It runs in a private mount namespace with an empty configuration folder, so
# the machine's configuration file is left as it was; the library finds no
# configuration and posts to its default shot server, where the service
# listens.
set -euo pipefail
cd "$(dirname "$0")/.."
windows=0
[ "${1:-}" = "--windows" ] && windows=1

if [ "${HLX_DEMO_PRIVATE:-}" != 1 ]; then
    source scripts/lib/deps.sh
    hlx_install_missing
    echo "== building what is missing"
    cmake --preset linux >/dev/null
    cmake --build --preset linux --target CorvantisSDK host-sim shot-service >/dev/null
    if [ $windows = 1 ]; then
        cmake --preset windows >/dev/null
        cmake --build --preset windows --target CorvantisSDK host-sim >/dev/null
    fi
    export HLX_DEMO_PRIVATE=1
    unshare_args=(-m --propagation private)
    [ "$(id -u)" = 0 ] || unshare_args=(-r "${unshare_args[@]}")
    exec unshare "${unshare_args[@]}" "$0" "$@"
fi

# Inside the namespace: an empty tmpfs over the configuration folder's parent.
config_dir=$(grep -E '^HLX_CONFIG_DIR:' build/linux/CMakeCache.txt | cut -d= -f2-)
server=$(grep -E '^HLX_DEFAULT_SHOT_SERVER:' build/linux/CMakeCache.txt | cut -d= -f2-)
mount -t tmpfs hlx-demo "$(dirname "${config_dir%/}")"

work=$(mktemp -d)
service_pid=""
cleanup() {
    [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# localhost may resolve to ::1 first, while wininet tries 127.0.0.1: listen
# where both clients arrive.
listen=$server
[ "$server" = localhost ] && listen=127.0.0.1
# The service is on this machine: the library on Linux follows the
# environment's proxy settings, and no_proxy sends it there directly.
export no_proxy="$server,$listen${no_proxy:+,$no_proxy}"
echo "== starting shot-service on $listen:80 (the default shot server, $server)"
build/linux/bin/shot-service --address "$listen" --port 80 --database "sqlite:$work/shots.db" \
    >"$work/service.log" 2>&1 &
service_pid=$!
for _ in $(seq 50); do
    grep -q listening "$work/service.log" && break
    kill -0 "$service_pid" 2>/dev/null || break
    sleep 0.1
done
if ! grep -q listening "$work/service.log"; then
    cat "$work/service.log"
    echo "demo FAILED: the shot service could not listen on $listen:80"
    exit 1
fi
sed 's/^/   service: /' "$work/service.log"
page=$(sed -n 's/^open \(http[^ ]*\) .*/\1/p' "$work/service.log")

if [ $windows = 1 ]; then
    echo "== host: host-sim.exe with CorvantisSDK.dll, under Wine"
    host=(tests/wine/run.sh build/windows/bin/host-sim.exe)
else
    echo "== host: host-sim with libCorvantisSDK.so"
    host=(build/linux/bin/host-sim --library build/linux/lib/libCorvantisSDK.so)
fi

base=${page%/}
# The shots the service has stored, as its read API lists them.
received() {
    python3 -c 'import json, sys, urllib.request
print(len(json.load(urllib.request.urlopen(sys.argv[1] + "/api/shots"))["shots"]))' "$base" 2>/dev/null ||
        echo 0
}

play() {
    local scenario=$1 want=$2
    echo "== $scenario"
    # host-sim stays until its upload worker reports, and fails when none does.
    if ! "${host[@]}" "$scenario" --wait || [ "$(received)" -lt "$want" ]; then
        echo "demo FAILED: no $scenario reached the service"
        sed 's/^/   service: /' "$work/service.log"
        exit 1
    fi
    echo "   service: $(grep -E '^(Shot|Putt) ' "$work/service.log" | tail -n 1)"
}
play full-shot 1
play putt 2

# The page as a browser shows it, once its own requests are done. No sandbox:
# the browser runs as root, or as root of the demo's user namespace.
# The overview's tile for the host's device: today's shots and putts.
shown() { grep -o "<b class=\"$1\">[0-9]*</b>" "$work/page.html" | grep -o '[0-9]*' | awk '{ n += $1 } END { print n + 0 }'; }
echo "== the page, in a headless browser"
timeout 60 chromium --headless --no-sandbox --disable-gpu --user-data-dir="$(mktemp -d "$work/browser-XXXXXX")" \
    --virtual-time-budget=5000 --dump-dom "$page" >"$work/page.html" 2>/dev/null || true
if [ "$(shown shots)" != 1 ] || [ "$(shown putts)" != 1 ]; then
    echo "demo FAILED: $page does not show the full shot and the putt"
    exit 1
fi
echo "   $page shows the bay with today's full shot and putt"

if [ -t 0 ] && [ -t 1 ]; then
    read -r -p "== the page stays up at $page: press Enter to stop the service " _ || true
fi
stored=$(received)
echo "== the read API: $base/api/shots, $base/api/shots.csv, $base/api/bays"
# Each stored shot's launch, then how far it went: a full shot's carry and
# total as the service computed them, a putt's distance as it was measured.
# The last line counts the full shots with a carry and total.
python3 -c 'import json, sys, urllib.request
flown = 0
for shot in json.load(urllib.request.urlopen(sys.argv[1] + "/api/shots"))["shots"]:
    values, flight = shot["values"], shot.get("flight")
    launch = ["ball %.2f m/s" % values.get("BallSpeed_MS", float("nan"))]
    for key, name, form in (("Elevation_DEG", "elevation", "%.1f deg"),
                            ("BackSpin_RPM", "back spin", "%.0f rpm")):
        if key in values:
            launch.append(name + " " + form % values[key])
    if flight:
        flown += 1
        went = "; carry %.1f m, total %.1f m" % (flight["carryM"], flight["totalM"])
    elif "FlightTotalDistance_M" in values:
        went = "; rolled %.2f m" % values["FlightTotalDistance_M"]
    else:
        went = ""
    print("   #%d %s %s from %s: %s%s" % (shot["id"], shot["receivedAt"], shot["kind"],
          shot["device"]["serial"], ", ".join(launch), went))
print(flown)' "$base" >"$work/listed.txt"
sed '$d' "$work/listed.txt"
flown=$(tail -n 1 "$work/listed.txt")
kill -TERM "$service_pid"
wait "$service_pid" || true
service_pid=""
if [ "$stored" -ne 2 ]; then
    echo "demo FAILED: expected 2 stored shots, the service has $stored"
    exit 1
fi
if [ "$flown" -ne 1 ]; then
    echo "demo FAILED: the full shot has no carry and total"
    exit 1
fi
echo "demo OK: the full shot and the putt were each posted once and stored, the shot with its flight"
