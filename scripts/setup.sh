#!/usr/bin/env bash
# Installs what building and testing the game needs, when it is missing (Debian 12).
set -eu
need=()
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v g++ >/dev/null 2>&1 || need+=(g++)
command -v make >/dev/null 2>&1 || need+=(make)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
[ -f /usr/include/libtelnet.h ] || need+=(libtelnet-dev)
[ -f /usr/include/CLI/CLI.hpp ] || need+=(libcli11-dev)
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
# The inter-board league: Ed25519 signatures, its TOML configuration, and the real mailer of its
# end-to-end test.
[ -f /usr/include/sodium.h ] || need+=(libsodium-dev)
[ -f /usr/include/toml++/toml.h ] || need+=(libtomlplusplus-dev)
# Packets deflated where that pays.
[ -f /usr/include/zlib.h ] || need+=(zlib1g-dev)
command -v binkd >/dev/null 2>&1 || [ -x /usr/sbin/binkd ] || need+=(binkd)
[ -x /usr/bin/pkg-config ] || need+=(pkg-config)
# The door's link lays its code out in the order a call runs it, with LLVM's linker (lld 15 or
# later; Debian 12's own lld is 14).
compgen -G "/usr/bin/ld.lld-1[5-9]" >/dev/null || need+=(lld-16)
# The install check renders the manual pages with groff.
command -v groff >/dev/null 2>&1 || need+=(groff-base)
# The fuzzing harnesses (built with GRODLIN_FUZZ=ON, as CI does) need clang and its libFuzzer.
if [ "${GRODLIN_FUZZ:-0}" = 1 ]; then
  command -v clang++ >/dev/null 2>&1 || need+=(clang)
  compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null || need+=(libclang-rt-14-dev)
fi
# The Windows programs (GRODLIN_WINDOWS=1): mingw-w64's posix-threads C++ compiler, Wine to run
# them, and what scripts/windows-deps.sh builds their libraries from source with.
if [ "${GRODLIN_WINDOWS:-0}" = 1 ]; then
  command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || need+=(g++-mingw-w64-x86-64-posix)
  # zlib for the deflated inter-board packets, as Debian builds it for both Windows targets.
  [ -f /usr/x86_64-w64-mingw32/lib/libz.a ] || need+=(libz-mingw-w64-dev)
  [ -x /usr/lib/wine/wine64 ] || need+=(wine64)
  [ -d /usr/src/googletest ] || need+=(googletest)
  command -v dpkg-source >/dev/null 2>&1 || need+=(dpkg-dev)
  command -v autoreconf >/dev/null 2>&1 || need+=(autoconf)
  command -v automake >/dev/null 2>&1 || need+=(automake)
  command -v libtoolize >/dev/null 2>&1 || need+=(libtool)
  # The tests of the door under a pty render Wine's console output with pyte; the package is a zip.
  [ -d /usr/lib/python3/dist-packages/pyte ] || need+=(python3-pyte)
  command -v zip >/dev/null 2>&1 || need+=(zip)
  command -v unzip >/dev/null 2>&1 || need+=(unzip)
  # The 32-bit build of the Windows programs.
  command -v i686-w64-mingw32-g++-posix >/dev/null 2>&1 || need+=(g++-mingw-w64-i686-posix)
fi
# The Debian package (scripts/package.sh) finds its library dependencies with dpkg-shlibdeps
# and is checked against Debian's policy by lintian.
if [ "${GRODLIN_PACKAGE:-0}" = 1 ]; then
  command -v dpkg-shlibdeps >/dev/null 2>&1 || need+=(dpkg-dev)
  command -v lintian >/dev/null 2>&1 || need+=(lintian)
fi
# The builds for the Raspberry Pi (GRODLIN_CROSS=1: scripts/cross.sh, and scripts/package.sh with
# an architecture): Debian's cross compilers for arm64 and armhf, the game's libraries of both
# architectures installed beside the build machine's own (multiarch), and qemu-user, which runs
# what they build.
foreign=()
if [ "${GRODLIN_CROSS:-0}" = 1 ]; then
  command -v qemu-aarch64 >/dev/null 2>&1 && command -v qemu-arm >/dev/null 2>&1 || need+=(qemu-user)
  for target in arm64:aarch64-linux-gnu armhf:arm-linux-gnueabihf; do
    arch=${target%%:*} triplet=${target#*:}
    dpkg --print-foreign-architectures | grep -qx "$arch" || foreign+=("$arch")
    command -v "$triplet-g++" >/dev/null 2>&1 || need+=("g++-$triplet")
    [ -f "/usr/lib/$triplet/libgtest.a" ] || need+=("libgtest-dev:$arch")
    [ -f "/usr/lib/$triplet/libtelnet.so" ] || need+=("libtelnet-dev:$arch")
    [ -f "/usr/lib/$triplet/libsodium.so" ] || need+=("libsodium-dev:$arch")
    [ -f "/usr/lib/$triplet/libz.so" ] || need+=("zlib1g-dev:$arch")
    [ -f "/usr/lib/$triplet/libtomlplusplus.so" ] || need+=("libtomlplusplus-dev:$arch")
  done
fi
if [ ${#need[@]} -gt 0 ]; then
  echo "Installing: ${need[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  for arch in "${foreign[@]}"; do $sudo dpkg --add-architecture "$arch"; done
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" ca-certificates >/dev/null
fi
