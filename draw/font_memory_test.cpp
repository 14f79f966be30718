// The download memory of the job fonts comes from the printer description:
// "*Environment PrinterMemory" in bytes; absent or 0 means no limit (the
// configuration accessor answers -1 for both, taken as the all-ones limit).
#include <string>

#include "font_download_internal.h"
#include "gfx_test_fixture.h"

namespace {

using gfxtest::GfxTest;

std::string Pdd(const std::string& memoryLine) {
  return R"(*PDD-ORB: test
*Product: "Test Memory"
*FileVersion: "1.0"
*PrinterLanguage: PCLXL
*LanguageLevel: xl20
*NumPrinterFonts: 0
*Resolution 600dpi/600 dpi: "600"
*DefaultResolution: 600dpi
*PageSize A4/A4: "2"
*PaperDimension A4: "595.3 841.9"
*ImageableArea A4: "12 12 583.3 829.9"
*DefaultPageSize: A4
*InputSlot Auto/Automatic: "1"
*DefaultInputSlot: Auto
)" + memoryLine;
}

class FontMemoryTest : public GfxTest {};

TEST_F(FontMemoryTest, LimitComesFromPrinterMemory) {
  const struct {
    const char* line;
    DWORD limit;
  } rows[] = {
      {"*Environment PrinterMemory: 3000\n", 3000},
      {"*Environment PrinterMemory: 16777216\n", 16777216},
      {"", 0xFFFFFFFF},                                  // absent: never limits
      {"*Environment PrinterMemory: 0\n", 0xFFFFFFFF},   // 0: no limit either
  };
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.line);
    const std::string file = "mem" + std::to_string(n) + ".pdd";
    gfxtest::Printer& p = InstallText(file, Pdd(r.line), "Test Memory", u"Memory printer " + std::u16string(1, u'0' + n));
    ++n;
    DiscardDeviceInfo(nullptr);
    Device d = Enable(p);
    ASSERT_NE(d.pdev, nullptr);
    ASSERT_TRUE(CreateJobFontsInfo(d.pdev));
    EXPECT_EQ(GetJobFontsInfo(d.pdev)->dwMemLimit, r.limit);
    // A fresh state: five slots with their maps, nothing in the printer.
    EXPECT_EQ(GetJobFontsInfo(d.pdev)->wCapacity, 5);
    EXPECT_EQ(GetJobFontsInfo(d.pdev)->dwBytesInPrinter, 0u);
    EXPECT_EQ(FontSelect(d.pdev)->lJobFontId, -1);
    Disable(d);
  }
}

}  // namespace
