#!/usr/bin/env bash
# fix-deb.sh PACKAGE.deb: what CPack gets wrong for this package, mended in the package itself.
# - CPack counts the size of the file that the libcrypto.so.3 link points to (the system's
#   library) in Installed-Size; the field is counted again as dpkg-gencontrol counts it: each
#   regular file and link rounded up to KiB, one KiB for every other entry.
# - CPack adds postinst and postrm scripts that run ldconfig because the private libraries lie
#   under /usr/lib/extraio; ldconfig does not look there (nor should it), so they go.
set -euo pipefail
deb=${1:?usage: fix-deb.sh PACKAGE.deb}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/extraio-deb.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -R "$deb" "$tmp/root"
rm -f "$tmp/root/DEBIAN/postinst" "$tmp/root/DEBIAN/postrm"
size=$(cd "$tmp/root" && find . -path ./DEBIAN -prune -o -mindepth 1 -printf '%y %s\n' |
       awk '$1 == "f" || $1 == "l" { kib += int(($2 + 1023) / 1024); next } { kib += 1 } END { print kib + 0 }')
sed -i "s/^Installed-Size: .*/Installed-Size: $size/" "$tmp/root/DEBIAN/control"
dpkg-deb --root-owner-group -Zgzip --build "$tmp/root" "$deb" >/dev/null
