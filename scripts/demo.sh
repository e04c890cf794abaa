#!/bin/bash
# The developer kit's demo: a host application (host-sim) loads the library
# and sends a full shot and a putt; the library posts each one, 10 and 15
# seconds later, to a local shot receiver standing in for the shot service.
# The receiver's live page shows them as they arrive; the demo checks it in a
# headless browser and, when run from a terminal, keeps the page up until
# Enter is pressed.
#
#   scripts/demo.sh            the Linux library and host
#   scripts/demo.sh --windows  the Windows DLL and host-sim.exe, under Wine
#
# It runs in a private mount namespace with an empty configuration folder, so
# the machine's configuration file is left as it was; the library finds no
# configuration and posts to its default shot server, where the receiver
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
    cmake --build --preset linux --target CorvantisSDK host-sim shot-receiver >/dev/null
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
receiver_pid=""
cleanup() {
    [ -n "$receiver_pid" ] && kill "$receiver_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# localhost may resolve to ::1 first, while wininet tries 127.0.0.1: listen
# where both clients arrive.
listen=$server
[ "$server" = localhost ] && listen=127.0.0.1
# The receiver is on this machine: the library on Linux follows the
# environment's proxy settings, and no_proxy sends it there directly.
export no_proxy="$server,$listen${no_proxy:+,$no_proxy}"
echo "== starting shot-receiver on $listen:80 (the default shot server, $server)"
build/linux/bin/shot-receiver --address "$listen" --port 80 --record "$work/shots.jsonl" \
    >"$work/receiver.log" 2>&1 &
receiver_pid=$!
for _ in $(seq 50); do
    grep -q listening "$work/receiver.log" && break
    kill -0 "$receiver_pid" 2>/dev/null || break
    sleep 0.1
done
if ! grep -q listening "$work/receiver.log"; then
    cat "$work/receiver.log"
    echo "demo FAILED: the shot receiver could not listen on $listen:80"
    exit 1
fi
sed 's/^/   receiver: /' "$work/receiver.log"
page=$(sed -n 's/^open \(http[^ ]*\) .*/\1/p' "$work/receiver.log")

if [ $windows = 1 ]; then
    echo "== host: host-sim.exe with CorvantisSDK.dll, under Wine"
    host=(tests/wine/run.sh build/windows/bin/host-sim.exe)
else
    echo "== host: host-sim with libCorvantisSDK.so"
    host=(build/linux/bin/host-sim --library build/linux/lib/libCorvantisSDK.so)
fi

received() { wc -l <"$work/shots.jsonl" 2>/dev/null || echo 0; }

play() {
    local scenario=$1 want=$2
    echo "== $scenario"
    # host-sim stays until its upload worker reports, and fails when none does.
    if ! "${host[@]}" "$scenario" --wait || [ "$(received)" -lt "$want" ]; then
        echo "demo FAILED: no $scenario reached the receiver"
        sed 's/^/   receiver: /' "$work/receiver.log"
        exit 1
    fi
    echo "   receiver: $(grep -E '^(Shot|Putt) ' "$work/receiver.log" | tail -n 1)"
}
play full-shot 1
play putt 2

# The page as a browser shows it, once its own requests are done. No sandbox:
# the browser runs as root, or as root of the demo's user namespace.
shown() { grep -o "<article class=\"card message $1\"" "$work/page.html" | wc -l; }
echo "== the page, in a headless browser"
timeout 60 chromium --headless --no-sandbox --disable-gpu --user-data-dir="$(mktemp -d "$work/browser-XXXXXX")" \
    --virtual-time-budget=5000 --dump-dom "$page" >"$work/page.html" 2>/dev/null || true
if [ "$(shown shot)" -ne 1 ] || [ "$(shown putt)" -ne 1 ]; then
    echo "demo FAILED: $page does not show the full shot and the putt"
    exit 1
fi
echo "   $page shows the full shot and the putt"

if [ -t 0 ] && [ -t 1 ]; then
    read -r -p "== the page stays up at $page: press Enter to stop the receiver " _ || true
fi
kill -TERM "$receiver_pid"
wait "$receiver_pid" || true
receiver_pid=""
if [ "$(received)" -eq 2 ]; then
    echo "demo OK: the full shot and the putt were each posted once and accepted"
else
    echo "demo FAILED: expected 2 shots, the receiver got $(received)"
    exit 1
fi
