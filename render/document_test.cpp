// Documents and pages as the job library sees them, jobs started by a page,
// failures of the job library and of the output, and a reset that hands a
// running job to a new device record.
#include <cstring>

#include "gfx_test_fixture.h"
#include "render/job_channel.h"

namespace {

using gfxtest::GfxTest;
using orq_test::Spl;

// The dwFlags of a device record as it was sent.
DWORD SentFlags(const orq_test::SplEvent* e) {
  PDEV copy;
  std::memcpy(&copy, e->payload.data(), sizeof copy);
  return copy.dwFlags;
}

class DocumentTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    printer_ = &Install(gfxtest::kQuire30);
  }
  gfxtest::Printer* printer_ = nullptr;
};

TEST_F(DocumentTest, OnePageJobInTheOrderTheJobLibraryExpects) {
  Device d = Enable(*printer_);
  ASSERT_NE(d.pdev, nullptr);
  WCHAR name[] = u"Report";
  ASSERT_TRUE(DrvStartDoc(&d.so, name, 7));
  ASSERT_TRUE(DrvStartPage(&d.so));
  BYTE pass[] = {3, 0, 'P', 'X', 'L'};
  EXPECT_EQ(DrvEscape(&d.so, PASSTHROUGH, sizeof pass, pass, 0, nullptr), 3u);
  ASSERT_TRUE(DrvSendPage(&d.so));
  ASSERT_TRUE(DrvEndDoc(&d.so, 0));
  EXPECT_EQ(Spl().Trace(), "D 1 2 8 S 1 2 1 2 E N C");
  EXPECT_EQ(Spl().printer, printer_->handle);
  // Only the device record sent at the document start carries 0x10.
  auto devices = Spl().Records(SPLPKT_DEVICE);
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_TRUE(SentFlags(devices[0]) & kPdevSendingAtStartDoc);
  EXPECT_FALSE(SentFlags(devices[1]) & kPdevSendingAtStartDoc);
  EXPECT_FALSE(SentFlags(devices[2]) & kPdevSendingAtStartDoc);
  EXPECT_FALSE(d.pdev->dwFlags & kPdevSendingAtStartDoc);
  // The page data went straight to the spooler, between the job library's
  // calls.
  std::vector<BYTE> out = Output(*printer_);
  EXPECT_EQ(std::string(out.begin(), out.end()), "PXL");
  EXPECT_EQ(d.pdev->cPages, 1u);
  EXPECT_EQ(d.pdev->hJob, nullptr);
  EXPECT_EQ(Spl().open_jobs, 0);
  // The job's own state is gone; the name stays until the next document.
  EXPECT_EQ(d.pdev->pDithers, nullptr);
  EXPECT_EQ(d.pdev->apXfers[0], nullptr);
  EXPECT_EQ(std::u16string(d.pdev->pDocName), u"Report");

  // A second job without a name sends no name record.
  orq_test::ResetSpl();
  ASSERT_TRUE(DrvStartDoc(&d.so, nullptr, 8));
  EXPECT_EQ(Spl().Trace(), "D 1 2");
  EXPECT_EQ(d.pdev->pDocName, nullptr);
  ASSERT_TRUE(DrvEndDoc(&d.so, 0));
}

TEST_F(DocumentTest, JobSetUpAtTheDocumentStart) {
  Device d = Enable(*printer_);
  ASSERT_NE(d.pdev, nullptr);
  ASSERT_TRUE(DrvStartDoc(&d.so, nullptr, 1));
  const PDEV* pdev = d.pdev;
  EXPECT_TRUE(pdev->dwFlags & kPdevJobStarted);
  EXPECT_NE(pdev->pDibFuncs, nullptr);
  EXPECT_NE(pdev->pDithers, nullptr);
  EXPECT_EQ(pdev->xl.dwClassLevel, 21);       // the description's xl21
  ASSERT_NE(pdev->apXfers[2], nullptr);       // a monochrome job
  EXPECT_LT(pdev->Layout.nPagesPerSheet, 0);  // one page per sheet, nothing to place
  EXPECT_EQ(pdev->Layout.pCurSubPage, &pdev->Layout.CurSubPage);
  // What an earlier page left selected is forgotten at the page start.
  d.pdev->bColorObjectType = 2;
  d.pdev->xl.bFillMode = 1;
  ASSERT_TRUE(DrvStartPage(&d.so));
  EXPECT_EQ(pdev->bColorObjectType, 255);
  EXPECT_EQ(pdev->xl.bFillMode, kPxlUnknownMode);
  EXPECT_TRUE(pdev->dwFlags & kPdevPageStarted);
  EXPECT_EQ(pdev->bPageState & (kPageOpen | kPageOpenDoc | kPageStarting), kPageOpen | kPageOpenDoc | kPageStarting);
  EXPECT_EQ(pdev->xl.dwPageFlags, kPageFlagsAtPageStart);
  ASSERT_TRUE(DrvSendPage(&d.so));
  EXPECT_FALSE(pdev->bPageState & kPageOpen);
  ASSERT_TRUE(DrvEndDoc(&d.so, 0));
  EXPECT_EQ(pdev->dwFlags & (kPdevJobStarted | kPdevPageStarted), 0u);
}

TEST_F(DocumentTest, PageWithoutDocumentStartOpensAndSetsUpTheJob) {
  Device d = Enable(*printer_);
  ASSERT_NE(d.pdev, nullptr);
  ASSERT_TRUE(DrvStartPage(&d.so));
  EXPECT_EQ(Spl().Trace(), "D 1 2 S 1 2");
  EXPECT_NE(d.pdev->pDibFuncs, nullptr);
  EXPECT_NE(d.pdev->pDithers, nullptr);
  EXPECT_NE(d.pdev->apXfers[0], nullptr);
  EXPECT_EQ(d.pdev->xl.dwClassLevel, 21);
  ASSERT_TRUE(DrvSendPage(&d.so));
  ASSERT_TRUE(DrvEndDoc(&d.so, 0));
  EXPECT_EQ(Spl().open_jobs, 0);
}

TEST_F(DocumentTest, RefusalsOfTheJobLibrary) {
  Device d = Enable(*printer_);
  ASSERT_NE(d.pdev, nullptr);
  Spl().refuse_start_doc = true;
  EXPECT_FALSE(DrvStartDoc(&d.so, nullptr, 1));
  EXPECT_FALSE(DrvStartPage(&d.so));
  EXPECT_EQ(d.pdev->hJob, nullptr);
  Spl().refuse_start_doc = false;
  ASSERT_TRUE(DrvStartDoc(&d.so, nullptr, 1));
  Spl().refuse_start_page = true;
  EXPECT_FALSE(DrvStartPage(&d.so));
  Spl().refuse_start_page = false;
  // The job opened in the job library is closed by the document end.
  EXPECT_TRUE(DrvEndDoc(&d.so, 0));
  EXPECT_EQ(Spl().open_jobs, 0);
}

TEST_F(DocumentTest, DocumentWhoseOutputFailedDoesNotEndWell) {
  Device d = Enable(*printer_);
  ASSERT_NE(d.pdev, nullptr);
  ASSERT_TRUE(DrvStartDoc(&d.so, nullptr, 1));
  ASSERT_TRUE(DrvStartPage(&d.so));
  OrqFailWritePrinter(0, 1, 0);
  BYTE pass[] = {4, 0, 'd', 'a', 't', 'a'};
  EXPECT_EQ(DrvEscape(&d.so, PASSTHROUGH, sizeof pass, pass, 0, nullptr), 4u);  // waits in the buffer
  EXPECT_TRUE(DrvSendPage(&d.so));                                              // the flush fails
  EXPECT_TRUE(d.pdev->dwFlags & kPdevOutputFailed);
  EXPECT_FALSE(DrvEndDoc(&d.so, 0));
  EXPECT_EQ(Spl().open_jobs, 0);
}

TEST_F(DocumentTest, ResetHandsTheRunningJobToTheNewRecord) {
  Device a = Enable(*printer_);
  Device b = Enable(*printer_);
  ASSERT_NE(a.pdev, nullptr);
  ASSERT_NE(b.pdev, nullptr);
  WCHAR name[] = u"Long job";
  ASSERT_TRUE(DrvStartDoc(&a.so, name, 1));
  ASSERT_TRUE(DrvStartPage(&a.so));
  ASSERT_TRUE(DrvSendPage(&a.so));
  ASSERT_TRUE(DrvStartPage(&a.so));
  PSPLJOB job = a.pdev->hJob;
  void* dithers = a.pdev->pDithers;
  a.pdev->bSoftFontCount = 5;
  std::memcpy(a.pdev->szSoftFontName, "OTT5", 5);
  orq_test::ResetSpl();

  ASSERT_TRUE(DrvResetPDEV(a.pdev, b.pdev));
  EXPECT_EQ(b.pdev->hJob, job);
  EXPECT_EQ(a.pdev->hJob, nullptr);
  EXPECT_EQ(b.pdev->cPages, 1u);
  EXPECT_EQ(b.pdev->bSoftFontCount, 5);
  EXPECT_STREQ(b.pdev->szSoftFontName, "OTT5");
  EXPECT_EQ(b.pdev->xl.dwClassLevel, a.pdev->xl.dwClassLevel);
  EXPECT_EQ(b.pdev->bPageState, a.pdev->bPageState);
  EXPECT_EQ(b.pdev->dwFlags & (kPdevTookOverJob | kPdevJobStarted | kPdevPageStarted),
            kPdevTookOverJob | kPdevJobStarted | kPdevPageStarted);
  EXPECT_EQ(b.pdev->Layout.pCurSubPage, &b.pdev->Layout.CurSubPage);
  EXPECT_EQ(b.pdev->pDithers, dithers);
  EXPECT_EQ(a.pdev->pDithers, nullptr);
  ASSERT_NE(b.pdev->pDocName, a.pdev->pDocName);
  EXPECT_EQ(std::u16string(b.pdev->pDocName), u"Long job");
  // The record keeps its own devmode and drawing table.
  EXPECT_NE(b.pdev->pdm, a.pdev->pdm);
  EXPECT_NE(b.pdev->pDrvFuncs, a.pdev->pDrvFuncs);

  // The new record's document start only flushes and sends the records
  // again, on the same job.
  ASSERT_TRUE(DrvStartDoc(&b.so, name, 1));
  EXPECT_EQ(Spl().Trace(), "1 2 8");
  EXPECT_EQ(b.pdev->hJob, job);
  EXPECT_TRUE(b.pdev->bPageState & kPageOpenDoc);
  ASSERT_TRUE(DrvSendPage(&b.so));
  ASSERT_TRUE(DrvEndDoc(&b.so, 0));
  EXPECT_EQ(b.pdev->cPages, 2u);
  EXPECT_EQ(Spl().Trace(), "1 2 8 1 2 E N C");
  // The old record lets go of nothing it handed on.
  Disable(a);
  EXPECT_EQ(Spl().Trace(), "1 2 8 1 2 E N C");
}

TEST_F(DocumentTest, ResetBeforeAnyJobCarriesNothing) {
  Device a = Enable(*printer_);
  Device b = Enable(*printer_);
  ASSERT_NE(a.pdev, nullptr);
  ASSERT_NE(b.pdev, nullptr);
  a.pdev->cPages = 4;
  EXPECT_TRUE(DrvResetPDEV(a.pdev, b.pdev));
  EXPECT_EQ(b.pdev->cPages, 0u);
  EXPECT_EQ(b.pdev->dwFlags & kPdevTookOverJob, 0u);
  EXPECT_EQ(b.pdev->hJob, nullptr);
  EXPECT_TRUE(Spl().events.empty());
}

TEST_F(DocumentTest, DisablingARecordWithAnOpenJobClosesIt) {
  Device d = Enable(*printer_);
  ASSERT_NE(d.pdev, nullptr);
  ASSERT_TRUE(DrvStartDoc(&d.so, nullptr, 1));
  ASSERT_EQ(Spl().open_jobs, 1);
  Disable(d);
  EXPECT_EQ(Spl().open_jobs, 0);
}

}  // namespace
