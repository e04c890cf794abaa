#!/bin/sh
# private-config.sh <folder> <program> [args...]
# Runs a test program with a private, empty tmpfs over <folder> (the parent of
# the library's configuration folder), so that no test reads or writes the
# machine's real configuration file.
set -eu
if [ "${HLX_PRIVATE_MOUNTS:-}" != 1 ]; then
    export HLX_PRIVATE_MOUNTS=1
    if [ "$(id -u)" = 0 ]; then
        exec unshare -m --propagation private "$0" "$@"
    fi
    exec unshare -r -m --propagation private "$0" "$@"
fi
folder=$1
shift
mount -t tmpfs hlx-test-config "$folder"
exec "$@"
