// orqprint options as scripts read it, and options that take named
// choices as a user says them (the numbers still work).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "orqprint_fixture.h"
#include "run_program.h"
#include "temp_root.h"

namespace fs = std::filesystem;

namespace {

using orq_test::e2e::Models;

// Installs one printer per test and reads back the table that the options command prints for it.
// Listed runs the command and splits each line after the header into a name and the remaining
// text, and Default picks the current value out of those rows. The tests check the shape of that
// table, then change settings with the set command and read them back through Default.
class OptionsTest : public orq_test::OrqprintFixture {
 protected:
  // A failed install is fatal here, so the test body does not run without its printer.
  void SetUp() override { ASSERT_EQ(Run({"install", (Models() / "quire45c.pdd").string(), "--quiet"}).exit_code, 0); }
  // OPTION -> the rest of its line.
  std::vector<std::pair<std::string, std::string>> Listed(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"options", "quire45c"};
    args.insert(args.end(), extra.begin(), extra.end());
    orq_test::ProgramResult r = Run(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::pair<std::string, std::string>> rows;
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
      // A line that starts with a blank gives an empty name, which is how OneOptionALine spots a
      // wrapped line. A line with no blank is all name, with an empty rest.
      size_t blank = line.find(' ');
      rows.push_back({line.substr(0, blank), blank == std::string::npos ? "" : line.substr(blank)});
    }
    return rows;
  }
  std::string Default(const std::string& option) {
    for (const auto& [name, rest] : Listed()) {
      if (name == option) {
        std::istringstream words(rest);
        std::string value;
        words >> value;
        return value;
      }
    }
    // No expected value is "?", so an option missing from the table fails the comparison.
    return "?";
  }
};

// Not on a terminal every line is one option, its choices unwrapped.
TEST_F(OptionsTest, OneOptionALine) {
  const auto rows = Listed();
  ASSERT_GT(rows.size(), 30u);
  for (const auto& [name, rest] : rows) EXPECT_FALSE(name.empty()) << "a continuation line: " << rest;
  bool paper = false;
  for (const auto& [name, rest] : rows) {
    // The whole list has to be in one row and in this order, so wrapped choices would not match.
    if (name == "paper") paper = rest.find("A4, A3, A5, Letter, Tabloid, EnvDL, Monarch, UserSize, Custom") != std::string::npos;
  }
  EXPECT_TRUE(paper);
  orq_test::ProgramResult r = Run({"options", "quire45c", "--long"});
  EXPECT_NE(r.out.find("number of copies"), std::string::npos) << r.out;
  // A misspelt flag exits with 2, while a refused choice, as in the next test, exits with 1.
  EXPECT_EQ(Run({"options", "quire45c", "--lang"}).exit_code, 2);
}

TEST_F(OptionsTest, NamedChoicesAndTheirNumbers) {
  struct Case {
    const char* set;
    const char* option;
    const char* shown;
  };
  const Case cases[] = {
      {"booklet=booklet", "booklet", "booklet"},
      {"booklet=3", "booklet", "cut-and-stack"},
      {"booklet=off", "booklet", "off"},
      {"nup-corner=bottom-right", "nup-corner", "bottom-right"},
      {"nup-corner=1", "nup-corner", "top-right"},
      {"nup-order=down", "nup-order", "down"},
      {"front-cover-print=both-sides", "front-cover-print", "both-sides"},
      {"back-cover-print=4", "back-cover-print", "back-only"},
      {"duplex=long-edge", "duplex", "long-edge"},
      {"duplex=off", "duplex", "simplex"},
  };
  // Settings carry over from case to case. Repeated options expect a different value each time, as
  // booklet goes from booklet to cut-and-stack to off, so a set that changed nothing would show.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    orq_test::ProgramResult r = Run({"set", "quire45c", c.set});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Default(c.option), c.shown);
  }
  for (const char* wrong : {"booklet=9", "nup-corner=middle", "nup-order=2"}) {
    orq_test::ProgramResult r = Run({"set", "quire45c", wrong});
    EXPECT_EQ(r.exit_code, 1) << wrong;
    EXPECT_NE(r.err.find("is not a choice"), std::string::npos) << r.err;
  }
  // The search covers the choices as well as the current value, so "none" may not appear anywhere
  // in the duplex row.
  for (const auto& [name, rest] : Listed()) {
    if (name == "duplex") {
      EXPECT_EQ(rest.find("none"), std::string::npos) << rest;
    }
  }
}

}  // namespace
