#!/bin/bash
# Builds every target (Linux, ASan+UBSan, TSan, Windows, the fuzz targets) and
# runs every suite; the Windows suites run under Wine, each in a fresh prefix,
# and each fuzz target runs a short smoke run from a fixed seed. Ends with one
# line "N passed, N failed" and exits non-zero on any failure; a test CTest
# skipped (a tool this build lacks) is named, and counted as neither.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/deps.sh
hlx_install_missing
# The suites post to servers on loopback addresses: a proxy from the
# environment, which the library follows, would stand between them.
unset http_proxy HTTP_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

start=$SECONDS
work=$(mktemp -d "${TMPDIR:-/tmp}/hlx-test-XXXXXX")
export HLX_WINE_TEMPLATE="$work/wine-template"
# One compiler cache for the run: the fresh trees that some tests configure
# and build again (the default generator's, a subproject's) compile what the
# presets compiled, and targets built alone from clean share their objects.
# Kept in the run's folder, so every run starts cold as a new machine would.
if command -v ccache >/dev/null; then
    export CCACHE_DIR="$work/ccache" CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
    export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
cleanup() {
    rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
skipped=()
presets=(linux linux-asan linux-tsan windows fuzz)
[ $# -gt 0 ] && presets=("$@")

for preset in "${presets[@]}"; do
    echo "== $preset: configure and build"
    if ! cmake --preset "$preset" >"$work/$preset-configure.log" 2>&1; then
        cat "$work/$preset-configure.log"
        echo "FAILED: configure $preset"
        failed=$((failed + 1))
        continue
    fi
    if ! cmake --build --preset "$preset" >"$work/$preset-build.log" 2>&1; then
        tail -n 60 "$work/$preset-build.log"
        echo "FAILED: build $preset"
        failed=$((failed + 1))
        continue
    fi
    echo "== $preset: test"
    ctest --preset "$preset" 2>&1 | tee "$work/$preset-test.log" | grep -E '^ *[0-9]+/[0-9]+ Test|tests passed|\*\*\*|Failed|Error' || true
    summary=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$work/$preset-test.log" | tail -n 1)
    if [ -z "$summary" ]; then
        echo "FAILED: ctest $preset gave no summary"
        failed=$((failed + 1))
        continue
    fi
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
    bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$summary")
    if [ "$bad" -ne 0 ]; then
        echo "== $preset: output of the failed tests"
        cat "$work/$preset-test.log"
    fi
    mapfile -t not_run < <(sed -n -E 's/^[[:space:]]*[0-9]+ - (.*) \(Skipped\)$/\1/p' "$work/$preset-test.log")
    skipped+=("${not_run[@]/#/$preset/}")
    passed=$((passed + total - bad - ${#not_run[@]}))
    failed=$((failed + bad))
done

echo "== total time $((SECONDS - start)) s"
if [ ${#skipped[@]} -gt 0 ]; then
    echo "== skipped, their tools missing: ${skipped[*]}"
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
