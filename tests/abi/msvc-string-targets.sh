#!/bin/bash
# msvc-string-targets.sh <include-dir>
# hlx/msvc_string.h holds the rules of Windows x64: compiled for another
# Windows target it stops with its own message, while Windows x64 (both ABIs)
# and other systems, where the rules are plain arithmetic, never meet it.
set -uo pipefail
include=$1
status=0
message="Windows x64 only"
source=$(mktemp --suffix=.cpp)
trap 'rm -f "$source"' EXIT
printf '#include "hlx/msvc_string.h"\n' >"$source"

# Headers of the C++ library exist for few of these targets here, so what
# counts is whether the header's own message is among the errors.
compile() {
    clang++ --target="$1" -std=c++17 -fsyntax-only -I "$include" "$source" 2>&1
}

for target in aarch64-w64-mingw32 i686-w64-mingw32 aarch64-pc-windows-msvc \
    i686-pc-windows-msvc thumbv7-pc-windows-msvc; do
    if grep -qF "$message" <<<"$(compile "$target")"; then
        echo "ok   $target refused"
    else
        echo "FAIL $target not refused"; status=1
    fi
done
for target in x86_64-w64-mingw32 x86_64-pc-windows-msvc x86_64-linux-gnu aarch64-linux-gnu; do
    if grep -qF "$message" <<<"$(compile "$target")"; then
        echo "FAIL $target refused"; status=1
    else
        echo "ok   $target not refused"
    fi
done
exit $status
