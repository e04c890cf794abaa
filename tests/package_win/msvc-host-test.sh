#!/bin/bash
# msvc-host-test.sh <zip> <host.cpp> <kernel32.def> <ntdll.def> <clang++> <lld-link> <llvm-dlltool>
# A host built the MSVC way (clang++ for the MSVC ABI, lld-link) with only the
# zip's include/ and lib/CorvantisSDK.lib, run under Wine beside the zip's DLL.
set -euo pipefail
zip=$1 source=$2 kernel32_def=$3 ntdll_def=$4 clangxx=$5 lld_link=$6 dlltool=$7
here=$(dirname "$0")
# shellcheck source=unpack.sh
source "$here/unpack.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/hlx-zip-msvc-XXXXXX")
trap 'rm -rf "$work"' EXIT
sdk=$(unpack_zip "$zip" "$work/unpacked")

# The system import libraries a Windows SDK would give.
"$dlltool" -m i386:x86-64 -d "$kernel32_def" -l "$work/kernel32.lib"
"$dlltool" -m i386:x86-64 -d "$ntdll_def" -l "$work/ntdll.lib"
"$clangxx" --target=x86_64-pc-windows-msvc -std=c++17 -ffreestanding -fno-exceptions -fno-rtti \
    -mno-stack-arg-probe -O1 -Wall -Wextra -Werror -I "$sdk/include" \
    -c "$source" -o "$work/host.obj"
mkdir "$work/run"
"$lld_link" /nologo /nodefaultlib /entry:PackageMain /subsystem:console \
    "/out:$work/run/host.exe" "$work/host.obj" "$sdk/lib/CorvantisSDK.lib" \
    "$work/kernel32.lib" "$work/ntdll.lib"
cp "$sdk/bin/CorvantisSDK.dll" "$work/run/"
"$here/../wine/run.sh" "$work/run/host.exe"
