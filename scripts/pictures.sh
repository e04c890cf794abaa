#!/bin/bash
# The pictures of the range page in docs/ (service-overview.png,
# service-page.png, service-phone-overview.png, service-phone-bay.png), taken
# afresh: range-pictures seeds a range's day (tests/service/range_day.cpp),
# starts shot-service on it and photographs the page in headless Chromium.
# The service listens on http://127.0.0.1/, as a range's would (the page's
# header shows it), in a network namespace of the script's own, so nothing
# else on the machine is in its way.
#
#   scripts/pictures.sh
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${HLX_PICTURES_PRIVATE:-}" != 1 ]; then
    source scripts/lib/deps.sh
    hlx_install_missing
    echo "== building what is missing"
    cmake --preset linux >/dev/null
    cmake --build --preset linux --target range-pictures >/dev/null
    export HLX_PICTURES_PRIVATE=1
    unshare_args=(-n)
    [ "$(id -u)" = 0 ] || unshare_args=(-r -n)
    exec unshare "${unshare_args[@]}" "$0" "$@"
fi

# Inside the namespace: its loopback starts down.
ip link set lo up
echo "== the range page, photographed"
build/linux/bin/range-pictures docs
