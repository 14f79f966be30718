// Reading the commands' input files.

#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace orqprint {

namespace {

std::string Limit(size_t limit) {
  return limit >= (size_t{1} << 20) ? std::to_string(limit >> 20) + " MiB" : std::to_string(limit) + " bytes";
}

// An open descriptor of a regular file, or -1 with the reason.  Opening
// does not wait for a FIFO's writer.
int OpenRegular(const std::string& path, struct stat* st, std::string* why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *why = std::strerror(errno);
    return -1;
  }
  if (::fstat(fd, st) != 0)
    *why = std::strerror(errno);
  else if (S_ISDIR(st->st_mode))
    *why = "is a directory";
  else if (!S_ISREG(st->st_mode))
    *why = "is not a regular file";
  else
    return fd;
  ::close(fd);
  return -1;
}

}  // namespace

bool CheckInputFile(const std::string& path, std::string* why) {
  struct stat st {};
  const int fd = OpenRegular(path, &st, why);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool ReadInputFile(const std::string& path, size_t limit, std::string* out, std::string* why) {
  struct stat st {};
  const int fd = OpenRegular(path, &st, why);
  if (fd < 0) return false;
  if (static_cast<unsigned long long>(st.st_size) > limit) {
    ::close(fd);
    *why = "is larger than " + Limit(limit);
    return false;
  }
  // The file may grow while it is read: never more than the limit.
  out->clear();
  out->resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  for (;;) {
    if (got == out->size()) {
      if (out->size() > limit) break;
      out->resize(std::min(limit + 1, out->size() + 65536));
    }
    const ssize_t n = ::read(fd, out->data() + got, out->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  out->resize(got);
  if (got > limit) {
    *why = "is larger than " + Limit(limit);
    return false;
  }
  return true;
}

}  // namespace orqprint
