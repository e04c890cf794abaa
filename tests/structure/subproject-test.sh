#!/bin/bash
# subproject-test.sh <library-source> <host-source>
# Configures and builds a host project that adds the library with
# add_subdirectory, runs the host, and checks that the library brought no
# tests, tools or install rules with it.
set -euo pipefail
library=$1
host=$2
# In the folder it runs in (CTest's: inside the build tree), so that a
# compiler cache that rewrites paths under a base folder finds the objects
# of the last run.
work=$(mktemp -d "$PWD/hlx-subproject-XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake -S "$host" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCORVANTIS_SDK_SOURCE="$library" >"$work.configure.log" 2>&1 || { cat "$work.configure.log"; exit 1; }
rm -f "$work.configure.log"
cmake --build "$work" >"$work/build.log" 2>&1 || { tail -n 40 "$work/build.log"; exit 1; }
"$work/host"

targets=$(cmake --build "$work" --target help | sed -E 's/:.*//')
unwanted=$(grep -E '^(gtest|gtest_main|host-sim|shot-service|hlx_loader|hlx_test_server|install)$|_test$' <<<"$targets" || true)
if [ -n "$unwanted" ]; then
    echo "the subproject brought targets a host does not want:" $unwanted
    exit 1
fi
tests=$(ctest --test-dir "$work" -N | sed -n 's/^Total Tests: //p')
if [ "$tests" != 0 ]; then
    echo "the subproject registered $tests tests"
    exit 1
fi
echo "OK: as a subproject the library builds alone, without tests, tools or install rules"
