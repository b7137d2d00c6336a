#pragma once

#include <cstdio>
#include <string>

// Opens `path` for binary reading only when it is a regular file: a FIFO
// would block the open and every read, a device such as /dev/urandom or NUL
// streams without end, and a directory never reads as a file. The type is
// checked on the opened descriptor, so a path swapped after a check cannot
// slip through. Returns null otherwise. One implementation per platform,
// chosen by the build (regular_file_posix.cpp, regular_file_windows.cpp).
std::FILE* open_regular_file(const std::string& path);
