#!/usr/bin/env bash
# Makes the zip a Windows sysop unpacks into a folder of its own (say C:\DOORS\GRODLIN):
#   grodlin.exe, grodlin-sysop.exe   the door and the sysop's tool, static (no DLLs), stripped,
#                                    when they are built (GRODLIN_WINDOWS_GAME in windows/)
#   README-Windows.txt               what is different on Windows
#   docs\                            the README (every setting and exit code), the board guide,
#                                    the Windows guide and the inter-board guide
#   examples\                        a DOOR32.SYS and a batch file that starts one node
# Text files for Notepad have CR LF line ends. A release build in its own folder (default
# build-windows-package/, or build-windows-package-i686/ for the 32-bit build):
#   scripts/windows-package.sh         64-bit: grodlin-1.5-windows-x64.zip
#   scripts/windows-package.sh i686    32-bit: grodlin-1.5-windows-x86.zip
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
arch=${1:-x86_64}
case "$arch" in
  x86_64) label=x64 toolchain=$root/cmake/toolchain-mingw64.cmake ;;
  i686) label=x86 toolchain=$root/windows/toolchain-i686.cmake ;;
  *) echo "usage: scripts/windows-package.sh [x86_64|i686]" >&2; exit 2 ;;
esac
suffix=${arch/x86_64/}
dir=${GRODLIN_WINDOWS_PACKAGE_DIR:-$root/build-windows-package${suffix:+-$suffix}}
# The libraries are those of the test build (scripts/windows-test.sh), built once for both.
export GRODLIN_WINDOWS_DEPS=${GRODLIN_WINDOWS_DEPS:-$root/build-windows${suffix:+-$suffix}/deps}
version=$(sed -n 's/^set(GRODLIN_VERSION \(.*\))$/\1/p' "$root/cmake/install.cmake")

GRODLIN_WINDOWS=1 "$root/scripts/setup.sh"
GRODLIN_WINDOWS_ARCH=$arch "$root/scripts/windows-deps.sh"
game=()
[ -n "${GRODLIN_WINDOWS_GAME:-}" ] && game=(-DGRODLIN_WINDOWS_GAME="$GRODLIN_WINDOWS_GAME")
cmake -S "$root/windows" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DGRODLIN_WINDOWS_DEPS="$GRODLIN_WINDOWS_DEPS" "${game[@]}" >/dev/null
programs=()
if grep -q '^GRODLIN_WINDOWS_GAME:BOOL=ON$' "$dir/CMakeCache.txt"; then
  cmake --build "$dir" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-6}" --target grodlin grodlin-sysop
  programs=(grodlin.exe grodlin-sysop.exe)
else
  echo "windows-package: grodlin.exe and grodlin-sysop.exe are not built (-DGRODLIN_WINDOWS_GAME=OFF): the zip has the documents only" >&2
fi

# The zip's contents, laid out in a folder of their own.
stage=$dir/zip
rm -rf "$stage"
mkdir -p "$stage/docs" "$stage/examples"
for program in "${programs[@]}"; do
  "$arch-w64-mingw32-strip" -o "$stage/$program" "$dir/$program"
done
# Text with CR LF line ends, whatever the source's own were.
crlf() { sed 's/\r$//; s/$/\r/' "$1" >"$2"; }
crlf "$root/windows/README-Windows.txt" "$stage/README-Windows.txt"
# The README with every setting and exit code; the other documents are the sysop's guides.
crlf "$root/README.md" "$stage/docs/README.md"
for doc in hosting interboard windows; do
  crlf "$root/docs/$doc.md" "$stage/docs/$doc.md"
done
crlf "$root/windows/examples/DOOR32.SYS" "$stage/examples/DOOR32.SYS"
crlf "$root/windows/examples/grodlin-node.bat" "$stage/examples/grodlin-node.bat"

zip=$dir/grodlin-$version-windows-$label.zip
rm -f "$zip"
(cd "$stage" && zip -q -X -r "$zip" .)
echo "$zip"
