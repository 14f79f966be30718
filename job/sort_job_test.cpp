// Reordered jobs end to end through the job exports: every page carries its
// number (a comment "pN" as its content), and the decoded output must show
// the sheets, sides and halves where each order puts them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "job_test_fixture.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "sort_internal.h"

namespace {

using jobtest::Bytes;
using jobtest::Job;
using jobtest::JobTest;
using jobtest::OwnedDevmode;

using Edit = std::function<void(tagDRVDEVMODE*)>;

// Page data that names its page: a PCL XL comment "p<N>".
Bytes Marker(int page) {
  const std::string text = "p" + std::to_string(page);
  Bytes b = {0xC8, 0xC1, static_cast<BYTE>(text.size()), 0};
  b.insert(b.end(), text.begin(), text.end());
  b.insert(b.end(), {0xF8, static_cast<BYTE>(pxl::attr::CommentData), static_cast<BYTE>(pxl::op::Comment)});
  return b;
}

// The sides of a decoded job in order, "/" between them: each side its
// page numbers in order ("-" for a side with none), "," between them.
std::string SideOrder(const pxldump::Stream& s) {
  std::string out;
  std::string side;
  bool open = false;
  for (const pxldump::Operator& op : s.operators) {
    if (op.code == pxl::op::BeginPage) {
      open = true;
      side.clear();
    } else if (op.code == pxl::op::Comment && open) {
      const pxldump::Attribute* a = op.Find(pxl::attr::CommentData);
      const std::string text = a ? a->value.Text() : "";
      if (text.size() > 1 && text[0] == 'p' && text[1] >= '0' && text[1] <= '9') {
        if (!side.empty()) side += ",";
        side += text.substr(1);
      }
    } else if (op.code == pxl::op::EndPage && open) {
      if (!out.empty()) out += "/";
      out += side.empty() ? "-" : side;
      open = false;
    }
  }
  return out;
}

class SortJobTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    printer_ = Install(u"Quire 45C");
    defaults_.reset(ENV_MakePrinterDefaults(printer_));
    ASSERT_TRUE(defaults_);
    plugin_ = std::make_unique<orq_test::TestPlugin>(plugin_path_);
  }
  void TearDown() override {
    OrqFailFileWrites(nullptr, 0);
    plugin_.reset();
    defaults_.reset();
    JobTest::TearDown();
  }

  // A job of `pages` numbered pages on the defaults changed by `edit`;
  // answers whether every page and the end succeeded.
  bool Print(int pages, const Edit& edit = {}) {
    Bytes dm(reinterpret_cast<BYTE*>(defaults_.get()), reinterpret_cast<BYTE*>(defaults_.get()) + 548);
    auto* d = reinterpret_cast<tagDRVDEVMODE*>(dm.data());
    if (edit) edit(d);
    Job job(printer_, d, OutputPath());
    if (!job.Start()) return false;
    bool ok = true;
    for (int i = 0; i < pages && ok; ++i) ok = job.Page(Marker(i + 1)) != FALSE;
    ok = job.End() != FALSE && ok;
    output_ = job.Output();
    return ok;
  }

  pxldump::Stream Decoded() {
    pxldump::Stream s = pxldump::Decode(output_);
    EXPECT_TRUE(s.ok()) << (s.fault ? pxldump::FormatFault(*s.fault) : "");
    return s;
  }

  HANDLE printer_ = 0;
  OwnedDevmode defaults_;
  std::unique_ptr<orq_test::TestPlugin> plugin_;
  Bytes output_;
};

TEST_F(SortJobTest, Explore) {
  struct Case {
    const char* what;
    Edit edit;
  };
  const Case cases[] = {
      {"booklet rev", [](tagDRVDEVMODE* d) { d->wBookletMode = 1; d->wPaperDest = 1; }},
      {"booklet stapler", [](tagDRVDEVMODE* d) { d->wBookletMode = 1; d->wPaperDest = 2; }},
      {"reverse simplex", [](tagDRVDEVMODE* d) { d->wPaperDest = 1; }},
      {"reverse duplex", [](tagDRVDEVMODE* d) { d->wPaperDest = 1; d->dmPublic.dmDuplex = 2; }},
      {"interleave 7", [](tagDRVDEVMODE* d) { d->wBookletMode = 7; d->wInterleaveTray = 4; }},
      {"interleave 8", [](tagDRVDEVMODE* d) { d->wBookletMode = 8; d->wInterleaveTray = 4; }},
      {"interleave 8 duplex", [](tagDRVDEVMODE* d) { d->wBookletMode = 8; d->wInterleaveTray = 4; d->dmPublic.dmDuplex = 2; }},
      {"bundles 2", [](tagDRVDEVMODE* d) { d->wBookletMode = 4; d->bBundleSize = 2; }},
      {"cut stack", [](tagDRVDEVMODE* d) { d->wBookletMode = 3; }},
      {"half", [](tagDRVDEVMODE* d) { d->wBookletMode = 2; }},
  };
  for (const Case& c : cases) {
    for (int n : {1, 2, 3, 5, 9}) {
      ASSERT_TRUE(Print(n, c.edit));
      pxldump::Stream s = Decoded();
      std::printf("%s %d: %s   [%s]\n", c.what, n, SideOrder(s).c_str(), jobtest::Framing(s).c_str());
    }
  }
}

}  // namespace
