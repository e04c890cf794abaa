#!/bin/bash
# sums-test.sh <packages-dir>: SHA256SUMS verifies and lists every package
# beside it.
set -euo pipefail
cd "$1"
sha256sum --strict -c SHA256SUMS
for package in *.tar.gz *.deb; do
    grep -q "  $package\$" SHA256SUMS || { echo "FAILED: SHA256SUMS does not list $package"; exit 1; }
done
