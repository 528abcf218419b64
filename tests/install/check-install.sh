#!/usr/bin/env bash
# Installs a build folder into a scratch prefix and checks what a sysop gets: the door in games/
# and the sysop's tool in sbin/, every manual page of man/ compressed in its section (each one
# rendering without a groff warning, and the same page once uncompressed), the user's README
# whose links all lead to installed files, the guide, the copyright and the changelog, the
# sample drop files, the board launchers and the telnet set-up.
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

need_exe games/grodlin
[ -x "$build/grodlin-sysop" ] && need_exe sbin/grodlin-sysop
for page in "$src"/man/*.[1-9]; do
  name=$(basename "$page")
  installed="$prefix/share/man/man${name##*.}/$name.gz"
  if [ ! -e "$installed" ]; then
    echo "missing: share/man/man${name##*.}/$name.gz"; fail=1; continue
  fi
  gzip -dc "$installed" | cmp -s - "$page" || { echo "stale manual page: $name.gz"; fail=1; }
  warnings=$(groff -man -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || { echo "groff warnings in $name:"; echo "$warnings"; fail=1; }
done
need share/man/man6/grodlin.6.gz
doc=share/doc/grodlin
for f in README.md hosting.md copyright changelog.gz; do need "$doc/$f"; done
gzip -t "$prefix/$doc/changelog.gz" || fail=1
# Every relative link of the installed Markdown files leads to an installed file.
for md in "$prefix/$doc"/*.md; do
  while IFS= read -r link; do
    [ -e "$(dirname "$md")/$link" ] || { echo "broken link in $(basename "$md"): $link"; fail=1; }
  done < <(grep -o '](\([^)#:]*\)[)#]' "$md" | sed 's/^](//; s/[)#]$//' | sort -u)
done
for f in DOOR32.SYS DORINFO1.DEF grodlin-telnet.socket grodlin-telnet@.service install-xtrn.ini; do
  need "share/grodlin/$f"
done
for f in grodlin-telnet grodlin-envy grodlin-sbbs; do need_exe "libexec/grodlin/$f"; done
exit $fail
