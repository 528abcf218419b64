#!/usr/bin/env bash
# Builds the libraries of the Windows programs from their public source, for mingw-w64, into a
# folder of their own (default build-windows/deps; GRODLIN_WINDOWS_DEPS chooses another):
# - GoogleTest from Debian's own source of it (/usr/src/googletest, the googletest package);
# - libtelnet and libsodium from Debian's signed source packages (apt-get source), at pinned
#   versions whose .dsc and upstream tarball must match the hashes below;
# - toml++ and CLI11, which the Windows build uses header-only, from Debian's headers of them.
# Run scripts/setup.sh with GRODLIN_WINDOWS=1 first. A folder already complete is left alone.
set -eu
shopt -s inherit_errexit  # a failed check inside $(...) stops the script too
root=$(cd "$(dirname "$0")/.." && pwd)
deps=${GRODLIN_WINDOWS_DEPS:-$root/build-windows/deps}
# GRODLIN_WINDOWS_ARCH=i686 builds them for the 32-bit programs (windows/toolchain-i686.cmake).
arch=${GRODLIN_WINDOWS_ARCH:-x86_64}
mingw=$arch-w64-mingw32
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-6}
stamp=$deps/.complete-1

# The pinned sources: package, Debian version, then the SHA-256 of the .dsc and of the upstream
# tarball. A new Debian release of either changes these on purpose, never silently.
telnet=(libtelnet 0.21-5 ead1ead1ec07d9df8e8590a7aa361c22d150f811ec1c3052da92ee83787bf656
        604ee03b5395ebd7a96a0ecc7149f3f25e34cdb48fc1f322724db965809ca797)
sodium=(libsodium 1.0.18-1+deb12u1 2c23c57b5a9385dab5a1916014c9b5f2cdd7dadeb8a35b28c1bfb603ce7095c4
        d59323c6b712a1519a5daf710b68f5e7fde57040845ffec53850911f10a5d4f4)

mkdir -p "$deps/include" "$deps/lib"
# The header-only libraries, from Debian's headers of them, copied every run (they cost nothing):
# toml++ (TOML_HEADER_ONLY=1 where it is used) and CLI11, the sysop tool's command line.
for header in toml++ CLI; do
  rm -rf "${deps:?}/include/$header"
  cp -r "/usr/include/$header" "$deps/include/"
done
[ -f "$stamp" ] && exit 0
work=$deps/work
rm -rf "$work"
mkdir -p "$work"

# apt-get source with a source list and state of its own: the machine's own archives (its
# apt sources, each "deb" turned "deb-src"), so the machine's apt set-up is left as it is. The
# Sources index is checked against the archive's signed Release file, the downloads against it.
apt=$work/apt
mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/sources.list.d"
sed 's/^deb /deb-src /' /etc/apt/sources.list >"$apt/sources.list" 2>/dev/null || : >"$apt/sources.list"
for f in /etc/apt/sources.list.d/*.list; do
  if [ -f "$f" ]; then sed 's/^deb /deb-src /' "$f" >"$apt/sources.list.d/${f##*/}"; fi
done
for f in /etc/apt/sources.list.d/*.sources; do
  if [ -f "$f" ]; then sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt/sources.list.d/${f##*/}"; fi
done
aptopts=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/sources.list.d"
         -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o APT::Sandbox::User=root
         -o Debug::NoLocking=1 -qq)
# An archive without sources only warns here; a package missing from them fails below, by name.
apt-get "${aptopts[@]}" update || echo "apt-get update of the source lists failed in part" >&2

# Runs a command with its output in a log, shown only when it fails.
quietly() {
  local log=$work/step.log
  "$@" >"$log" 2>&1 || { cat "$log" >&2; echo "failed: $*" >&2; return 1; }
}

# Downloads one pinned source package into $work/src, checks both hashes, unpacks it with Debian's
# patches applied (dpkg-source checks every file against the .dsc) and prints its folder.
fetch_source() {
  local name=$1 version=$2 dsc_sum=$3 orig_sum=$4
  local upstream=${version%-*}
  mkdir -p "$work/src"
  (cd "$work/src" && quietly apt-get "${aptopts[@]}" source --download-only "$name=$version")
  local dsc=$work/src/${name}_${version}.dsc orig
  orig=$(ls "$work/src/${name}_${upstream}".orig.tar.*)
  local sums
  printf -v sums '%s  %s\n%s  %s\n' "$dsc_sum" "$dsc" "$orig_sum" "$orig"
  sha256sum --check --quiet <<<"$sums" >&2 || { echo "$name $version is not the pinned source" >&2; return 1; }
  # Debian's maintainers' keys (debian-keyring) are not needed: the archive's signature and the
  # pinned hash already vouch for the .dsc, and dpkg-source checks the files against it.
  (cd "$work/src" && quietly dpkg-source -x "$dsc" "$name")
  echo "$work/src/$name"
}

toolchain=$root/cmake/toolchain-mingw64.cmake
[ "$arch" = i686 ] && toolchain=$root/windows/toolchain-i686.cmake

# GoogleTest, without GoogleMock.
quietly cmake -S /usr/src/googletest -B "$work/googletest" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -DCMAKE_INSTALL_PREFIX="$deps"
quietly cmake --build "$work/googletest" -j "$jobs"
quietly cmake --install "$work/googletest"

# libtelnet: its one source file, without zlib (the door compresses nothing). mingw-w64's
# stdlib.h makes "environ" a macro, which breaks libtelnet's event field of that name: taken back
# after the header.
src=$(fetch_source "${telnet[@]}")
printf '#include <stdlib.h>\n#undef environ\n' >"$work/no-environ.h"
$mingw-gcc-posix -O2 -Wall -include "$work/no-environ.h" -c "$src/libtelnet.c" -o "$work/libtelnet.o"
$mingw-ar rcs "$deps/lib/libtelnet.a" "$work/libtelnet.o"
cp "$src/libtelnet.h" "$deps/include/"

# libsodium: its own autotools build, static. The tarball is a copy of upstream's repository,
# without a generated configure.
src=$(fetch_source "${sodium[@]}")
(cd "$src" && quietly autoreconf -fi &&
  quietly ./configure --host=$mingw CC=$mingw-gcc-posix --disable-shared --enable-static \
    --disable-dependency-tracking --prefix="$deps" &&
  quietly make -j "$jobs" && quietly make install)

rm -rf "$work"
touch "$stamp"
echo "Windows libraries built in $deps"
