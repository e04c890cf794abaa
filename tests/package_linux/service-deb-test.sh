#!/bin/bash
# service-deb-test.sh <packages-dir> <version>
# The shot-service .deb as an operator meets it: its settings file (a
# conffile, the unit's EnvironmentFile, settings that work and the optional
# ones commented out), its manual page (the same options as --help), its
# documentation, and the unit it installs, rated by systemd-analyze security
# (exposure at most 2.0) and checked by systemd-analyze verify.
set -euo pipefail
packages=$1
version=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/hlx-service-deb-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

svc="$packages/shot-service_${version}-1_amd64.deb"
root="$work/root"
dpkg-deb -x "$svc" "$root"
dpkg-deb -e "$svc" "$work/control"
unit=/usr/lib/systemd/system/shot-service.service
setting() { sed -n "s/^$1=//p" "$root$unit"; }

# The settings file.
settings=/etc/default/shot-service
grep -qx "$settings" "$work/control/conffiles" || fail "$settings is not a conffile"
[ "$(setting EnvironmentFile)" = "$settings" ] || fail "the unit does not read $settings"
grep -qx 'LISTEN="--address 0.0.0.0 --port 80"' "$root$settings" || fail "settings: LISTEN"
grep -qx 'DATABASE="--database sqlite:/var/lib/shot-service/shots.db"' "$root$settings" ||
    fail "settings: DATABASE"
for optional in BAYS TOKENS READ_USERS READ_LISTENER KEEP_DAYS; do
    grep -q "^#$optional=\"--" "$root$settings" || fail "settings: $optional not there, commented out"
done
# Every variable the unit's command line takes is in the file.
for variable in $(setting ExecStart | grep -o '\$[A-Z_]*' | tr -d '$'); do
    grep -q "^#\?$variable=" "$root$settings" || fail "settings: no $variable"
done

# The manual page names the options --help names, no more and no fewer.
man="$root/usr/share/man/man8/shot-service.8.gz"
[ -f "$man" ] || fail "no manual page"
options() { grep -o -- '--[a-z][a-z-]*' | sort -u; }
"$root/usr/bin/shot-service" --help | options >"$work/help-options"
zcat "$man" | sed 's/\\-/-/g' | options >"$work/man-options"
echo "-- options: $(tr '\n' ' ' <"$work/help-options")"
[ -s "$work/help-options" ] || fail "--help names no option"
diff "$work/help-options" "$work/man-options" || fail "the manual page and --help disagree"
man --warnings -l "$man" >/dev/null 2>"$work/man-warnings" || fail "man cannot show the page"
[ ! -s "$work/man-warnings" ] || fail "the manual page: $(cat "$work/man-warnings")"
cmp "$root/usr/share/doc/shot-service/shot-service.md" "$(dirname "$0")/../../docs/shot-service.md" ||
    fail "the package's shot-service.md is not the docs' one"

# The unit.
[ "$(setting CapabilityBoundingSet)" = CAP_NET_BIND_SERVICE ] || fail "capabilities"
[ "$(setting RestartPreventExitStatus)" = 2 ] || fail "RestartPreventExitStatus"
[ "$(setting UMask)" = 0027 ] || fail "UMask"
systemd-analyze security --offline=true --no-pager "$root$unit" | tee "$work/security"
exposure=$(sed -n 's/.*Overall exposure level for shot-service.service: \([0-9.]*\).*/\1/p' "$work/security")
[ -n "$exposure" ] || fail "no exposure level"
awk -v e="$exposure" 'BEGIN { exit !(e <= 2.0) }' || fail "exposure $exposure is over 2.0"
# verify resolves the unit's dependencies and commands in the root: the
# targets come from this machine's systemd, kill from its procps.
mkdir -p "$root/bin"
cp /bin/kill "$root/bin/"
cp -n /lib/systemd/system/*.target "$root/usr/lib/systemd/system/"
systemd-analyze verify --man=no --root="$root" "$unit" 2>&1 | tee "$work/verify"
[ ! -s "$work/verify" ] || fail "systemd-analyze verify: $(cat "$work/verify")"
echo "OK: the service package's settings, manual page and unit (exposure $exposure)"
