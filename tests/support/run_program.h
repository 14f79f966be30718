// Running a program of the build (orqprint, the tools) from a test, with
// its arguments passed as they are (no shell), its output captured.
#pragma once

#include <string>
#include <vector>

namespace orq_test {

struct ProgramResult {
  int exit_code = -1;  // -1 when it did not exit normally
  std::string out;     // standard output
  std::string err;     // standard error
};

// The path of a program built into the build's bin/ folder.
std::string BuiltProgram(const char* name);

// Runs `program` with `args` and waits for it.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args);
// The same, with `input` as its standard input.
ProgramResult RunProgramWithInput(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& input);

}  // namespace orq_test
