#!/bin/bash
# Builds the library and runs the host simulator against it: the host loads
# the library at run time and prints the records GetDeviceInfo makes from
# sample device data.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/deps.sh
hlx_install_missing

preset=linux
echo "== building the library and the host simulator ($preset)"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target CorvantisSDK host-sim >/dev/null
bin=build/$preset/bin
lib=build/$preset/lib/libCorvantisSDK.so

echo "== host-sim device-info"
"$bin/host-sim" --library "$lib" device-info --type "LM-2" --serial "LM2-000123" \
    --hardware "HW-B" --firmware 0x01020304 --revision 7
