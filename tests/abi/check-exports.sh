#!/bin/bash
# check-exports.sh <library> <expected-exports.txt>
# The library's export table must hold exactly the expected names; a DLL must
# import nothing but system DLLs (its C++ runtime is linked in).
set -euo pipefail
library=$1
expected=$2
LC_ALL=C
export LC_ALL

case "$library" in
*.dll)
    dump=$(x86_64-w64-mingw32-objdump -p "$library")
    actual=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {t=1; next} t && /^[ \t]*\[/ {print $NF; next} t {t=0}' <<<"$dump" | sort)
    imports=$(awk '/DLL Name:/ {print $3}' <<<"$dump" | sort -u)
    echo "exports:"; sed 's/^/  /' <<<"$actual"
    echo "imports:"; sed 's/^/  /' <<<"$imports"
    # System DLLs of Windows itself; anything else (libstdc++-6.dll,
    # libgcc_s_seh-1.dll, libwinpthread-1.dll, ...) would have to ship with us.
    system='^(kernel32|msvcrt|ucrtbase|bcrypt|wininet|advapi32|user32|ws2_32|ntdll|api-ms-win-[a-z0-9-]+)\.dll$'
    bad=$(grep -viE "$system" <<<"$imports" || true)
    if [ -n "$bad" ]; then
        echo "FAIL: imports other than system DLLs:"; echo "$bad"
        exit 1
    fi
    ;;
*)
    actual=$(nm -D --defined-only "$library" | awk '{print $NF}' | sort)
    echo "defined dynamic symbols:"; sed 's/^/  /' <<<"$actual"
    ;;
esac

if ! diff <(sort "$expected") <(printf '%s\n' "$actual"); then
    echo "FAIL: export table differs from $expected (< expected, > actual)"
    exit 1
fi
echo "OK: exactly the $(wc -l <"$expected") expected exports"
