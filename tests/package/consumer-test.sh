#!/bin/bash
# consumer-test.sh <build-dir> <consumer-source> [cmake arguments...]
# Installs the built library into a scratch prefix, then configures, builds
# and runs a small host against the installed CMake package.
set -euo pipefail
build=$1
source=$2
shift 2
windows=0
case "${1:-}" in -DCMAKE_TOOLCHAIN_FILE=*) windows=1 ;; esac
work=$(mktemp -d "${TMPDIR:-/tmp}/hlx-consumer-XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
args=(-S "$source" -B "$work/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix"
      -DCorvantisSDK_DIR="$work/prefix/lib/cmake/CorvantisSDK"
      -DCMAKE_BUILD_TYPE=Release)
args+=("$@")
cmake "${args[@]}" >"$work/configure.log" || { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" >"$work/build.log" || { cat "$work/build.log"; exit 1; }

if [ $windows = 1 ]; then
    ls "$work/prefix/bin/CorvantisSDK.dll" "$work/prefix/lib/libCorvantisSDK.dll.a" \
        "$work/prefix/lib/CorvantisSDK.lib"
    cp "$work/prefix/bin/CorvantisSDK.dll" "$work/build/"
    "$(dirname "$0")/../wine/run.sh" "$work/build/consumer.exe"
else
    ls "$work/prefix/lib/libCorvantisSDK.so"
    "$work/build/consumer"
fi
echo "OK: a host built against the installed package runs"
