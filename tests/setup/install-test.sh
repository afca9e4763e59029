#!/usr/bin/env bash
# install-test.sh install|deb BUILD_DIR SOURCE_DIR
#   install: cmake --install into a prefix, the prefix moved elsewhere, extraio run from its bin
#            on PATH (so the RPATH is relative to the program, not the build).
#   deb:     the CPack package built, unpacked with dpkg -x into a root, extraio run from there;
#            the man page and the bash completion checked.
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
  [ "$(complete extraio cert --format p)" = parquet ] || fail "completion of '--format p': $(complete extraio cert --format p)"
  [ "$(complete extraio yxdb --compression s)" = snappy ] ||
    fail "completion of '--compression s': $(complete extraio yxdb --compression s)"
fi
echo "extraio from $root/bin: $version, both conversions as expected"
