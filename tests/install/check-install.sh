#!/usr/bin/env bash
# Installs a build folder into a scratch prefix and checks what a sysop gets: the programs in
# bin/, every manual page of man/ in its section (each one rendering without a groff warning),
# the README and the guide, the sample drop files and the telnet set-up.
# Usage: check-install.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1
src=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail=0
need() { [ -e "$prefix/$1" ] || { echo "missing: $1"; fail=1; }; }
need_exe() { [ -x "$prefix/$1" ] || { echo "not executable: $1"; fail=1; }; }

need_exe bin/grodlin
[ -x "$build/grodlin-sysop" ] && need_exe bin/grodlin-sysop
for page in "$src"/man/*.[1-9]; do
  name=$(basename "$page")
  need "share/man/man${name##*.}/$name"
  warnings=$(groff -man -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || { echo "groff warnings in $name:"; echo "$warnings"; fail=1; }
done
need share/man/man6/grodlin.6
need share/doc/grodlin/README.md
need share/doc/grodlin/hosting.md
for f in DOOR32.SYS DORINFO1.DEF grodlin-telnet.socket grodlin-telnet@.service; do
  need "share/grodlin/$f"
done
need_exe libexec/grodlin/grodlin-telnet
exit $fail
