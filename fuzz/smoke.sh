#!/bin/sh
# smoke.sh <fuzz target> <seed corpus folder> <runs>
# Runs every seed, then <runs> inputs mutated from a fixed seed, so that each
# run tries the same inputs. New inputs go to a scratch folder, never into the
# seed corpus; an input that breaks the target is kept in the current folder
# as <target>-crash-<hash> (or -leak-, -timeout-), to add to the corpus once
# the fault is mended.
set -eu
target=$1
corpus=$2
runs=$3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/hlx-fuzz-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"$target" -seed=1 -runs="$runs" -max_len=4096 -timeout=10 \
    -artifact_prefix="./$(basename "$target")-" "$scratch" "$corpus"
