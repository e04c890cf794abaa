#!/bin/bash
# mingw-consumer-test.sh <zip> <consumer-source> <toolchain-file>
# A MinGW host project finds the package in the unpacked zip with
# find_package(CorvantisSDK) and CMAKE_PREFIX_PATH alone, builds, and runs
# under Wine beside the zip's DLL.
set -euo pipefail
zip=$1 source=$2 toolchain=$3
here=$(dirname "$0")
# shellcheck source=unpack.sh
source "$here/unpack.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/hlx-zip-mingw-XXXXXX")
trap 'rm -rf "$work"' EXIT
sdk=$(unpack_zip "$zip" "$work/unpacked")

# A cross toolchain searches packages only under its find roots: a
# cross-compiling host adds the SDK's folder to them (on Windows,
# CMAKE_PREFIX_PATH alone does).
cat >"$work/toolchain.cmake" <<END
include("$toolchain")
list(APPEND CMAKE_FIND_ROOT_PATH "$sdk")
END
cmake -S "$source" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" -DCMAKE_PREFIX_PATH="$sdk" \
    >"$work/configure.log" || { cat "$work/configure.log"; exit 1; }
grep -q "CorvantisSDK_DIR:PATH=$sdk/lib/cmake/CorvantisSDK" "$work/build/CMakeCache.txt" || {
    echo "FAIL: the package was not found in the unpacked zip"
    grep CorvantisSDK_DIR "$work/build/CMakeCache.txt"
    exit 1
}
cmake --build "$work/build" >"$work/build.log" || { cat "$work/build.log"; exit 1; }
cp "$sdk/bin/CorvantisSDK.dll" "$work/build/"
"$here/../wine/run.sh" "$work/build/consumer.exe"
echo "OK: a MinGW host found the package in the zip, built and ran"
