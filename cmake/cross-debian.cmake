# What the two Raspberry Pi toolchain files share: Debian's cross compiler for GRODLIN_TRIPLET,
# the libraries of that architecture from Debian's multiarch -dev packages (installed beside the
# build machine's own: scripts/setup.sh with GRODLIN_CROSS=1), and qemu-user to run what was
# built. The multiarch C library puts the target's dynamic loader in /lib, so qemu needs no
# separate root to find it and the target's libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${GRODLIN_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${GRODLIN_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${GRODLIN_TRIPLET})
# pkg-config reads the target's .pc files, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${GRODLIN_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
# ctest, the tests' discovery and every program a test starts run through the emulator.
find_program(GRODLIN_QEMU ${GRODLIN_QEMU_NAME} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${GRODLIN_QEMU})
set(CMAKE_PROJECT_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/emulated.cmake)
