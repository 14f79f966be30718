// Whole jobs end to end: every page gets its framing and lands on the side,
// sheet and size it should, whatever changes between pages.
#include <gtest/gtest.h>

#include "job_render_support.h"
#include "pxl_render.h"

namespace {

using job_render::Int;
using job_render::Job;
namespace op = pxl::op;
namespace attr = pxl::attr;

class FramingTest : public job_render::JobTest {};

// Duplex turned on after an odd number of pages starts a new sheet with its
// own BeginPage; turned off after a duplex front, the sheet gets a blank
// back side first.
TEST_F(FramingTest, DuplexChangeBetweenPagesKeepsEveryPageFramed) {
  const struct {
    const char* name;
    const char* script;
    size_t sides;         // BeginPage operators
    size_t duplexSides;   // of them with DuplexPageMode
  } cases[] = {
      {"on after one page",
       "page font-mapping=ForceHost\nrect 72 72 100 100 fill\npage duplex=long-edge\nrect 72 72 100 100 fill\n"
       "page\nrect 72 72 50 50 fill\n",
       3, 2},
      {"off after a duplex front",
       "page font-mapping=ForceHost duplex=long-edge\nrect 72 72 100 100 fill\npage duplex=simplex\n"
       "rect 72 72 100 100 fill\n",
       3, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Job j = Print("quire45c.pdd", c.script);
    ASSERT_EQ(j.run.exit_code, 0) << j.run.err;
    ASSERT_TRUE(j.stream.ok()) << pxldump::FormatFault(*j.stream.fault);
    const auto begins = j.All(op::BeginPage);
    EXPECT_EQ(begins.size(), c.sides);
    EXPECT_EQ(j.Count(op::EndPage), c.sides);
    size_t duplex = 0;
    for (const pxldump::Operator* b : begins) duplex += b->Find(attr::DuplexPageMode) != nullptr;
    EXPECT_EQ(duplex, c.duplexSides);
  }
}

}  // namespace
