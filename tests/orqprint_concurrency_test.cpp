// orqprint set run by several processes at once on one printer: each
// changes another option, and every change survives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "orqprint_fixture.h"
#include "run_program.h"
#include "temp_root.h"

namespace fs = std::filesystem;

namespace {

// Starts one orqprint process per option against the same printer, waits for them all, then reads
// each option back. Rounds alternate between two values, so from the second round on a lost change
// shows up as the previous round's value.
class ConcurrentSetTest : public orq_test::OrqprintFixture {
 protected:
  std::string Default(const std::string& option) { return OrqprintFixture::Default("quire30", option); }
};

TEST_F(ConcurrentSetTest, ChangesOfDifferentOptionsAllSurvive) {
  const fs::path models = orq_test::e2e::Models();
  orq_test::ProgramResult r = Run({"install", (models / "quire30.pdd").string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;

  struct Change {
    const char* option;
    const char* values[2];
  };
  const Change changes[] = {
      {"copies", {"3", "7"}},
      {"orientation", {"landscape", "portrait-180"}},
      {"collate", {"off", "on"}},
      {"gutter", {"40", "90"}},
  };
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::thread> runs;
    // Sized before the threads start: each writes only its own element, so no lock is needed.
    std::vector<orq_test::ProgramResult> results(std::size(changes));
    for (size_t i = 0; i < std::size(changes); ++i) {
      // i is copied because the loop moves on while the thread runs; round can be a reference, as
      // the joins come before it changes.
      runs.emplace_back([&, i] {
        const Change& c = changes[i];
        // copies is 3 in rounds 0 and 2, and 7 in rounds 1 and 3.
        results[i] = Run({"set", "quire30", std::string(c.option) + "=" + c.values[round % 2]});
      });
    }
    for (std::thread& t : runs) t.join();
    for (size_t i = 0; i < std::size(changes); ++i) {
      EXPECT_EQ(results[i].exit_code, 0) << results[i].err;
      EXPECT_EQ(Default(changes[i].option), changes[i].values[round % 2]) << changes[i].option;
    }
  }
}

}  // namespace
