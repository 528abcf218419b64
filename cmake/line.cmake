# The caller's line speaks telnet through Debian's libtelnet (libtelnet-dev).
find_library(GRODLIN_LIBTELNET telnet REQUIRED)
find_path(GRODLIN_LIBTELNET_INCLUDE libtelnet.h REQUIRED)
target_include_directories(grodlin_console PRIVATE ${GRODLIN_LIBTELNET_INCLUDE})
target_link_libraries(grodlin_console PUBLIC ${GRODLIN_LIBTELNET})
