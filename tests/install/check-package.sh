#!/usr/bin/env bash
# Packs a build folder's programs as the Debian package (cpack, into a scratch folder) and has
# lintian check it against Debian's policy: no error and no warning. Skipped (77) where lintian
# or dpkg-shlibdeps is not installed (scripts/setup.sh installs both with GRODLIN_PACKAGE=1).
# Usage: check-package.sh BUILD_DIR
set -eu
build=$1
command -v lintian >/dev/null 2>&1 || { echo "lintian is not installed: skipped"; exit 77; }
command -v dpkg-shlibdeps >/dev/null 2>&1 || { echo "dpkg-shlibdeps is not installed: skipped"; exit 77; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >/dev/null
deb=$(ls "$out"/grodlin_*.deb)
# The package's own layout, as lintian does not know it.
contents=$(dpkg-deb --contents "$deb")
fail=0
for path in ./usr/games/grodlin ./usr/sbin/grodlin-sysop ./usr/share/man/man8/grodlin-sysop.8.gz \
            ./usr/share/doc/grodlin/copyright ./usr/libexec/grodlin/grodlin-sbbs; do
  grep -q " $path\$" <<<"$contents" || { echo "not in the package: $path"; fail=1; }
done
lintian --fail-on error,warning "$deb" || fail=1
exit $fail
