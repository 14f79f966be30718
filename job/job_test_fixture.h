// Test support for the job library: printers of the sample models in a
// fresh store, jobs driven through the job exports as the graphics library
// drives them (device record, devmode and document name records, page
// starts and ends, page data), the output captured from the printer's
// port, and a short summary of the decoded framing.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "job_internal.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/spooler.h"
#include "platform/store.h"
#include "platform/text.h"
#include "pxldump/decoder.h"
#include "render/layout.h"
#include "render/pdev.h"
#include "render/pxl_wire.h"
#include "settings/cfg_access.h"
#include "settings/devmode.h"
#include "settings/drvlib.h"
#include "store_files.h"
#include "temp_root.h"
#include "test_plugin.h"

namespace jobtest {

using orq_test::ReadSource;
using orq_test::WriteStoreFile;

using Bytes = std::vector<BYTE>;

inline Bytes ReadNative(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct DevmodeDeleter {
  void operator()(tagDRVDEVMODE* dm) const { ENV_FreeDevmode(dm); }
};
using OwnedDevmode = std::unique_ptr<tagDRVDEVMODE, DevmodeDeleter>;

// The framing of a decoded stream in short: B BeginPage (d when duplex, :n
// its MediaSource), E EndPage (xn for PageCopies n other than 1), [ PushGS,
// ] PopGS, # Comment; separated by blanks.
inline std::string Framing(const pxldump::Stream& s) {
  std::string out;
  auto add = [&](const std::string& token) {
    if (!out.empty()) out += ' ';
    out += token;
  };
  for (const pxldump::Operator& op : s.operators) {
    if (op.code == pxl::op::BeginPage) {
      std::string t = "B";
      if (op.Find(pxl::attr::DuplexPageMode)) t += "d";
      if (const pxldump::Attribute* src = op.Find(pxl::attr::MediaSource)) t += ":" + std::to_string(src->value.Int());
      add(t);
    } else if (op.code == pxl::op::EndPage) {
      const pxldump::Attribute* copies = op.Find(pxl::attr::PageCopies);
      add(copies && copies->value.Int() != 1 ? "Ex" + std::to_string(copies->value.Int()) : "E");
    } else if (op.code == pxl::op::PushGS) {
      add("[");
    } else if (op.code == pxl::op::PopGS) {
      add("]");
    } else if (op.code == pxl::op::Comment) {
      add("#");
    }
  }
  return out;
}

// The BeginPage operators of a stream.
inline std::vector<const pxldump::Operator*> Pages(const pxldump::Stream& s) {
  std::vector<const pxldump::Operator*> out;
  for (const pxldump::Operator& op : s.operators) {
    if (op.code == pxl::op::BeginPage) out.push_back(&op);
  }
  return out;
}

class JobTest : public orq_test::TempRootTest {
 protected:
  void SetUp() override {
    DiscardDeviceInfo(nullptr);
    OrqSetWindowsVersion(0);
    OrqFailWritePrinter(0, 0, 0);
    OrqFailAllocations(0, 0);
    CreateDirectoryW(u"C:\\drivers", nullptr);
    for (const char* model : {"kestrova-common.pdd", "quire30.pdd", "quire45c.pdd"}) {
      WriteStoreFile(u"C:\\drivers\\" + OrqUtf8ToUtf16(model), ReadSource(std::string("models/") + model));
    }
  }

  void TearDown() override {
    OrqFailWritePrinter(0, 0, 0);
    OrqFailAllocations(0, 0);
    for (HANDLE p : printers_) ClosePrinter(p);
    DiscardDeviceInfo(nullptr);
  }

  // A printer of a sample model with `plugin` beside its PDD file.
  HANDLE Install(const std::u16string& printer_name, const char* model = "quire45c.pdd",
                 const char* plugin = orq_test::kTestPlugin) {
    std::u16string pdd = u"C:\\drivers\\" + OrqUtf8ToUtf16(model);
    EXPECT_TRUE(orq_test::InstallPlugin(pdd, plugin));
    plugin_path_ = orq_test::PluginPathFor(pdd);
    std::u16string driver = u"Quire driver " + printer_name;
    DRIVER_INFO_2W di{};
    di.cVersion = 3;
    di.pName = driver.data();
    di.pDataFile = pdd.data();
    std::u16string gfx = u"OrqGfx.DLL", ui = u"OrqUi.DLL";
    di.pDriverPath = gfx.data();
    di.pConfigFile = ui.data();
    AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&di));
    PRINTER_INFO_2W pi{};
    std::u16string name = printer_name, port = u"FILE:";
    pi.pPrinterName = name.data();
    pi.pDriverName = driver.data();
    pi.pPortName = port.data();
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
    EXPECT_NE(h, 0u);
    if (h) printers_.push_back(h);
    return h;
  }

  std::string OutputPath() const { return root_.Native("out.pxl"); }

  std::u16string plugin_path_;
  std::vector<HANDLE> printers_;
};

// One job driven through the job exports the way the graphics library
// drives it.  The device record carries the page layout of the devmode.
class Job {
 public:
  Job(HANDLE printer, const tagDRVDEVMODE* dm, const std::string& output) : printer_(printer), output_(output) {
    const DWORD total = ENV_TotalSize(dm);
    dm_bytes_.assign(reinterpret_cast<const BYTE*>(dm), reinterpret_cast<const BYTE*>(dm) + total);
    pdev_ = std::make_unique<PDEV>();
    pdev_->dwSignature = kPdevSignature;
    pdev_->dwSignature2 = kPdevSignature;
    pdev_->hPrinter = printer;
    pdev_->xl.dwClassLevel = 30;
    LayOut();
  }
  ~Job() {
    if (job_) DrvSplClose(job_);
    if (in_doc_) EndDocPrinter(printer_);
  }

  tagDRVDEVMODE* dm() { return reinterpret_cast<tagDRVDEVMODE*>(dm_bytes_.data()); }
  PDEV& pdev() { return *pdev_; }
  PSPLJOB job() { return job_; }
  _UMPDDATA* rec() { return job_ ? job_->pRecord : nullptr; }

  // The layout the graphics library sets up at its document start.
  void LayOut() {
    tagDRVDEVMODE* d = dm();
    RetrieveDeviceInfo(d, nullptr);
    InitLayout(&pdev_->Layout, d->bPagesPerSheet & 0x3F);
    LAYOUTOWNER lo = Owner();
    DefaultLayout(&lo);
    GetPaperFormat(d, &pdev_->PaperFormat, d->wPaperSize, 0, d->dmPublic.dmOrientation);
    if (pdev_->Layout.nPagesPerSheet >= 0) InitSubPages(&lo);
  }

  // Opens the spooler document and the job, and sends the job's records.
  bool Start(const std::u16string& name = u"Test Job") {
    // The spooler appends to its port: each job starts on an empty file.
    std::remove(output_.c_str());
    std::u16string out16 = OrqUtf8ToUtf16(output_);
    DOC_INFO_1W doc{const_cast<WCHAR*>(u"job"), out16.data(), nullptr};
    if (!StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc))) return false;
    in_doc_ = true;
    job_ = DrvSplStartDoc(printer_, 1);
    if (!job_) return false;
    pdev_->dwFlags |= kPdevJobStarted | kPdevSendingAtStartDoc;
    SendDevice();
    pdev_->dwFlags &= ~kPdevSendingAtStartDoc;
    SendDevmode();
    if (!name.empty()) Send(8, name.data(), name.size() * 2);
    return true;
  }

  BOOL Send(BYTE type, const void* payload, size_t n) {
    Bytes record(n + 1);
    record[0] = type;
    if (n) std::memcpy(record.data() + 1, payload, n);
    DWORD written = 0;
    return DrvSplWritePrinter(job_, record.data(), static_cast<DWORD>(record.size()), &written);
  }
  BOOL SendDevice() { return Send(1, pdev_.get(), sizeof(PDEV)); }
  BOOL SendDevmode() { return Send(2, dm_bytes_.data(), dm_bytes_.size()); }

  // One page: its start, the records, `content` as page data, the records
  // again and its end.  Answers the page start's answer.
  BOOL Page(const Bytes& content = {}) {
    if ((pdev_->dwFlags & kPdevOutputFailed) || !DrvSplStartPage(job_)) return FALSE;
    pdev_->dwFlags |= kPdevPageStarted;
    // The graphics library places its page as the job library does.
    if (pdev_->Layout.nPagesPerSheet >= 0) {
      LAYOUTOWNER lo = Owner();
      if (pdev_->cPages == 0) {
        InitSubPages(&lo);
        pdev_->cLayoutPages = 0;
        lo = Owner();
      }
      NewSubPage(&lo);
    }
    SendDevice();
    SendDevmode();
    if (!content.empty()) {
      // The graphics library latches a failed write of its own and refuses
      // every later page.
      bool ok;
      if (pdev_->Layout.Info.dwSortWord != 0) {
        ok = Send(4, content.data(), content.size());
      } else {
        DWORD w = 0;
        ok = WritePrinter(printer_, const_cast<BYTE*>(content.data()), static_cast<DWORD>(content.size()), &w) &&
             w == content.size();
      }
      if (!ok) pdev_->dwFlags |= kPdevOutputFailed;
    }
    pdev_->cPages++;
    pdev_->cLayoutPages++;
    SendDevice();
    SendDevmode();
    DrvSplEndPage(job_);
    return (pdev_->dwFlags & kPdevOutputFailed) ? FALSE : TRUE;
  }

  // The document end, the job's close and the spooler document's end.
  BOOL End() {
    BOOL ok = DrvSplEndDoc(job_);
    DrvSplClose(job_);
    job_ = nullptr;
    if (in_doc_) EndDocPrinter(printer_);
    in_doc_ = false;
    return ok;
  }

  Bytes Output() const { return ReadNative(output_); }

  LAYOUTOWNER Owner() {
    LAYOUTOWNER lo{};
    lo.pdm = dm();
    lo.pLayout = &pdev_->Layout;
    lo.cLayoutPages = pdev_->cLayoutPages;
    lo.pbPageState = &pdev_->bPageState;
    lo.pDeviceFormat = &pdev_->PaperFormat;
    lo.pWriter = &pdev_->xl;
    return lo;
  }

 private:
  HANDLE printer_;
  std::string output_;
  Bytes dm_bytes_;
  std::unique_ptr<PDEV> pdev_;
  PSPLJOB job_ = nullptr;
  bool in_doc_ = false;
};

using Edit = std::function<void(tagDRVDEVMODE*)>;

// Jobs on a printer of the colour sample model, each on a copy of the
// printer's defaults changed by the test.
class ColourPrinterTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    printer_ = Install(u"Quire 45C");
    defaults_.reset(ENV_MakePrinterDefaults(printer_));
    ASSERT_TRUE(defaults_);
  }
  void TearDown() override {
    defaults_.reset();
    JobTest::TearDown();
  }

  // The defaults' devmode changed by `edit`, for one job.
  Bytes EditedDefaults(const Edit& edit) const {
    Bytes dm(reinterpret_cast<BYTE*>(defaults_.get()), reinterpret_cast<BYTE*>(defaults_.get()) + 548);
    if (edit) edit(reinterpret_cast<tagDRVDEVMODE*>(dm.data()));
    return dm;
  }

  HANDLE printer_ = 0;
  OwnedDevmode defaults_;
  Bytes output_;
};

}  // namespace jobtest
