// The switches of the driver's INI file: the PCL XL comment level copied
// into the printer data at every job start, and the job time report.
#include <gtest/gtest.h>

#include <string>

#include "job_test_fixture.h"
#include "platform/profile.h"
#include "settings/drvlib.h"

namespace {

using jobtest::Job;
using jobtest::JobTest;
using jobtest::OwnedDevmode;

DWORD g_tick = 0;
DWORD Tick() {
  return g_tick;
}

class DebugSwitchTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    printer_ = Install(u"Quire 45C");
    dm_.reset(ENV_MakePrinterDefaults(printer_));
    ASSERT_TRUE(dm_);
  }
  void TearDown() override {
    OrqSetTickSource(nullptr);
    OrqSetMessageBoxAnswer(0);
    dm_.reset();
    JobTest::TearDown();
  }

  std::string Log() {
    HANDLE f = CreateFileW(u"C:\\WINDOWS\\JOBTIME.LOG", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
    if (f == INVALID_HANDLE_VALUE) return "<none>";
    std::string text(GetFileSize(f, nullptr), '\0');
    DWORD got = 0;
    if (!text.empty()) ReadFile(f, text.data(), static_cast<DWORD>(text.size()), &got, nullptr);
    CloseHandle(f);
    text.resize(got);
    return text;
  }

  // A job of one page named `name` that starts at tick 1000 and closes at
  // tick 13500.
  void TimedJob(const std::u16string& name) {
    g_tick = 1000;
    OrqSetTickSource(&Tick);
    Job job(printer_, dm_.get(), OutputPath());
    ASSERT_TRUE(job.Start(name));
    ASSERT_TRUE(job.Page());
    g_tick = 13500;
    ASSERT_TRUE(job.End());
  }

  HANDLE printer_ = 0;
  OwnedDevmode dm_;
};

TEST_F(DebugSwitchTest, JobTimeBoxAndLog) {
  struct Case {
    const char* flags;
    std::u16string name;
    uint32_t boxes;
    const char* log;
  };
  const Case cases[] = {
      {nullptr, u"Doc", 0, "<none>"},
      {"1", u"Doc", 1, "<none>"},
      {"3", u"Short", 1, "12.500 : Short\r\n"},
      {"2", u"", 0, "12.500 : Short\r\n12.500 : (Unknown JobName)\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags ? c.flags : "none");
    ASSERT_TRUE(WritePrivateProfileStringW(u"DebugFlags", u"JOBTIME",
                                           c.flags ? OrqUtf8ToUtf16(c.flags).c_str() : nullptr, u"QuillPCL.INI"));
    const uint32_t before = OrqMessageBoxCount();
    TimedJob(c.name);
    EXPECT_EQ(OrqMessageBoxCount() - before, c.boxes);
    EXPECT_EQ(Log(), c.log);
  }
}

// The comment level of the INI file reaches the printer data at every job
// start, also when it is 0.
TEST_F(DebugSwitchTest, CommentLevelGoesIntoThePrinterData) {
  for (const char16_t* level : {u"2", u"0"}) {
    ASSERT_TRUE(WritePrivateProfileStringW(u"WritePDLComment", u"Write", level, u"QuillPCL.INI"));
    Job job(printer_, dm_.get(), OutputPath());
    ASSERT_TRUE(job.Start());
    DWORD type = 0, size = 0;
    BYTE* value = DRVLIB_GetPrinterData(printer_, RegKeys[REGKEY_WRITEPDLCOMMENT], &type, &size);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(type, REG_BINARY);
    ASSERT_EQ(size, 1u);
    EXPECT_EQ(value[0], level[0] - u'0');
    DRVLIB_FreeBlock(value);
    job.End();
  }
}

}  // namespace
