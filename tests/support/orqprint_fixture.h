// orqprint run from the end-to-end tests on a store root of their own: the
// sample models, whole native files read and written, and a fixture whose
// Run() points orqprint at the test's root.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "temp_root.h"

// A namespace of its own, so that these names do not hide the platform's
// file calls of the same name inside orq_test.
namespace orq_test::e2e {

// The folder of the sample models of the source tree.
inline std::filesystem::path Models() {
  const char* src = std::getenv("ORQ_SOURCE_DIR");
  return std::filesystem::path(src ? src : ".") / "models";
}

// The bytes of a native file; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary);
  f << bytes;
}

}  // namespace orq_test::e2e

namespace orq_test {

class OrqprintFixture : public TempRootTest {
 protected:
  // orqprint with `args`, on this test's store root.
  ProgramResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--root", root_.path()});
    return RunProgram(BuiltProgram("orqprint"), args);
  }
  // A native path below the root.
  std::filesystem::path Path(const std::string& name) const { return std::filesystem::path(root_.path()) / name; }
  // A page script written below the root, by its path.
  std::filesystem::path Script(const std::string& name, const std::string& text) {
    e2e::WriteFile(Path(name), text);
    return Path(name);
  }
  // The DEFAULT column of an option in `orqprint options PRINTER`;
  // "<none>" when it is not listed.
  std::string Default(const std::string& printer, const std::string& option) {
    std::istringstream lines(Run({"options", printer}).out);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string name, value;
      words >> name >> value;
      if (name == option) return value;
    }
    return "<none>";
  }
};

}  // namespace orq_test
