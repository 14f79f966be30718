/*
 * Starts a program with fork and execv and collects its exit code and output. Both public calls go
 * through Run, which hands the child unlinked temporary files as its standard streams. As files,
 * unlike pipes, do not block a writer until someone reads, the parent can wait for the child first
 * and read everything afterwards.
 */
#include "run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace orq_test {

namespace {

// A temporary file for one captured stream: removed at once, read back
// through its descriptor.
int TempFd() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orq-run-XXXXXX";
  int fd = mkstemp(pattern.data());
  // The open descriptor keeps the data alive, so nothing is left behind even if the test crashes.
  if (fd >= 0) unlink(pattern.c_str());
  return fd;
}

std::string ReadAll(int fd) {
  std::string s;
  if (fd < 0) return s;
  // The child wrote through a duplicate that shares this file offset, which therefore stands at
  // the end.
  lseek(fd, 0, SEEK_SET);
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  close(fd);
  return s;
}

}  // namespace

std::string BuiltProgram(const char* name) {
  const char* build = std::getenv("ORQ_BINARY_DIR");
  return std::string(build ? build : ".") + "/bin/" + name;
}

namespace {

ProgramResult Run(const std::string& program, const std::vector<std::string>& args, const std::string* input) {
  ProgramResult r;
  int in = -1;
  if (input) {
    in = TempFd();
    if (in < 0 || write(in, input->data(), input->size()) != static_cast<ssize_t>(input->size())) return r;
    lseek(in, 0, SEEK_SET);
  }
  int out = TempFd(), err = TempFd();
  if (out < 0 || err < 0) return r;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int null = in >= 0 ? in : open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out, 1);
    dup2(err, 2);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails; _exit skips the exit handlers and stdio buffers inherited
    // from the test program.
    _exit(127);
  }
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  // A child killed by a signal leaves exit_code at -1.
  if (pid > 0 && WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  if (in >= 0) close(in);
  r.out = ReadAll(out);
  r.err = ReadAll(err);
  return r;
}

}  // namespace

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
  return Run(program, args, nullptr);
}

ProgramResult RunProgramWithInput(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& input) {
  return Run(program, args, &input);
}

}  // namespace orq_test
