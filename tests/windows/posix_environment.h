// The two environment calls of POSIX that the game's Linux tests use to set a setting for a test,
// given to their Windows build (windows/CMakeLists.txt includes this header before each source).
#pragma once

extern "C" int setenv(const char* name, const char* value, int overwrite);
extern "C" int unsetenv(const char* name);
