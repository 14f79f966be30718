// Input files of the commands (page scripts, descriptions): read only from
// regular files, and never past a limit of their own, so that a FIFO, a
// device or an endless file is refused at once.
#pragma once

#include <cstddef>
#include <string>

namespace orqprint {

// The whole of the regular file at `path`, at most `limit` bytes; false
// with the reason ("is a directory", "is not a regular file", "is larger
// than N MiB", or the system's).
bool ReadInputFile(const std::string& path, size_t limit, std::string* out, std::string* why);

// Whether `path` is a regular file that can be opened for reading; false
// with the reason as above.
bool CheckInputFile(const std::string& path, std::string* why);

}  // namespace orqprint
