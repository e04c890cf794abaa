#!/bin/bash
# msvc-names.sh <include-dir> <source>
# Compiles the public export declarations for the MSVC ABI and checks that a
# host built with MSVC links to exactly the names the DLL exports.
set -euo pipefail
include=$1
source=$2
asm=$(clang --target=x86_64-pc-windows-msvc -ffreestanding -std=c++17 -fms-extensions \
    -I "$include" -S -o - "$source")
status=0
for name in '?GetDeviceInfo@@YAXPEAXI0I0IIIAEAVDeviceInfo@HLX@@AEAVVersionInfo@2@@Z' \
            '?DecryptRMX@@YAXPEAXPEAI01@Z' EncryptRMX SendBallData SendClubData \
            SendPuttBallData SendPuttBallLaunch SendPuttDownswingData SendSpinData; do
    if grep -qF "__imp_${name}" <<<"$asm" || grep -qF "__imp_\"${name}\"" <<<"$asm"; then
        echo "ok   $name"
    else
        echo "FAIL $name is not what an MSVC host imports"
        status=1
    fi
done
# No other import may appear (a wrongly declared parameter would show here).
others=$(grep -oE '__imp_[^ ,"]*|__imp_"[^"]*"' <<<"$asm" | sort -u | wc -l)
if [ "$others" -ne 9 ]; then
    echo "FAIL: expected 9 imported names, found $others:"
    grep -oE '__imp_[^ ,"]*|__imp_"[^"]*"' <<<"$asm" | sort -u
    status=1
fi
exit $status
