#!/bin/bash
# msvc-header.sh <include-dir> <stub-dir> <source>
# Compiles the public headers for the MSVC ABI the way a host would, against
# a stand-in <string>: a release host compiles, and a debug build, iterator
# debugging, AddressSanitizer or a std::string of another size stops with the
# headers' own message instead of compiling into a host that would crash.
set -uo pipefail
include=$1
stubs=$2
source=$3
status=0

compile() {
    clang --target=x86_64-pc-windows-msvc -ffreestanding -std=c++17 -fsyntax-only \
        -I "$include" -isystem "$stubs" "$@" "$source" 2>&1
}

if out=$(compile); then
    echo "ok   a release host compiles"
else
    echo "FAIL a release host does not compile:"; echo "$out"; status=1
fi

while IFS='|' read -r flags expected; do
    # shellcheck disable=SC2086
    if out=$(compile $flags); then
        echo "FAIL $flags compiles"; status=1
    elif grep -qF "$expected" <<<"$out"; then
        echo "ok   $flags: $expected"
    else
        echo "FAIL $flags stops without \"$expected\":"; echo "$out"; status=1
    fi
done <<'CASES'
-D_DEBUG|serves release hosts only
-D_ITERATOR_DEBUG_LEVEL=1|_ITERATOR_DEBUG_LEVEL 0 only
-D_ITERATOR_DEBUG_LEVEL=2|_ITERATOR_DEBUG_LEVEL 0 only
-D__SANITIZE_ADDRESS__|AddressSanitizer
-fsanitize=address|AddressSanitizer
-DHLX_STUB_STRING_BYTES=40|32-byte x64 release std::string
CASES
exit $status
