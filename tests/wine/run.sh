#!/bin/bash
# run.sh <program.exe> [args...]
# Runs a Windows program under Wine in a fresh prefix of its own, copied from a
# template prefix that is made once (creating a prefix takes seconds, copying
# one a fraction of a second). The prefix's wineserver is stopped and the
# prefix removed when the program ends, so nothing outlives the run.
set -u
wine_dir=/usr/lib/wine
template=${HLX_WINE_TEMPLATE:-${TMPDIR:-/tmp}/hlx-wine-template-$(id -u)}
export WINEDEBUG=-all

make_template() {
    local tmp="$template.tmp.$$"
    rm -rf "$tmp"
    # No Mono or Gecko: the tests need neither, and nothing may be downloaded.
    WINEPREFIX="$tmp" WINEDLLOVERRIDES="mscoree,mshtml=" "$wine_dir/wine64" wineboot -i >/dev/null 2>&1
    WINEPREFIX="$tmp" "$wine_dir/wineserver" -w
    mv "$tmp" "$template"
}

if [ ! -f "$template/system.reg" ]; then
    (
        flock 9
        [ -f "$template/system.reg" ] || make_template
    ) 9>"$template.lock"
fi

prefix=$(mktemp -d "${TMPDIR:-/tmp}/hlx-wine-XXXXXX")
cp -a "$template/." "$prefix/"
export WINEPREFIX="$prefix"
"$wine_dir/wine64" "$@"
rc=$?
"$wine_dir/wineserver" -k 2>/dev/null
"$wine_dir/wineserver" -w 2>/dev/null
rm -rf "$prefix"
exit $rc
