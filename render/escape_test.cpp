// Driver escapes with short, exact and long buffers.
#include <cstring>

#include "gfx_test_fixture.h"

namespace {

using gfxtest::GfxTest;

class EscapeTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    printer_ = &Install(gfxtest::kQuire30);
    dev_ = Enable(*printer_);
    ASSERT_NE(dev_.pdev, nullptr);
  }
  gfxtest::Printer* printer_ = nullptr;
  Device dev_;
};

TEST_F(EscapeTest, QueryEscSupport) {
  const struct {
    DWORD escape;
    ULONG answer;
  } rows[] = {{SETCOPYCOUNT, 9999}, {QUERYESCSUPPORT, 1}, {PASSTHROUGH, 1}, {4096, 0}, {0, 0}};
  for (const auto& r : rows) {
    DWORD in = r.escape;
    EXPECT_EQ(DrvEscape(&dev_.so, QUERYESCSUPPORT, sizeof in, &in, 0, nullptr), r.answer) << r.escape;
    // No device record is needed.
    EXPECT_EQ(DrvEscape(nullptr, QUERYESCSUPPORT, sizeof in, &in, 0, nullptr), r.answer) << r.escape;
  }
  // A short or missing input is not read.
  BYTE shortIn[3] = {17, 0, 0};
  SetLastError(0);
  EXPECT_EQ(DrvEscape(&dev_.so, QUERYESCSUPPORT, sizeof shortIn, shortIn, 0, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DrvEscape(&dev_.so, QUERYESCSUPPORT, 4, nullptr, 0, nullptr), 0u);
  // Unknown escapes answer 0.
  EXPECT_EQ(DrvEscape(&dev_.so, 4096, 0, nullptr, 0, nullptr), 0u);
}

TEST_F(EscapeTest, SetCopyCount) {
  const struct {
    DWORD asked;
    SHORT stored;
  } rows[] = {{0, 1}, {5, 5}, {9999, 9999}, {20000, 9999}, {0xFFFFFFFF, 9999}, {0x80000000, 9999}};
  for (const auto& r : rows) {
    DWORD in = r.asked;
    DWORD out = 0;
    EXPECT_EQ(DrvEscape(&dev_.so, SETCOPYCOUNT, sizeof in, &in, sizeof out, &out), 1u) << r.asked;
    EXPECT_EQ(dev_.pdev->pdm->dmPublic.dmCopies, r.stored) << r.asked;
    EXPECT_EQ(out, static_cast<DWORD>(r.stored)) << r.asked;
  }
  // An output buffer too small for the count is left alone.
  DWORD in = 3;
  BYTE out[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(DrvEscape(&dev_.so, SETCOPYCOUNT, sizeof in, &in, 2, out), 1u);
  EXPECT_EQ(dev_.pdev->pdm->dmPublic.dmCopies, 3);
  EXPECT_EQ(out[0], 0xAA);
  EXPECT_EQ(out[1], 0xAA);
  // Without an input, or a short one: nothing changes.
  SetLastError(0);
  EXPECT_EQ(DrvEscape(&dev_.so, SETCOPYCOUNT, 0, nullptr, 0, nullptr), static_cast<ULONG>(-1));
  BYTE shortIn[2] = {9, 0};
  EXPECT_EQ(DrvEscape(&dev_.so, SETCOPYCOUNT, sizeof shortIn, shortIn, 0, nullptr), static_cast<ULONG>(-1));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(dev_.pdev->pdm->dmPublic.dmCopies, 3);
}

TEST_F(EscapeTest, PassThrough) {
  ASSERT_TRUE(DrvStartDoc(&dev_.so, nullptr, 1));
  ASSERT_TRUE(DrvStartPage(&dev_.so));
  struct Row {
    std::vector<BYTE> in;
    ULONG answer;
    const char* written;
  };
  const Row rows[] = {
      {{0, 0}, 0, ""},                                      // a count of 0 writes nothing
      {{3, 0, 'a', 'b', 'c'}, 3, "abc"},                    // exactly what was handed in
      {{2, 0, 'd', 'e', 'f', 'g'}, 2, "de"},                // a longer buffer: only the count
      {{5, 0, 'h', 'i', 'j'}, static_cast<ULONG>(-1), ""},  // the count overruns the buffer
      {{9}, static_cast<ULONG>(-1), ""},                    // no room for the count itself
  };
  std::string expected;
  for (const Row& r : rows) {
    std::vector<BYTE> in = r.in;
    EXPECT_EQ(DrvEscape(&dev_.so, PASSTHROUGH, static_cast<ULONG>(in.size()), in.data(), 0, nullptr), r.answer);
    expected += r.written;
  }
  DevWrite(dev_.pdev, nullptr, kDevWriteFlush);
  std::vector<BYTE> out = Output(*printer_);
  EXPECT_EQ(std::string(out.begin(), out.end()), expected);
  // After the output failed nothing is reported as written.
  dev_.pdev->dwFlags |= kPdevOutputFailed;
  BYTE in[] = {2, 0, 'x', 'y'};
  EXPECT_EQ(DrvEscape(&dev_.so, PASSTHROUGH, sizeof in, in, 0, nullptr), static_cast<ULONG>(-1));
  out = Output(*printer_);
  EXPECT_EQ(std::string(out.begin(), out.end()), expected);
}

}  // namespace
