// Test support for watermarks: jobs on the sample models with the test
// fonts in the fonts folder, the definitions file written into the store,
// and the watermark's drawings and font records picked out of the decoded
// stream.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "job_test_fixture.h"
#include "test_fonts.h"
#include "watermark_internal.h"

namespace wmtest {

using jobtest::Bytes;

inline constexpr char kFontName[] = "WaterMarkFnt0000";

// One drawing of the watermark: the Text that follows SetFont of the
// watermark's font, with the cursor, spacing and settings before it.
struct Drawing {
  std::vector<int64_t> codes;
  std::vector<int64_t> dx, dy;  // empty when the Text has no such spacing
  int64_t x = 0, y = 0;         // the cursor
  double char_size = 0;
  int64_t char_angle = -1;  // the last SetCharAngle, -1 when none
  int64_t rop = -1;
};

inline std::vector<Drawing> Drawings(const pxldump::Stream& s) {
  std::vector<Drawing> out;
  bool in_font = false;
  Drawing d;
  for (const pxldump::Operator& op : s.operators) {
    if (op.code == pxl::op::SetFont) {
      const pxldump::Attribute* name = op.Find(pxl::attr::FontName);
      in_font = name && name->value.Text() == kFontName;
      if (in_font) d.char_size = op.Find(pxl::attr::CharSize)->value.Number();
    } else if (op.code == pxl::op::SetCharAngle) {
      d.char_angle = op.Find(pxl::attr::CharAngle)->value.Int();
    } else if (op.code == pxl::op::SetROP) {
      d.rop = op.Find(pxl::attr::ROP3)->value.Int();
    } else if (op.code == pxl::op::SetCursor) {
      d.x = op.Find(pxl::attr::Point)->value.Int(0);
      d.y = op.Find(pxl::attr::Point)->value.Int(1);
    } else if (op.code == pxl::op::Text && in_font) {
      d.codes = op.Find(pxl::attr::TextData)->value.ints;
      const pxldump::Attribute* x = op.Find(pxl::attr::XSpacingData);
      const pxldump::Attribute* y = op.Find(pxl::attr::YSpacingData);
      d.dx = x ? x->value.ints : std::vector<int64_t>{};
      d.dy = y ? y->value.ints : std::vector<int64_t>{};
      out.push_back(d);
    } else if (op.code == pxl::op::EndPage) {
      in_font = false;
      d = Drawing{};
    }
  }
  return out;
}

inline size_t Count(const pxldump::Stream& s, uint8_t code) {
  size_t n = 0;
  for (const pxldump::Operator& op : s.operators) n += op.code == code;
  return n;
}

// Operator codes in stream order, of the listed kinds only.
inline std::string Sequence(const pxldump::Stream& s, std::initializer_list<std::pair<uint8_t, char>> kinds) {
  std::string out;
  for (const pxldump::Operator& op : s.operators)
    for (const auto& k : kinds)
      if (op.code == k.first) out += k.second;
  return out;
}

// The character codes of every ReadChar, in order.
inline std::vector<int64_t> CharCodes(const pxldump::Stream& s) {
  std::vector<int64_t> out;
  for (const pxldump::Operator& op : s.operators)
    if (op.code == pxl::op::ReadChar) out.push_back(op.Find(pxl::attr::CharCode)->value.Int());
  return out;
}

inline std::vector<int64_t> Codes(const std::u16string& text) {
  return std::vector<int64_t>(text.begin(), text.end());
}

class WatermarkTest : public jobtest::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    ASSERT_TRUE(orq_test::InstallDejaVu("DejaVuSans.ttf"));
    ASSERT_TRUE(orq_test::InstallDejaVu("DejaVuSans-Bold.ttf"));
  }
  void TearDown() override {
    plugin_.reset();
    defaults_.reset();
    JobTest::TearDown();
  }

  // A printer of `model`; its plug-in gives no watermark unless `answers`
  // configures it otherwise.
  HANDLE Printer(const std::u16string& name, const char* model, const std::string& answers = "GetWmarkParams=0") {
    HANDLE p = Install(name, model);
    plugin_ = std::make_unique<orq_test::TestPlugin>(plugin_path_);
    plugin_->Configure(answers);
    defaults_.reset(ENV_MakePrinterDefaults(p));
    EXPECT_TRUE(defaults_);
    return p;
  }

  // A job of `pages` pages, each with `content`, on the defaults with
  // watermark `number` and the edit.
  template <typename Edit>
  pxldump::Stream Print(HANDLE printer, int pages, WORD number, Edit edit, const Bytes& content = {}) {
    Bytes dm(reinterpret_cast<BYTE*>(defaults_.get()), reinterpret_cast<BYTE*>(defaults_.get()) + 548);
    auto* d = reinterpret_cast<tagDRVDEVMODE*>(dm.data());
    d->wWatermark = number;
    edit(d);
    jobtest::Job job(printer, d, OutputPath());
    EXPECT_TRUE(job.Start());
    format_ = job.pdev().PaperFormat;
    for (int i = 0; i < pages; ++i) EXPECT_TRUE(job.Page(content)) << "page " << i + 1;
    EXPECT_TRUE(job.End());
    output_ = job.Output();
    pxldump::Stream s = pxldump::Decode(output_);
    EXPECT_TRUE(s.ok()) << (s.fault ? pxldump::FormatFault(*s.fault) : "");
    return s;
  }
  pxldump::Stream Print(HANDLE printer, int pages, WORD number) {
    return Print(printer, pages, number, [](tagDRVDEVMODE*) {});
  }

  // The centre of the printable area plus an offset (1/720 inch), in
  // device pixels at 600 dpi.
  int64_t CentreX(LONG offset = 0) const { return 600LL * format_.lPrintWidth / 1440 + 600LL * offset / 720; }
  int64_t CentreY(LONG offset = 0) const { return 600LL * format_.lPrintLength / 1440 + 600LL * offset / 720; }

  static void WriteIni(const std::u16string& name, const std::string& text) {
    jobtest::WriteStoreFile(u"C:\\WINDOWS\\" + name, text);
  }

  std::unique_ptr<orq_test::TestPlugin> plugin_;
  jobtest::OwnedDevmode defaults_;
  tagPAPERFORMAT format_{};
  Bytes output_;
};

}  // namespace wmtest
