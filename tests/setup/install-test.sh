#!/usr/bin/env bash
# install-test.sh install|deb BUILD_DIR SOURCE_DIR
#   install: cmake --install into a prefix, the prefix moved elsewhere, extraio run from its bin
#            on PATH (so the RPATH is relative to the program, not the build).
#   deb:     the CPack package built, unpacked with dpkg -x into a root, extraio run from there;
#            the man page, the bash completion, the control fields (Maintainer, Installed-Size),
#            the copyright file and the lack of maintainer scripts checked; then installed and
#            removed with dpkg into a root of its own, which must be empty afterwards.
# Exit 77 (skipped) with the reason when a tool is missing.
set -euo pipefail
mode=${1:?mode}
build=${2:?build dir}
source=${3:?source dir}
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/extraio-setup.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

if [ "$mode" = install ]; then
  cmake --install "$build" --prefix "$tmp/first" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; fail "cmake --install"; }
  mv "$tmp/first" "$tmp/moved"
  root="$tmp/moved"
else
  command -v dpkg-deb >/dev/null || skip "dpkg-deb not found: no Debian package to build"
  command -v cpack >/dev/null || skip "cpack not found"
  command -v dpkg-shlibdeps >/dev/null || skip "dpkg-shlibdeps (dpkg-dev) not found: CPack cannot work out the dependencies"
  command -v help2man >/dev/null || skip "help2man not found: the package would have no man page"
  (cd "$build" && cpack -G DEB -B "$tmp/package" >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log"; fail "cpack -G DEB"; }
  deb=$(ls "$tmp"/package/*.deb)
  dpkg-deb -x "$deb" "$tmp/root"
  root="$tmp/root/usr"
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  case $depends in *libssl3*) ;; *) fail "the package does not depend on the package of libcrypto.so.3" ;; esac
  maintainer=$(dpkg-deb -f "$deb" Maintainer)
  case $maintainer in *"<"*@*.*">") ;; *) fail "Maintainer is '$maintainer'" ;; esac
  case $maintainer in *localhost*|*maintainers*) fail "Maintainer is '$maintainer'" ;; esac
  # Installed-Size in KiB: at least the files' bytes, at most that plus one KiB for each entry
  # (dpkg-gencontrol rounds each one up); never the system's libcrypto that a link points to.
  size=$(dpkg-deb -f "$deb" Installed-Size)
  bytes=$(find "$tmp/root" -type f -printf '%s\n' | awk '{ n += $1 } END { print n + 0 }')
  entries=$(find "$tmp/root" -mindepth 1 | wc -l)
  least=$(( (bytes + 1023) / 1024 ))
  [ "$size" -ge "$least" ] && [ "$size" -le $((least + entries)) ] ||
    fail "Installed-Size is $size KiB; the files hold $bytes bytes in $entries entries"
  [ -s "$tmp/root/usr/share/doc/extraio/copyright" ] || fail "no /usr/share/doc/extraio/copyright"
  head -1 "$tmp/root/usr/share/doc/extraio/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
  scripts=$(dpkg-deb -I "$deb" | awk '/^ +[0-9]+ bytes/ { print $NF }' | grep -E '^(pre|post)(inst|rm)$' || true)
  [ -z "$scripts" ] || fail "the package has maintainer scripts: $scripts"
  # dpkg -i, then dpkg -r: nothing of the package is left in its root.
  admin="$tmp/dpkg"
  mkdir -p "$admin/info" "$admin/updates" "$admin/triggers" "$tmp/installed"
  touch "$admin/status" "$admin/available"
  dpkgIn() { dpkg --admindir="$admin" --instdir="$tmp/installed" --force-not-root --force-depends --force-script-chrootless "$@"; }
  dpkgIn -i "$deb" >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log"; fail "dpkg -i"; }
  [ -x "$tmp/installed/usr/lib/extraio/extraio" ] || fail "dpkg -i did not install the program"
  dpkgIn -r extraio >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log"; fail "dpkg -r"; }
  left=$(cd "$tmp/installed" && find . -mindepth 1)
  [ -z "$left" ] || fail "dpkg -r left: $left"
fi

export PATH="$root/bin:$PATH"
[ "$(command -v extraio)" = "$root/bin/extraio" ] || fail "extraio is not taken from $root/bin"
version=$(extraio --version)
[ "$version" = "extraio $(sed -n 's/^project(BrixolanExtraIO VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")" ] ||
  fail "--version says '$version'"

runpath=$(readelf -d "$root/lib/extraio/extraio" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
echo "RUNPATH: $runpath"
case $runpath in *"$build"*|"") fail "the program's RUNPATH is '$runpath'" ;; esac

# A conversion of each action: a .yxdb file, and a certificate (through the libcrypto link).
"$build/bin/make-sample-yxdb" "$tmp/s.yxdb" 3 >/dev/null
out=$(extraio yxdb "$tmp/s.yxdb" --columns Code,Count16)
[ "$out" = $'Code,Count16\nC-000000,20165\nC-000001,31763\nC-000002,-25141' ] || fail "yxdb gave: $out"
out=$(extraio cert "$source/tests/certificate/data/ca.pem" --columns Status,Subject --format tsv)
[ "$out" = $'Status\tSubject\nOk\tC=DE, O=Certtests, CN=Certtests Root CA' ] || fail "cert gave: $out"

if [ "$mode" = deb ]; then
  man=$root/share/man/man1/extraio.1.gz
  [ -s "$man" ] || fail "no man page"
  zcat "$man" | grep -q -- '--int16-to-key' || fail "the man page lacks the yxdb options"
  for section in EXAMPLES "SEE ALSO"; do
    zcat "$man" | grep -q "^\.SH \"\?$section\"\?\$" || fail "the man page has no $section section"
  done
  zcat "$man" | grep -q -- 'audit' || fail "the man page lacks the cert --audit option"
  completion=$root/share/bash-completion/completions/extraio
  [ -s "$completion" ] || fail "no bash completion"
  complete() {
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _extraio; echo "${COMPREPLY[*]}"' \
      _ "$completion" "$@"
  }
  [ "$(complete extraio y)" = yxdb ] || fail "completion of 'extraio y': $(complete extraio y)"
  [ "$(complete extraio cert --pk)" = --pkcs7 ] || fail "completion of 'extraio cert --pk': $(complete extraio cert --pk)"
  [ "$(complete extraio yxdb --format j)" = "jsonl json" ] || fail "completion of '--format j': $(complete extraio yxdb --format j)"
  [ "$(complete extraio yxdb --spatial h)" = hex ] || fail "completion of '--spatial h': $(complete extraio yxdb --spatial h)"
  [ "$(complete extraio cert --au)" = --audit ] || fail "completion of 'extraio cert --au': $(complete extraio cert --au)"
  [ "$(complete extraio cert a.pem --trust sys)" = system ] || fail "completion of '--trust sys': $(complete extraio cert a.pem --trust sys)"
  [ "$(complete extraio cert --format p)" = parquet ] || fail "completion of '--format p': $(complete extraio cert --format p)"
  [ "$(complete extraio yxdb --compression s)" = snappy ] ||
    fail "completion of '--compression s': $(complete extraio yxdb --compression s)"
fi
echo "extraio from $root/bin: $version, both conversions as expected"
