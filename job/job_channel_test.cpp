// The job channel's reading side: records of every type against their
// sizes, the devmode copy's run-time fields, the output-failed latch, the
// plug-in's writes and the abort of a job at its first page.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "job_test_fixture.h"
#include "settings/oem_host.h"

namespace {

using jobtest::Bytes;
using jobtest::Job;
using jobtest::JobTest;
using jobtest::OwnedDevmode;

class ChannelTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    printer_ = Install(u"Quire 45C");
    dm_.reset(ENV_MakePrinterDefaults(printer_));
    ASSERT_TRUE(dm_);
  }
  void TearDown() override {
    dm_.reset();
    JobTest::TearDown();
  }

  HANDLE printer_ = 0;
  OwnedDevmode dm_;
};

BOOL WriteRecord(PSPLJOB job, const Bytes& record, DWORD* written = nullptr) {
  DWORD w = 0xDEAD;
  BOOL ok = DrvSplWritePrinter(job, const_cast<BYTE*>(record.data()), static_cast<DWORD>(record.size()), &w);
  if (written) *written = w;
  return ok;
}

Bytes Record(BYTE type, const void* payload, size_t n) {
  Bytes r(n + 1);
  r[0] = type;
  if (n) std::memcpy(r.data() + 1, payload, n);
  return r;
}

// Every record type against payloads too short, too long or claiming more
// than they hold: refused, nothing read beyond the record (ASan watches),
// and the job goes on to print whole.
TEST_F(ChannelTest, RecordsAreCheckedAgainstTheirTypesSize) {
  struct Case {
    const char* what;
    std::function<Bytes(Job&)> record;
    BOOL answer;
  };
  const Case cases[] = {
      {"empty record", [](Job&) { return Bytes{}; }, FALSE},
      {"device record of one byte",
       [](Job&) {
         return Bytes{1, 0x58};
       },
       FALSE},
      {"device record one byte short", [](Job& j) { return Record(1, &j.pdev(), sizeof(PDEV) - 1); }, FALSE},
      {"device record one byte long",
       [](Job& j) {
         Bytes r = Record(1, &j.pdev(), sizeof(PDEV));
         r.push_back(0);
         return r;
       },
       FALSE},
      {"device record without its second signature",
       [](Job& j) {
         PDEV copy = j.pdev();
         copy.dwSignature2 = 0;
         return Record(1, &copy, sizeof copy);
       },
       FALSE},
      {"devmode of the public part only", [](Job& j) { return Record(2, j.dm(), 220); }, FALSE},
      {"devmode claiming plug-in data it does not carry",
       [](Job& j) {
         Bytes r = Record(2, j.dm(), 548);
         reinterpret_cast<tagDRVDEVMODE*>(r.data() + 1)->dmPublic.dmDriverExtra = 400;
         return r;
       },
       FALSE},
      {"devmode whose private size word is wrong",
       [](Job& j) {
         Bytes r = Record(2, j.dm(), 548);
         reinterpret_cast<tagDRVDEVMODE*>(r.data() + 1)->wDevmodeSize = 0x7FFF;
         return r;
       },
       FALSE},
      {"devmode with a public size below its header",
       [](Job& j) {
         Bytes r = Record(2, j.dm(), 548);
         reinterpret_cast<tagDRVDEVMODE*>(r.data() + 1)->dmPublic.dmSize = 10;
         return r;
       },
       FALSE},
      {"document name of one byte",
       [](Job&) {
         return Bytes{8, 'x'};
       },
       TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Job job(printer_, dm_.get(), OutputPath());
    ASSERT_TRUE(job.Start());
    EXPECT_EQ(WriteRecord(job.job(), c.record(job)), c.answer);
    // A refused devmode leaves the job without a copy until the next one.
    job.SendDevice();
    job.SendDevmode();
    EXPECT_TRUE(job.Page());
    EXPECT_TRUE(job.End());
    pxldump::Stream s = pxldump::Decode(job.Output());
    EXPECT_TRUE(s.ok()) << (s.fault ? pxldump::FormatFault(*s.fault) : "");
    EXPECT_EQ(jobtest::Framing(s), "B:1 E");
  }
}

TEST_F(ChannelTest, NullRecordAndNullJob) {
  Job job(printer_, dm_.get(), OutputPath());
  ASSERT_TRUE(job.Start());
  DWORD written = 7;
  EXPECT_FALSE(DrvSplWritePrinter(job.job(), nullptr, 5, &written));
  EXPECT_TRUE(DrvSplWritePrinter(nullptr, nullptr, 5, &written));
  EXPECT_TRUE(DrvSplWritePrinter(job.job(), const_cast<char*>("\x08"), 1, nullptr));
  EXPECT_TRUE(DrvSplStartPage(nullptr));
  EXPECT_TRUE(DrvSplEndPage(nullptr));
  DrvSplEndDoc(nullptr);
  DrvSplClose(nullptr);
  DrvSplAbort(nullptr);
}

// Without a devmode copy no page can be framed: the page and its data are
// refused, and the page end does nothing.
TEST_F(ChannelTest, JobWithoutDevmodeCopyRefusesPagesAndData) {
  Job job(printer_, dm_.get(), OutputPath());
  ASSERT_TRUE(job.Start());
  ASSERT_TRUE(job.SendDevice());  // frees the copy; no devmode follows
  EXPECT_FALSE(DrvSplStartPage(job.job()));
  DWORD written = 0;
  EXPECT_FALSE(WriteRecord(job.job(), Record(4, "abc", 3), &written));
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(DrvSplEndPage(job.job()));
  EXPECT_FALSE(job.End());
  EXPECT_TRUE(job.Output().empty());
}

// The copy is the job's own: the sender's owner, handles and plug-in
// session are gone, the owner is the per-job record, and the plug-in data
// begins at 548 exactly when the devmode claims more than 548 bytes.
TEST_F(ChannelTest, DevmodeCopyOwnsNothingOfTheSender) {
  for (WORD extra : {WORD{328}, WORD{329}, WORD{340}}) {
    SCOPED_TRACE(extra);
    Bytes dm(220u + extra);
    std::memcpy(dm.data(), dm_.get(), 548);
    auto* d = reinterpret_cast<tagDRVDEVMODE*>(dm.data());
    d->dmPublic.dmDriverExtra = extra;
    d->pOwner = 0x12345678;
    d->hDeviceInfo = 0x2345;
    d->lpLongName = 0x3456;
    d->hOEMSession = 77;
    d->lpOEMFuncs = 0x4567;
    Job job(printer_, d, OutputPath());
    ASSERT_TRUE(job.Start());
    tagDRVDEVMODE* copy = job.rec()->pdm;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->pOwner, job.rec()->hSelf);
    EXPECT_EQ(JobRecordFromOwner(copy->pOwner), job.rec());
    EXPECT_EQ(copy->hDeviceInfo, 0u);
    EXPECT_EQ(copy->lpLongName, 0u);
    EXPECT_EQ(copy->hOEMSession, 0u);
    EXPECT_EQ(copy->lpOEMFuncs, 0u);
    EXPECT_EQ(copy->hPrinter, printer_);
    BYTE* cust = ENV_CustData(copy);
    if (extra == 328) {
      EXPECT_EQ(cust, nullptr);
    } else {
      EXPECT_EQ(cust, reinterpret_cast<BYTE*>(copy) + 548);
    }
    EXPECT_TRUE(job.End());
  }
}

TEST_F(ChannelTest, LongPrinterNameIsAttachedFromThirtyTwoCharacters) {
  for (size_t length : {size_t{31}, size_t{32}}) {
    SCOPED_TRACE(length);
    std::u16string name(length, u'q');
    HANDLE p = Install(name);
    OwnedDevmode dm(ENV_MakePrinterDefaults(p));
    ASSERT_TRUE(dm);
    Job job(p, dm.get(), OutputPath());
    ASSERT_TRUE(job.Start());
    HGLOBAL long_name = job.rec()->pdm->lpLongName;
    if (length == 31) {
      EXPECT_EQ(long_name, 0u);
    } else {
      ASSERT_NE(long_name, 0u);
      auto* text = static_cast<LPCWSTR>(GlobalLock(long_name));
      EXPECT_EQ(std::u16string(text), name);
      GlobalUnlock(long_name);
    }
    EXPECT_TRUE(job.End());
  }
}

TEST_F(ChannelTest, DocumentNameKeepsWholeCharactersAndReplacesTheLastOne) {
  Job job(printer_, dm_.get(), OutputPath());
  ASSERT_TRUE(job.Start(u""));
  const char16_t first[] = u"abc";
  Bytes odd = Record(8, first, 7);  // three characters and half a fourth
  ASSERT_TRUE(WriteRecord(job.job(), odd));
  HGLOBAL h = job.job()->hName;
  ASSERT_NE(h, 0u);
  EXPECT_EQ(std::u16string(static_cast<LPCWSTR>(GlobalLock(h))), u"abc");
  GlobalUnlock(h);
  const char16_t second[] = u"Report";
  ASSERT_TRUE(WriteRecord(job.job(), Record(8, second, 12)));
  h = job.job()->hName;
  EXPECT_EQ(std::u16string(static_cast<LPCWSTR>(GlobalLock(h))), u"Report");
  GlobalUnlock(h);
  EXPECT_EQ(job.rec()->pdm->hJobName, h);
  EXPECT_TRUE(job.End());
}

// A write that fails or writes short latches the failure: nothing more is
// written, a device record does not clear it, later pages are refused and
// the document's end reports it.
TEST_F(ChannelTest, OutputFailureLatchesAndIsReported) {
  struct Case {
    const char* what;
    uint32_t partial;
  };
  for (const Case& c : {Case{"failed write", 0}, Case{"short write", 3}}) {
    SCOPED_TRACE(c.what);
    Job job(printer_, dm_.get(), OutputPath());
    ASSERT_TRUE(job.Start());
    OrqFailWritePrinter(0, 1, c.partial);
    EXPECT_FALSE(job.Page());  // the job header's first line fails
    EXPECT_TRUE(job.rec()->dwStatus & kStatusOutputFailed);
    job.pdev().dwFlags = 0;
    job.SendDevice();
    job.SendDevmode();
    EXPECT_TRUE(job.rec()->dwStatus & kStatusOutputFailed);
    DWORD written = 99;
    EXPECT_FALSE(WriteRecord(job.job(), Record(4, "abcd", 4), &written));
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(DrvSplStartPage(job.job()));
    EXPECT_FALSE(job.End());
    EXPECT_EQ(job.Output().size(), c.partial);
  }
}

// The graphics library's own failure, carried in its device record, joins
// the latch.
TEST_F(ChannelTest, DeviceRecordCarriesTheSendersFailure) {
  Job job(printer_, dm_.get(), OutputPath());
  ASSERT_TRUE(job.Start());
  job.pdev().dwFlags |= kPdevOutputFailed;
  job.SendDevice();
  job.SendDevmode();
  EXPECT_FALSE(DrvSplStartPage(job.job()));
  EXPECT_FALSE(job.End());
}

TEST_F(ChannelTest, PluginWritesReachOnlyTheirOwnersJob) {
  Job job(printer_, dm_.get(), OutputPath());
  ASSERT_TRUE(job.Start());
  ASSERT_TRUE(job.Page());
  tagDRVDEVMODE* copy = job.rec()->pdm;
  const BYTE bytes[] = "@PJL COMMENT plug-in\n";
  EXPECT_EQ(PDLDeviceWrite(nullptr, bytes, 5), 0);
  EXPECT_EQ(PDLDeviceWrite(copy, nullptr, 5), 0);
  EXPECT_EQ(PDLDeviceWrite(copy, bytes, 0), 0);
  EXPECT_EQ(PDLDeviceWrite(copy, bytes, -1), 0);
  // An owner that names no job record: another block, or a stale handle.
  tagDRVDEVMODE foreign = *copy;
  HGLOBAL other = GlobalAlloc(GHND, sizeof(_UMPDDATA));
  foreign.pOwner = other;
  EXPECT_EQ(PDLDeviceWrite(&foreign, bytes, 5), 0);
  GlobalFree(other);
  foreign.pOwner = 0;
  EXPECT_EQ(PDLDeviceWrite(&foreign, bytes, 5), 0);
  EXPECT_EQ(PDLDeviceWrite(copy, bytes, 5), 1);
  EXPECT_TRUE(job.End());
}

// A plug-in that refuses the document: its abort hook runs with the
// session it opened, the page is refused, and so is every later page,
// without the start hook being asked again and without a byte of output.
TEST_F(ChannelTest, RefusedStartAbortsTheWholeJob) {
  orq_test::TestPlugin plugin(plugin_path_);
  ASSERT_TRUE(plugin);
  plugin.Configure("StartDoc=0");
  Job job(printer_, dm_.get(), OutputPath());
  ASSERT_TRUE(job.Start());
  plugin.Reset();
  plugin.Configure("StartDoc=0");
  EXPECT_FALSE(DrvSplStartPage(job.job()));
  EXPECT_TRUE(job.job()->dwState & kJobAborted);
  EXPECT_FALSE(DrvSplStartPage(job.job()));
  EXPECT_FALSE(WriteRecord(job.job(), Record(4, "xy", 2)));
  job.End();
  std::string log = plugin.Log();
  EXPECT_NE(log.find("StartDoc"), std::string::npos) << log;
  EXPECT_EQ(log.find("StartDoc"), log.rfind("StartDoc")) << log;
  // The abort hook ran inside the job's session.
  EXPECT_NE(log.find("AbortDoc session="), std::string::npos) << log;
  EXPECT_EQ(log.find("AbortDoc session=0\n"), std::string::npos) << log;
  EXPECT_TRUE(job.Output().empty());
  EXPECT_EQ(OEMLiveTableCount(), 0u);
}

}  // namespace

namespace {

// A failed or short spooler write at any point of a job is reported by one
// of the job's calls: no job with a hole in its output passes as printed.
TEST_F(ChannelTest, SpoolerWriteFailureAtEachPointIsReported) {
  // A page's own data: a rectangle (ubyte_box, Rectangle).
  const Bytes content = {0xE0, 0x00, 0x00, 0x10, 0x10, 0xF8, 0x42, 0xA0};
  auto run = [&](bool* reported) {
    Job job(printer_, dm_.get(), OutputPath());
    bool ok = job.Start();
    for (int i = 0; i < 3; ++i) ok = job.Page(content) && ok;
    ok = job.End() && ok;
    *reported = !ok;
    return job.Output();
  };
  bool reported = true;
  const Bytes clean = run(&reported);
  ASSERT_FALSE(reported);
  ASSERT_FALSE(clean.empty());
  for (uint32_t partial : {0u, 1u}) {
    uint32_t k = 0;
    for (;; ++k) {
      SCOPED_TRACE(testing::Message() << "write " << k << " partial " << partial);
      ASSERT_LT(k, 1000u);
      OrqFailWritePrinter(k, 1, partial);
      const Bytes out = run(&reported);
      OrqFailWritePrinter(0, 0, 0);
      if (out == clean) {
        EXPECT_FALSE(reported);
        break;  // k is past the job's last write
      }
      EXPECT_TRUE(reported);
      EXPECT_LT(out.size(), clean.size());
    }
    EXPECT_GT(k, 10u);
  }
}

}  // namespace

namespace {

// A job closed without its document end (also after its devmode copy went)
// ends the plug-in's job as aborted and keeps no plug-in table.
TEST_F(ChannelTest, CloseWithoutDocumentEndAbortsThePluginJob) {
  for (bool drop_devmode : {false, true}) {
    SCOPED_TRACE(drop_devmode);
    orq_test::TestPlugin plugin(plugin_path_);
    ASSERT_TRUE(plugin);
    {
      Job job(printer_, dm_.get(), OutputPath());
      ASSERT_TRUE(job.Start());
      ASSERT_TRUE(job.Page());
      if (drop_devmode) job.SendDevice();
      EXPECT_NE(OEMLiveTableCount(), 0u);
    }  // closed here, without DrvSplEndDoc
    EXPECT_NE(plugin.Log().find("AbortDoc"), std::string::npos) << plugin.Log();
    EXPECT_EQ(OEMLiveTableCount(), 0u);
  }
}

}  // namespace
