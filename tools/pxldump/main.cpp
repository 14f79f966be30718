// pxldump: prints or checks a PJL + PCL XL stream.
//
//   pxldump FILE          PJL lines, stream headers and one line per operator
//                         with its attributes and embedded-data sizes
//   pxldump --check FILE  structure check only
//   pxldump --images DIR FILE
//                         every image and raster pattern as a PNM file in DIR
//
// FILE "-" reads standard input; any other FILE must be a regular file.
// Streams are read up to 2 GiB.  Exit codes: 0 well formed, 1 the stream
// has a fault (its offset and reason go to standard error), 2 the file
// cannot be read or the command line is wrong.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "images_command.h"
#include "pxldump/decoder.h"

#ifndef ORQ_VERSION
#define ORQ_VERSION "unknown"
#endif

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFault = 1;
constexpr int kExitUnreadable = 2;

// Streams longer than this are refused while they are read.
constexpr size_t kMaxStreamBytes = size_t{2} << 30;

// The whole stream of a regular file, or of standard input for "-"; false
// with the reason.
bool ReadAll(const char* path, std::vector<uint8_t>& bytes, std::string* why) {
  const bool useStdin = std::strcmp(path, "-") == 0;
  // Opening does not wait for a FIFO's writer; only regular files are read.
  const int fd = useStdin ? STDIN_FILENO : ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (!useStdin && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    *why = S_ISDIR(st.st_mode) ? "is a directory" : "is not a regular file";
    ::close(fd);
    return false;
  }
  bool ok = true;
  uint8_t buf[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *why = std::strerror(errno);
      ok = false;
      break;
    }
    if (got == 0) break;
    if (bytes.size() + static_cast<size_t>(got) > kMaxStreamBytes) {
      *why = "the stream is longer than " + std::to_string(kMaxStreamBytes >> 30) + " GiB";
      ok = false;
      break;
    }
    bytes.insert(bytes.end(), buf, buf + got);
  }
  if (!useStdin) ::close(fd);
  return ok;
}

void Dump(const pxldump::Stream& s) {
  for (const pxldump::Entry& e : s.entries) {
    size_t offset = 0;
    std::string text;
    switch (e.kind) {
      case pxldump::Kind::kExitLanguage:
        offset = s.exits[e.index];
        text = "UEL";
        break;
      case pxldump::Kind::kPjl:
        offset = s.pjl[e.index].offset;
        text = "PJL " + s.pjl[e.index].text;
        break;
      case pxldump::Kind::kHeader: {
        const pxldump::StreamHeader& h = s.headers[e.index];
        offset = h.offset;
        text = std::string("HEADER binding '") + h.binding + "' class " + std::to_string(h.protocolClass) + "." +
               std::to_string(h.revision) + " comment \"" + h.comment + "\"";
        break;
      }
      case pxldump::Kind::kOperator:
        offset = s.operators[e.index].offset;
        text = pxldump::FormatOperator(s.operators[e.index]);
        break;
      case pxldump::Kind::kOtherLanguage:
        offset = s.other[e.index].offset;
        text = s.other[e.index].language + " data, " + std::to_string(s.other[e.index].length) + " bytes";
        break;
    }
    std::printf("%08zx  %s\n", offset, text.c_str());
  }
}

constexpr char kUsage[] =
    "usage: pxldump [--check | --images DIR] FILE   (FILE '-' reads standard input)\n"
    "       pxldump --help | --version\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return kExitUnreadable;
}

int Help() {
  std::fputs(kUsage, stdout);
  std::printf(
      "\n"
      "Prints a PJL + PCL XL stream: its PJL lines, stream headers and one line\n"
      "per operator with its attributes and embedded-data sizes.\n"
      "\n"
      "  --check        check the structure only\n"
      "  --images DIR   write every image and raster pattern as a PNM file in DIR\n"
      "\n"
      "Exit codes: 0 well formed, 1 the stream has a fault (its offset and reason\n"
      "go to standard error) or the output cannot be written, 2 the file cannot be\n"
      "read or the command line is wrong.\n");
  return kExitOk;
}

int Run(int argc, char** argv) {
  bool check = false;
  const char* path = nullptr;
  const char* imagesDir = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return Help();
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("pxldump %s\n", ORQ_VERSION);
      return kExitOk;
    }
    if (std::strcmp(argv[i], "--check") == 0) {
      check = true;
    } else if (std::strcmp(argv[i], "--images") == 0) {
      if (i + 1 >= argc || imagesDir) {
        std::fprintf(stderr, "pxldump: option '--images' needs a folder, once\n");
        return Usage();
      }
      imagesDir = argv[++i];
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      std::fprintf(stderr, "pxldump: unknown option '%s'\n", argv[i]);
      return Usage();
    } else if (!path) {
      path = argv[i];
    } else {
      std::fprintf(stderr, "pxldump: give one FILE ('%s' is a second)\n", argv[i]);
      return Usage();
    }
  }
  if (!path) return Usage();

  std::vector<uint8_t> bytes;
  std::string why;
  if (!ReadAll(path, bytes, &why)) {
    std::fprintf(stderr, "pxldump: %s: %s\n", path, why.c_str());
    return kExitUnreadable;
  }
  const pxldump::Stream stream = pxldump::Decode(bytes);
  if (imagesDir) {
    const int status = RunImagesCommand(stream, bytes, imagesDir);
    if (stream.fault) std::fprintf(stderr, "pxldump: %s: %s\n", path, pxldump::FormatFault(*stream.fault).c_str());
    return status ? status : stream.fault ? kExitFault : kExitOk;
  }
  if (!check) Dump(stream);
  if (stream.fault) {
    std::fprintf(stderr, "pxldump: %s: %s\n", path, pxldump::FormatFault(*stream.fault).c_str());
    return kExitFault;
  }
  if (check) std::printf("%s: well formed, %zu operators\n", path, stream.operators.size());
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  int code = Run(argc, argv);
  // Output that did not get out is a failure, whatever came before.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "pxldump: standard output: %s\n", std::strerror(errno ? errno : EIO));
    return kExitFault;
  }
  return code;
}
