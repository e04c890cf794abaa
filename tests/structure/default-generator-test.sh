#!/bin/bash
# default-generator-test.sh <library-source> [cmake arguments...]
# Configures the project in a fresh folder with CMake's default generator
# (Unix Makefiles on Linux; the presets use Ninja, which orders custom
# commands across directories by itself) and builds, each alone on a clean
# tree, every target that runs a custom command. Make knows another
# directory's custom command output only through a target-level dependency,
# so a target that lacks one fails here whatever the build order.
#
# All of it runs with the network cut (a network namespace of its own, only
# loopback), as a plain build at an offline site: nothing may reach for
# npm, and the tests of the tools npm would bring are reported as skipped.
set -euo pipefail
if [ "${HLX_NETWORK_CUT:-}" != 1 ]; then
    export HLX_NETWORK_CUT=1
    if [ "$(id -u)" = 0 ]; then
        exec unshare -n "$0" "$@"
    fi
    exec unshare -r -n "$0" "$@"
fi
if grep -qv -E '^ *(Inter-\|| face \||lo:)' /proc/net/dev; then
    echo "FAIL: the network is not cut:"
    cat /proc/net/dev
    exit 1
fi
source=$1
shift
# In the folder it runs in (CTest's: inside the build tree), so that a
# compiler cache that rewrites paths under a base folder finds the objects
# of the last run; in a temporary folder every path is new and every object
# compiles again.
work=$(mktemp -d "$PWD/hlx-default-generator-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The file API lists the targets and the custom command rules they carry.
mkdir -p "$work/.cmake/api/v1/query"
touch "$work/.cmake/api/v1/query/codemodel-v2"
env -u CMAKE_GENERATOR cmake -S "$source" -B "$work" "$@" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; exit 1; }
generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$work/CMakeCache.txt")
# No rule of any target, those of a whole build included, runs npm.
if grep -r -l -w npm --include=build.make "$work"; then
    echo "FAIL: a plain build would run npm (the rules above)"
    exit 1
fi

targets=$(python3 - "$work/.cmake/api/v1/reply" <<'EOF'
import glob, json, os, sys
reply = sys.argv[1]
index = json.load(open(glob.glob(os.path.join(reply, "index-*.json"))[0]))
model = next(o for o in index["objects"] if o["kind"] == "codemodel")
model = json.load(open(os.path.join(reply, model["jsonFile"])))
for ref in model["configurations"][0]["targets"]:
    target = json.load(open(os.path.join(reply, ref["jsonFile"])))
    # Every custom target has a rule of its own; other rules are commands.
    own = "CMakeFiles/%s.rule" % target["name"]
    rules = [s["path"] for s in target.get("sources", [])
             if s["path"].endswith(".rule") and not s["path"].endswith(own)]
    if rules:
        print(target["name"])
EOF
)
if [ -z "$targets" ]; then
    echo "FAIL: no target runs a custom command, so nothing was checked (is mcs installed?)"
    exit 1
fi

for target in $targets; do
    cmake --build "$work" --target clean >/dev/null
    log="$work/build-$target.log"
    if ! cmake --build "$work" --target "$target" -j2 >"$log" 2>&1; then
        echo "FAIL: $target does not build alone on a fresh tree ($generator):"
        tail -n 20 "$log"
        exit 1
    fi
done
if grep -l -i -E '\bnpm\b' "$work"/configure.log "$work"/build-*.log; then
    echo "FAIL: a plain build ran npm (above, the logs that name it)"
    exit 1
fi

# The tests of the tools from npm are there, and skipped.
npm_tests='^(openapi_lint|service_page_lighthouse_test)$'
ctest --test-dir "$work" -R "$npm_tests" >"$work/ctest.log" 2>&1 || true
skipped=$(grep -c -E '\*\*\*Skipped' "$work/ctest.log" || true)
if [ "$skipped" != 2 ]; then
    echo "FAIL: the tests of the tools from npm are not both reported as skipped:"
    cat "$work/ctest.log"
    exit 1
fi
echo "OK:" $targets "each build alone on a fresh tree ($generator), offline, without npm;" \
    "the tests of the tools from npm are skipped"
