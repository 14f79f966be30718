// Keyword lines, good and bad: what each leaves in the parse context and the
// error codes it reports.
#include <functional>

#include "pdd_test_util.h"

namespace {

using pdd_test::Count;
using pdd_test::Find;
using pdd_test::Parsed;

// One row of the table: the lines to parse, the codes they must report and a look at the finished
// context. The check runs after PDD_CalcPapers and PDD_CheckAndFixPagePixels, so papers and pixel
// entries are seen as those two leave them, not as the keyword handlers first stored them.
struct KeywordCase {
  const char* name;
  // A null body makes the test build its own text; LongTextIsCut relies on this.
  const char* body;  // lines after the header
  // Compared as a whole list, so the number of reports and their order both count. The code 1 is
  // what a bare *DuplexDevice: line gives, the same line for which NamesFileLineAndModule expects
  // PDD_ERR_SYNTAX.
  std::vector<int> codes;
  std::function<void(PPDDCONTEXT)> check;
};

// Goes by wLength and not by the terminator, so a wrong length fails the comparison even when the
// characters are right.
std::string Text(const PDDTEXT& t) {
  return std::string(t.szText, t.wLength);
}

DWORD Flags(PPDDCONTEXT c) {
  return c->dwFlags;
}

// Repeats the default bits of PDD_SetDefaultValues by hand, so that a change to the defaults there
// shows up as a failing row here. Keep the two in step.
const DWORD kDefaultFlags = PDDF_LOCK_BOOKLET | PDDF_LOCK_ZOOM | PDDF_LOCK_FITTOSIZE | PDDF_LOCK_NUP |
                            PDDF_SCALING_DRIVER | PDDF_TRANSLATION_DRIVER | PDDF_RESTRICT_CLIENT;

// Each row is parsed from its own file. Row names become test names, so they must be unique and
// made of letters and digits. Later lines of a row act on what earlier ones left, which makes the
// order inside a body part of the case.
const KeywordCase kCases[] = {
    // ---- Language ----
    {"LevelAfterLanguage",
     "*PrinterLanguage: pclxl\n*LanguageLevel: xlc21\n",
     {},
     [](PPDDCONTEXT c) {
       EXPECT_EQ(c->dwLanguage, PDD_LANG_PCLXL);
       // The level word is looked up for the language already set. The same xlc21 placed before
       // *PrinterLanguage is reported in the next row and leaves the level at 0, even though a
       // language follows.
       EXPECT_EQ(c->dwLanguageLevel, 0xA004u);
     }},
    {"LevelBeforeLanguage",
     "*LanguageLevel: xlc21\n*PrinterLanguage: pcl6\n",
     {1},
     [](PPDDCONTEXT c) { EXPECT_EQ(c->dwLanguageLevel, 0u); }},
    {"Pcl5OtherLevel",
     "*PrinterLanguage: PCL5\n*LanguageLevel: 5e\n",
     {},
     [](PPDDCONTEXT c) { EXPECT_EQ(c->dwLanguageLevel, 2u); }},
    {"XlOtherLevelAndClasses",
     "*PrinterLanguage: pclxl\n*LanguageLevel: XL30\n",
     {},
     [](PPDDCONTEXT c) { EXPECT_EQ(c->dwLanguageLevel, 0x1004u); }},
    {"XlUnlistedLevel",
     "*PrinterLanguage: pclxl\n*LanguageLevel: xl99\n",
     {},
     [](PPDDCONTEXT c) { EXPECT_EQ(c->dwLanguageLevel, 4u); }},
    {"GdiUnlistedKeepsLevel",
     "*PrinterLanguage: gdi\n*LanguageLevel: 3x8\n*LanguageLevel: 9x9\n",
     {},
     [](PPDDCONTEXT c) { EXPECT_EQ(c->dwLanguageLevel, 0x8008u); }},
    {"PsLevel",
     "*PrinterLanguage: ps\n*LanguageLevel: ps3c\n",
     {},
     [](PPDDCONTEXT c) { EXPECT_EQ(c->dwLanguageLevel, 0x8010u); }},
    {"UnknownLanguage",
     "*PrinterLanguage: escp\n*PrinterLanguage:\n",
     {1, 1},
     [](PPDDCONTEXT c) { EXPECT_EQ(c->dwLanguage, 0u); }},
    {"LanguageVersionAnyCase",
     "*LanguageVersion: german\n",
     {},
     [](PPDDCONTEXT c) {
       // The default id is 9, so 7 proves that the lower-case name was matched.
       EXPECT_EQ(c->bLanguageId, 7);
       EXPECT_EQ(c->bNotEnglish, 1);
       // The language state is held twice, in bNotEnglish and in a flag bit; a change to one has
       // to reach the other.
       EXPECT_TRUE(Flags(c) & PDDF_NOT_ENGLISH);
     }},
    {"LanguageVersionShortNameAndBackToEnglish",
     "*LanguageVersion: Swedish\n*LanguageVersion: Germ\n"
     "*LanguageVersion: ENGLISH\n",
     {1},
     [](PPDDCONTEXT c) {
       EXPECT_EQ(c->bLanguageId, 9);
       // The final ENGLISH line must take both marks down again, whatever the lines before it set.
       // The one reported line does not stop the later ones from being read.
       EXPECT_EQ(c->bNotEnglish, 0);
       EXPECT_FALSE(Flags(c) & PDDF_NOT_ENGLISH);
     }},

    // ---- Device flags ----
    {"Defaults",
     "",
     {},
     [](PPDDCONTEXT c) {
       // With an empty body no handler runs, so these values come from PDD_SetDefaultValues. The
       // whole flag word is compared, so a stray extra bit fails too.
       EXPECT_EQ(Flags(c), kDefaultFlags);
       EXPECT_EQ(c->bLanguageId, 9);
       EXPECT_EQ(c->bDefaultFontPitch, 12);
       EXPECT_EQ(c->dwThroughput, 6u);
       EXPECT_EQ(c->dwNumPrinterFonts, 45u);
       EXPECT_EQ(c->lDefaultWMarkFontType, -1);
       // PDD_SetDefaultValues does not touch dwColorType; the zero-filled block from PDD_Startup
       // must already mean "not given".
       EXPECT_EQ(c->dwColorType, PDD_COLOR_NOT_GIVEN);
       EXPECT_EQ(Text(c->InsertKey), "ORBPAGESET Insertion = ");
       // One entry for each insert type, added by the loop in PDD_SetDefaultValues before the
       // first line is read.
       EXPECT_EQ(c->nInsertCodeCount, 18u);
     }},
    {"Booleans",
     "*ApplyButtonInApps: True\n*ApplyButtonInPrinters: TRUE\n*EnableTextClipping: true\n*DuplexDevice: True\n"
     "*Collate: Yes\n*HideROMFonts: True\n*StapleDevice: True\n*LockPaperBooklet: False\n*LockPaperZoom: 0\n"
     "*LockPaperFittosize: no\n*LockPaperBindmrgns: True\n*LockPaperNUP: False\n*FullBleed: True\n"
     "*Preview: True\n*RestrictClientSettings: False\n",
     {},
     [](PPDDCONTEXT c) {
       // True, TRUE and true all set their bit. False, 0 and no clear bits that are on by default:
       // booklet, zoom, fit-to-size, NUP and client restriction. The scaling and translation bits
       // remain because no line here names them, and *Collate: Yes adds no bit of its own.
       EXPECT_EQ(Flags(c), PDDF_APPLY_IN_APPS | PDDF_APPLY_IN_PRINTERS | PDDF_TEXT_CLIPPING | PDDF_DUPLEX |
                               PDDF_HIDE_ROM_FONTS | PDDF_STAPLER | PDDF_LOCK_BINDMRGNS | PDDF_FULL_BLEED |
                               PDDF_PREVIEW | PDDF_SCALING_DRIVER | PDDF_TRANSLATION_DRIVER);
     }},
    {"BooleanWithoutWord",
     "*DuplexDevice: True\n*DuplexDevice:\n",
     {1},
     [](PPDDCONTEXT c) { EXPECT_TRUE(Flags(c) & PDDF_DUPLEX); }},
    {"DriverWordIsCaseSensitive",
     "*ScalingDevice: driver\n*TranslationDevice: Driver\n",
     {},
     [](PPDDCONTEXT c) {
       // Both bits are on by default, so a cleared bit shows that the lower-case "driver" was read
       // as some other word. The line after it would also pass on the default alone.
       EXPECT_FALSE(Flags(c) & PDDF_SCALING_DRIVER);
       EXPECT_TRUE(Flags(c) & PDDF_TRANSLATION_DRIVER);
     }},
    {"DitheringAccumulates",
     "*Dithering: Printer\n*Dithering: driver\n*Dithering: None\n",
     {1},
     [](PPDDCONTEXT c) { EXPECT_EQ(Flags(c) & 0x180, 0x180u); }},
    {"DefaultDithering",
     "*DefaultDithering: Printer\n*DefaultDithering: Sometimes\n",
     {1},
     [](PPDDCONTEXT c) { EXPECT_TRUE(Flags(c) & PDDF_DEFAULT_PRINTER_DITHER); }},
    {"LandscapeOrientation",
     "*LandscapeOrientation: Minus90\n*LandscapeOrientation: Upside\n",
     {1},
     [](PPDDCONTEXT c) { EXPECT_TRUE(Flags(c) & PDDF_LANDSCAPE_MINUS90); }},
    {"LoadBalancing",
     "*FillTraps: \"Driver\"\n*StrokeTraps: Driver\n*StrokeTraps: Printer\n"
     "*RasterRotation: Sideways\n",
     {1},
     [](PPDDCONTEXT c) { EXPECT_EQ(Flags(c) & 0x780000, PDDF_FILL_TRAPS_DRIVER | PDDF_LOAD_BALANCE); }},
    {"ColorDevice", "*ColorDevice: No\n", {}, [](PPDDCONTEXT c) { EXPECT_EQ(c->dwColorType, PDD_COLOR_MONO); }},
    {"ColorDeviceTrue", "*ColorDevice: true\n", {}, [](PPDDCONTEXT c) { EXPECT_EQ(c->dwColorType, PDD_COLOR_COLOR); }},

    // ---- Numbers ----
    {"FontPitchKeepsEightBits",
     "*DefaultFontPitch: 300\n",
     {},
     [](PPDDCONTEXT c) { EXPECT_EQ(c->bDefaultFontPitch, 44); }},
    {"PrinterFontCounts",
     "*NumPrinterFonts: 80\n*NumPrinterFonts: 44\n",
     {},
     [](PPDDCONTEXT c) { EXPECT_EQ(c->dwNumPrinterFonts, 45u); }},
    {"WatermarkFontType",
     "*DefaultWMarkFontType: 1\n*DefaultWMarkFontType: 2\n",
     {},
     [](PPDDCONTEXT c) { EXPECT_EQ(c->lDefaultWMarkFontType, -1); }},
    {"ThroughputCleaned", "*Throughput: \"24\"\n", {}, [](PPDDCONTEXT c) { EXPECT_EQ(c->dwThroughput, 24u); }},
    {"NumberTooLargeOrMissing",
     "*Throughput: 99999999999\n*DefaultFontPitch:\n*NumPrinterFonts: ten\n",
     {1, 1},
     [](PPDDCONTEXT c) {
       // 99999999999 does not fit in 32 bits, so the default 6 is kept. A word such as "ten" is
       // treated differently: it overwrites the default 45 with 0.
       EXPECT_EQ(c->dwThroughput, 6u);
       EXPECT_EQ(c->dwNumPrinterFonts, 0u);  // text that is not a number reads as 0
     }},

    // ---- Texts ----
    {"SingleTexts",
     "*Product: \"Kestrova Quire 30\"\n*FileVersion: \"2.1\"\n*PlugIn: QUIRE.DLL extra\n*VRXRenderer: VRX1\n",
     {},
     [](PPDDCONTEXT c) {
       EXPECT_EQ(Text(c->Product), "Kestrova Quire 30");
       EXPECT_EQ(Text(c->FileVersion), "2.1");
       // An unquoted value ends at the first blank, so "extra" is dropped without a report.
       EXPECT_EQ(Text(c->PlugIn), "QUIRE.DLL");
       EXPECT_EQ(Text(c->VRXRenderer), "VRX1");
     }},
    {"TextWithoutQuotes",
     "*Product: Kestrova\n*PlugIn:\n",
     {1, 1},
     [](PPDDCONTEXT c) { EXPECT_EQ(c->Product.wLength, 0); }},
    {"LongTextIsCut",
     nullptr /* built below */,
     {},
     [](PPDDCONTEXT c) {
       // The body holds 200 letters and the excess is dropped without an error. If kPddTextMax
       // grows beyond 200, the test has to build a longer line.
       EXPECT_EQ(c->Product.wLength, kPddTextMax);
       EXPECT_EQ(Text(c->Product), std::string(kPddTextMax, 'q'));
       // The terminator sits one past the last kept character, so szText needs kPddTextMax + 1
       // places. Text() cannot notice a missing terminator, hence the separate look.
       EXPECT_EQ(c->Product.szText[kPddTextMax], 0);
     }},
    {"BlankBeforeColonIsAnotherKeyword",
     "*Product : \"X\"\n*UnknownThing: 1\n",
     {},
     [](PPDDCONTEXT c) { EXPECT_EQ(c->Product.wLength, 0); }},
    {"OrientationCommands",
     "*Orientation PORTRAIT: \"@PJL SET ORIENTATION=PORTRAIT\\n lost\"\n*Orientation Landscape: \"LAND\"\n"
     "*Orientation Portrait: no quotes\n",
     {1},
     [](PPDDCONTEXT c) {
       // The file contains a backslash and an n, which become one line feed; the text after that
       // escape is dropped. The later unquoted Portrait line is reported and leaves this value
       // standing.
       EXPECT_EQ(Text(c->Portrait), "@PJL SET ORIENTATION=PORTRAIT\n");
       EXPECT_EQ(Text(c->Landscape), "LAND");
     }},

    // ---- Environment and insertion codes ----
    {"Environment",
     "*Environment PrinterMemory: 64\n*Environment PrinterMemory: \"128\"\n*Environment  PageLayout: 1\n"
     "*Environment WMarkThreshhold:\n",
     {1},
     [](PPDDCONTEXT c) {
       // PrinterMemory occurs twice but shares one entry, and the name with the leading blank is
       // the second. The line without a value is reported and adds nothing.
       EXPECT_EQ(c->nEnvironmentCount, 2u);
       ASSERT_NE(Find(c->pEnvironmentList, "PrinterMemory"), nullptr);
       // The later line replaces the value, 64 giving way to 128, and the quotes are removed.
       EXPECT_EQ(Text(Find(c->pEnvironmentList, "PrinterMemory")->Value), "128");
       EXPECT_NE(Find(c->pEnvironmentList, " PageLayout"), nullptr);  // names are kept as written
     }},
    {"InsertSheetCodes",
     "*InsertSheetCode Blank: \"33\"\n*InsertSheetCode Sideways: 9\n*InsertSheetCode DuplexPrinted:\n"
     "*InsertSheetKey: \"@PJL SET PAGETYPE = \"\n",
     {1, 1},
     [](PPDDCONTEXT c) {
       EXPECT_EQ(Text(Find(c->pInsertCodeList, "Blank")->Value), "33");
       // No line names DblBlank, so this is still the text stored by PDD_SetDefaultValues.
       EXPECT_EQ(Text(Find(c->pInsertCodeList, "DblBlank")->Value), "03");
       // A line without a value is reported and must not wipe the default code.
       EXPECT_EQ(Text(Find(c->pInsertCodeList, "DuplexPrinted")->Value), "23");
       EXPECT_NE(Find(c->pInsertCodeList, "Sideways"), nullptr);  // found or appended before the check
       // The 18 default entries plus Sideways. Blank and DuplexPrinted reuse entries that already
       // exist.
       EXPECT_EQ(c->nInsertCodeCount, 19u);
       EXPECT_EQ(Text(c->InsertKey), "@PJL SET PAGETYPE = ");
     }},

    // ---- Papers ----
    {"PaperLines",
     "*PageSize A4/A4 Sheet: \"@PJL SET PAPER=A4\"\n*PaperDimension A4: \"595.38 841.9\"\n*PaperFeed A4: LongEdge\n"
     "*PaperFeed B5: ShortEdge\n*PaperFeed C5: Sideways\n*DefaultPageSize: A4\n",
     {},
     [](PPDDCONTEXT c) {
       tagPDDPAPER* a4 = Find(c->pPaperList, "A4");
       ASSERT_NE(a4, nullptr);
       EXPECT_EQ(Text(a4->Translation), "A4 Sheet");
       EXPECT_EQ(Text(a4->Value), "@PJL SET PAPER=A4");
       // Sizes are kept in tenths of a point and cut, not rounded: 595.38 gives 5953.8 and is
       // stored as 5953.
       EXPECT_EQ(a4->lWidth, 5953);
       EXPECT_EQ(a4->lHeight, 8419);
       EXPECT_EQ(a4->lFeed, 1);
       // B5 and C5 have no *PageSize line; the feed line itself creates the paper.
       EXPECT_EQ(Find(c->pPaperList, "B5")->lFeed, 0);
       // An edge word that is not known is stored as -1 without any report.
       EXPECT_EQ(Find(c->pPaperList, "C5")->lFeed, -1);
       // The default is a pointer into the paper list and not a copy, so it is valid just as long
       // as the list is.
       EXPECT_EQ(c->pDefaultPaper, a4);
     }},
    {"BadPaperLines",
     "*PageSize A5:\n*PaperDimension A5: \"420\"\n*PaperDimension A5: \"99999999999 5\"\n*PaperFeed A5:\n"
     "*DefaultPageSize:\n*PageSize : \"x\"\n",
     {1, 1, 1, 1, 1, 1},
     [](PPDDCONTEXT c) { EXPECT_EQ(c->nPaperCount, 0u); }},
    {"DefaultPaperDeclaredLaterOrUnknown",
     "*DefaultPageSize: UNKNOWN\n*DefaultPageSize: Letter\n",
     {},
     [](PPDDCONTEXT c) {
       // UNKNOWN adds no paper and reports nothing, while Letter is added by the default line
       // although no *PageSize declares it.
       EXPECT_EQ(c->nPaperCount, 1u);
       EXPECT_EQ(c->pDefaultPaper, Find(c->pPaperList, "Letter"));
     }},
    // Papers without dimensions are left as read, so the areas stay edges.
    {"ImageableAreaLandscapeSwapsPairs",
     "*ImageableArea A4.landscape: \"10 20 30 40\"\n",
     {},
     [](PPDDCONTEXT c) {
       tagPDDPAPER* a4 = Find(c->pPaperList, "A4");
       ASSERT_NE(a4, nullptr);
       // Within each pair the numbers change places and are multiplied by ten: "10 20 30 40" gives
       // left 200, top 100, right 400, bottom 300. Had A4 a width and height, PDD_CalcPapers would
       // turn the right edge into 400 - 200 = 200.
       EXPECT_EQ(a4->rcLandscape.left, 200);
       EXPECT_EQ(a4->rcLandscape.top, 100);
       EXPECT_EQ(a4->rcLandscape.right, 400);
       EXPECT_EQ(a4->rcLandscape.bottom, 300);
       // The suffix limits the line to landscape, so the portrait area stays zero.
       EXPECT_EQ(a4->rcPortrait.left, 0);
     }},
    {"ImageableAreaBothAndSecond",
     "*ImageableArea A4: \"1 2 3 4 5 6 7 8 9\"\n*ImageableArea A3.PORT: \"1 2 3 4\"\n",
     {},
     [](PPDDCONTEXT c) {
       tagPDDPAPER* a4 = Find(c->pPaperList, "A4");
       // Without a suffix the first four numbers serve both orientations and the next four the
       // second areas: 4 becomes 40 here, 5 becomes 50 and 8 becomes 80 below. The ninth number is
       // ignored. Unlike the .landscape form, the landscape pairs are not swapped.
       EXPECT_EQ(a4->rcPortrait.bottom, 40);
       EXPECT_EQ(a4->rcLandscape.left, 10);
       EXPECT_EQ(a4->rcPortrait2.left, 50);
       EXPECT_EQ(a4->rcLandscape2.bottom, 80);
       tagPDDPAPER* a3 = Find(c->pPaperList, "A3");
       // The suffix may be shortened and in capitals. Four numbers with a portrait suffix leave
       // the landscape and second areas at zero.
       EXPECT_EQ(a3->rcPortrait.right, 30);
       EXPECT_EQ(a3->rcLandscape.right, 0);
       EXPECT_EQ(a3->rcPortrait2.right, 0);
     }},
    {"BadImageableArea",
     "*ImageableArea A4: \"1 2 3 4 5 6\"\n*ImageableArea A4.side: \"1 2 3 4\"\n*ImageableArea A4.la: \"1 2 3 4\"\n"
     "*ImageableArea A4: 1 2 3 4\n*ImageableArea A4: \"1 2 3 9999999999\"\n",
     {1, 1, 1, 1, 1},
     [](PPDDCONTEXT c) { EXPECT_EQ(c->nPaperCount, 0u); }},
    {"CustomPaperWithoutCustomPageSize",
     "*DefaultCustomPageSize: 612 792\n*CustomPageMargins: 1 2 3 4\n",
     {1, 1},
     [](PPDDCONTEXT c) { EXPECT_EQ(c->lCustomDefWidth, 0); }},
    {"CustomPaper",
     "*CustomPageSize Custom/User size: 72 72 864 1296\n*DefaultCustomPageSize: 612 792\n"
     "*CustomPageMargins: 18 36 18 36 1 2 3 4 5\n*CustomPageSize Custom: 72 72 864 1296\n"
     "*PageSize Letter: \"x\"\n*CustomPageAlias: Letter/any \n",
     {},
     [](PPDDCONTEXT c) {
       tagPDDPAPER* custom = Find(c->pPaperList, "Custom");
       // Stops the test before the pointer is used if the custom paper is missing from the list.
       ASSERT_EQ(c->pCustomPaper, custom);
       // The second *CustomPageSize line gives no translation and must not erase the first one's.
       EXPECT_EQ(Text(custom->Translation), "User size");
       // The four numbers are minimum width and height, then maximum width and height, in points:
       // 72 becomes 720 and 1296 becomes 12960.
       EXPECT_EQ(c->lCustomMinWidth, 720);
       EXPECT_EQ(c->lCustomMaxHeight, 12960);
       EXPECT_EQ(custom->lWidth, 6120);  // the default size wins on the second line
       EXPECT_EQ(custom->lHeight, 7920);
       EXPECT_EQ(c->alCustomMargins[1], 360);
       // Nine margins are given: the first four fill alCustomMargins, the next four
       // alCustomMargins2, where the 4 becomes 40, and the fifth of the second group is ignored.
       EXPECT_EQ(c->alCustomMargins2[3], 40);
       // Portrait area: 180, 360, 6120-180, 7920-360, then as sizes.
       EXPECT_EQ(custom->rcPortrait.left, 180);
       // The edges run from 180 to 6120 - 180 = 5940, and EdgesToSize in PDD_CalcPapers leaves
       // 5940 - 180 = 5760. This step needs a paper with width and height and an area whose four
       // edges are nonzero.
       EXPECT_EQ(custom->rcPortrait.right, 6120 - 180 - 180);
       EXPECT_EQ(custom->rcPortrait.bottom, 7920 - 360 - 360);
       // The part after the slash is not used for finding the paper.
       EXPECT_EQ(c->pCustomPaperAlias, Find(c->pPaperList, "Letter"));
     }},
    {"BadCustomPaper",
     "*CustomPageSize Custom: 72 72 864\n*CustomPageSize Custom: 72 72 864 1296\n*CustomPageMargins: 1 2 3 4 5\n"
     "*DefaultCustomPageSize: 612\n*CustomPageAlias: Tabloid\n*CustomPageAlias:\n",
     {1, 1, 1, 1, 1},
     [](PPDDCONTEXT c) {
       // Of the six lines, the second *CustomPageSize is accepted and creates the one paper; the
       // other five are reported. An alias to an undeclared name creates no paper, unlike
       // *DefaultPageSize.
       EXPECT_EQ(c->nPaperCount, 1u);
       EXPECT_EQ(c->pCustomPaperAlias, nullptr);
     }},
    {"PagePixels",
     "*Resolution 600dpi: \"x\"\n*PageSize A4: \"x\"\n*PagePixels A4: 600dpi 4760 6814\n"
     "*PagePixels A4.land: 600dpi 6900 4800\n",
     {},
     [](PPDDCONTEXT c) {
       // Both lines belong to the same paper and resolution, so AddPagePixels stores them in one
       // entry. The assertion protects the pointer use that follows.
       ASSERT_EQ(c->nPagePixelCount, 1u);
       auto* pix = static_cast<tagPDDPAGEPIXELS*>(c->pPagePixelList->pExtra);
       // MakePixName joins paper and resolution names with nothing between them.
       EXPECT_EQ(Text(c->pPagePixelList->Name), "A4600dpi");
       EXPECT_EQ(pix->lPortWidth, 4760);
       EXPECT_EQ(pix->lPortHeight, 6814);
       // The first line also filled landscape, with its numbers crossed over: 6814 by 4760. The
       // .land line then replaces that pair alone. As the four values are positive,
       // PDD_CheckAndFixPagePixels leaves them unchanged.
       EXPECT_EQ(pix->lLandWidth, 6900);
       EXPECT_EQ(pix->lLandHeight, 4800);
     }},
    {"BadPagePixels",
     "*Resolution 600dpi: \"x\"\n*PageSize A4: \"x\"\n*PagePixels A4: 600dpi 47x0 6814\n"
     "*PagePixels Tabloid: 600dpi 1 2\n*PagePixels A4: 300dpi 1 2\n*PagePixels A4: 600dpi 1\n"
     "*PagePixels A4.upside: 600dpi 1 2\n",
     {1, 1, 1, 1, 1},
     [](PPDDCONTEXT c) {
       // The post-processing fills the one pair from the paper's area: none here.
       ASSERT_EQ(c->nPagePixelCount, 0u);
     }},
    // "A4" + "1200dpi" and "A41" + "200dpi" join to the same name.
    {"PagePixelNamesMayCollide",
     "*Resolution 1200dpi: \"x\"\n*Resolution 200dpi: \"y\"\n*PageSize A4: \"x\"\n*PageSize A41: \"x\"\n"
     "*PagePixels A4: 1200dpi 10 20\n*PagePixels A41: 200dpi 30 40\n",
     {},
     [](PPDDCONTEXT c) {
       // A lookup by name cannot tell the two entries apart, as both are called "A41200dpi", so
       // the list is walked and entries are matched by the paper and resolution they point to. If
       // the parser merged them by name, the second line would overwrite 10 with 30.
       int owned = 0;
       for (tagPDDITEM* e = c->pPagePixelList; e; e = e->pNext) {
         auto* pix = static_cast<tagPDDPAGEPIXELS*>(e->pExtra);
         if (pix->pPaper == Find(c->pPaperList, "A4") && pix->pResolution == Find(c->pResolutionList, "1200dpi")) {
           EXPECT_EQ(pix->lPortWidth, 10);
           owned++;
         }
       }
       // Two papers and two resolutions give four pairs after post-processing. Exactly one may
       // belong to this pair: none means it was merged with another, two means it was appended
       // again.
       EXPECT_EQ(owned, 1);
     }},

    // ---- Resolutions, trays, bins, media ----
    {"Resolutions",
     "*Resolution 1200x600dpi/Fine: \"@PJL SET RESOLUTION=1200\"\n*Resolution 300dpi\n*DefaultResolution: 600dpi\n"
     "*Resolution High: \"x\"\n*DefaultResolution: Fine\n*DefaultResolution: unknown\n",
     {1, 1},
     [](PPDDCONTEXT c) {
       tagPDDITEM* fine = Find(c->pResolutionList, "1200x600dpi");
       ASSERT_NE(fine, nullptr);
       // The name itself supplies the numbers: "1200x600dpi" gives x and y apart, while "300dpi"
       // gives one number for both.
       EXPECT_EQ(fine->lXRes, 1200);
       EXPECT_EQ(fine->lYRes, 600);
       EXPECT_EQ(Text(fine->Translation), "Fine");
       EXPECT_EQ(Find(c->pResolutionList, "300dpi")->lYRes, 300);
       // Fine is the translation of an entry and not its name, so neither it nor "unknown" moves
       // the default away from 600dpi.
       EXPECT_EQ(c->pDefaultResolution, Find(c->pResolutionList, "600dpi"));
       // 1200x600dpi, 300dpi and 600dpi; the last exists because the default line created it. High
       // yields no entry.
       EXPECT_EQ(c->nResolutionCount, 3u);
     }},
    {"Trays",
     "*InputSlot Upper/Tray 1: 1\n*InputSlot Manual\n*DefaultInputSlot: Lower\n*DefaultInputSlot: Unknown\n"
     "*DefaultInputSlot:\n*InputSlot :\n",
     {1, 1},
     [](PPDDCONTEXT c) {
       // Upper, Manual and Lower. Lower is created by its default line, whereas Unknown creates
       // nothing.
       EXPECT_EQ(c->nTrayCount, 3u);
       EXPECT_EQ(Text(Find(c->pTrayList, "Upper")->Value), "1");
       EXPECT_EQ(Text(Find(c->pTrayList, "Upper")->Translation), "Tray 1");
       // A line with neither colon nor value still declares the tray, with an empty value.
       EXPECT_EQ(Find(c->pTrayList, "Manual")->Value.wLength, 0);
       // The later Unknown and empty default lines leave the earlier choice in force.
       EXPECT_EQ(c->pDefaultTray, Find(c->pTrayList, "Lower"));
     }},
    {"OutputBins",
     "*OutputBin Top/Face down: 1\n*OutputBin Side:\n*PageStackOrder   Top: Reverse\n"
     "*StapleDirection Finisher: FromBottom\n*PageStackOrder Finisher: Normal\n*PageStackOrder Side: Sideways\n"
     "*DefaultOutputBin: Top\n",
     {1, 1},
     [](PPDDCONTEXT c) {
       // Reads the extra block without a null check, so it suits bins that have received a flag.
       // Side has none and is looked at directly.
       auto flags = [&](const char* name) { return *static_cast<DWORD*>(Find(c->pOutputBinList, name)->pExtra); };
       EXPECT_EQ(flags("Top"), PDD_BIN_REVERSE);
       // Finisher has no *OutputBin line and is created by *StapleDirection. The stack order
       // Normal that follows neither adds a bit nor clears the staple bit.
       EXPECT_EQ(flags("Finisher"), PDD_BIN_STAPLE_BOTTOM);
       EXPECT_EQ(Find(c->pOutputBinList, "Side")->pExtra, nullptr);  // appended before its word was checked
       EXPECT_EQ(c->nOutputBinCount, 3u);
       // A staple direction on any bin marks the device as having a stapler; no *StapleDevice line
       // is present.
       EXPECT_TRUE(Flags(c) & PDDF_STAPLER);
       EXPECT_EQ(c->pDefaultOutputBin, Find(c->pOutputBinList, "Top"));
     }},
    {"Media",
     "*MediaType Plain/Plain paper: 0 \"PLAIN\"\n*MediaType Thick: 1\n*MediaType Glossy: 2 GLOSSY\n"
     "*MediaType Bad:\n*DefaultMediaType: Plain\n",
     {1},
     [](PPDDCONTEXT c) {
       // The value is the text after the leading number, with or without quotes; a number alone,
       // as for Thick, leaves it empty.
       EXPECT_EQ(Text(Find(c->pMediaList, "Plain")->Value), "PLAIN");
       EXPECT_EQ(Find(c->pMediaList, "Thick")->Value.wLength, 0);
       EXPECT_EQ(Text(Find(c->pMediaList, "Glossy")->Value), "GLOSSY");
       // The Bad line has nothing after its colon, so it is reported and adds no entry.
       EXPECT_EQ(c->nMediaCount, 3u);
       EXPECT_EQ(c->pDefaultMedia, Find(c->pMediaList, "Plain"));
     }},

    // ---- Fonts, download methods, printer halftones, colour ----
    {"FontMappingsAndDownload",
     "*FontMapping: ForceROM\n*FontMapping: Sometimes\n*DefaultFontMapping: \"automatchrom\"\n"
     "*DownloadMethod: Outline/Outlines\n*DefaultDownloadMethod: Bitmap\n*DefaultDownloadMethod: Raster\n",
     {1, 1},
     [](PPDDCONTEXT c) {
       EXPECT_EQ(c->nFontMappingCount, 3u);  // the illegal one stays
       // The default line creates the mapping if it is absent, after removing the quotes.
       EXPECT_EQ(c->pDefaultFontMapping, Find(c->pFontMappingList, "automatchrom"));
       // Outline, Bitmap and Raster: the last default line appends Raster, yet the default stays
       // Bitmap.
       EXPECT_EQ(c->nDownloadMethodCount, 3u);
       EXPECT_EQ(c->pDefaultDownloadMethod, Find(c->pDownloadMethodList, "Bitmap"));
       EXPECT_EQ(Text(Find(c->pDownloadMethodList, "Outline")->Translation), "Outlines");
     }},
    {"PrinterHalftonesAndColour",
     "*PrinterDither Fine/Fine screen: \"1\"\n*PrinterDither Coarse:\n*DefaultPrinterDither: Smooth\n"
     "*ColorMap Vivid/Vivid colour: 2\n*GrayscaleMap: Vivid\n*GrayscaleMap: Sepia\n*DefaultColorMap: Natural\n"
     "*ColorSpace sRGB: 1\n*DefaultColorSpace: \"sRGB\"\n",
     {1, 1},
     [](PPDDCONTEXT c) {
       // Fine, and Smooth from the default line; Coarse has no value and is not added.
       EXPECT_EQ(c->nPrinterDitherCount, 2u);
       EXPECT_EQ(c->pDefaultPrinterDither, Find(c->pPrinterDitherList, "Smooth"));
       EXPECT_EQ(Text(Find(c->pPrinterDitherList, "Fine")->Value), "1");
       tagPDDITEM* vivid = Find(c->pColorMapList, "Vivid");
       ASSERT_NE(vivid->pExtra, nullptr);
       // *GrayscaleMap marks a colour map that already exists by giving it an extra block that
       // holds 1. Sepia is not in the list, so it is reported and, as the count of 2 below shows,
       // not added.
       EXPECT_EQ(*static_cast<WORD*>(vivid->pExtra), 1);
       EXPECT_EQ(c->pDefaultColorMap, Find(c->pColorMapList, "Natural"));
       EXPECT_EQ(c->nColorMapCount, 2u);
       EXPECT_EQ(c->pDefaultColorSpace, Find(c->pColorSpaceList, "sRGB"));
       // The quoted default name finds the existing entry; with the quotes left on it would have
       // been added as a second one.
       EXPECT_EQ(c->nColorSpaceCount, 1u);
     }},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// KeywordCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const KeywordCase& k, std::ostream* os) {
  *os << k.name;
}

// The file-writing fixture supplies WritePdd, and the parameter interface supplies GetParam.
class KeywordTable : public pdd_test::PddTest, public ::testing::WithParamInterface<KeywordCase> {};

TEST_P(KeywordTable, LeavesContextAndCodes) {
  const KeywordCase& k = GetParam();
  std::string body = k.body ? k.body : "*Product: \"" + std::string(200, 'q') + "\"\n";
  Parsed p(WritePdd("case.pdd", body));
  // Even rows that report errors must end in PDD_OK, because PDD_ParseFile ignores what a handler
  // returns and goes on to the next line. Nothing below is meaningful if the file itself was
  // refused.
  ASSERT_EQ(p.result, PDD_OK);
  // An expectation and not an assertion, so the context is still checked when the codes differ.
  EXPECT_EQ(p.Codes(), k.codes);
  k.check(p.ctx);
}

// Uses the row name in place of the index, so a single keyword case can be selected by name.
INSTANTIATE_TEST_SUITE_P(Keywords, KeywordTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<KeywordCase>& param) { return param.param.name; });

// An error names the file and the line it was found on, with the message of
// its code and the module that found it.
using ErrorReport = pdd_test::PddTest;

TEST_F(ErrorReport, NamesFileLineAndModule) {
  std::string path = WritePdd("errors.pdd", "*% comment\n*DuplexDevice:\n*CustomDriverDither Screen: 0x\n");
  Parsed p(path);
  ASSERT_EQ(p.result, PDD_OK);
  // Must stop the test on a mismatch, since the two reports are indexed below.
  ASSERT_EQ(p.errors.size(), 2u);
  EXPECT_EQ(p.errors[0].code, PDD_ERR_SYNTAX);
  // Comment lines and the header are counted too, because nLineNumber rises before a line is
  // examined.
  EXPECT_EQ(p.errors[0].line, 3);
  EXPECT_EQ(p.errors[0].file, path);
  EXPECT_EQ(p.errors[0].message, "Error in " + path + " at line 3\n");
  // The module is the one that passed the error on, not the reader that formats the message.
  EXPECT_EQ(p.errors[0].module, "pddparse");
  // A halftone error has its own code and wording, but like a syntax error it leaves the result at
  // PDD_OK.
  EXPECT_EQ(p.errors[1].code, PDD_ERR_HALFTONE);
  EXPECT_EQ(p.errors[1].message, "Error parsing halftone in " + path + " at line 4\n");
  EXPECT_EQ(p.errors[1].module, "pdd_ht");
}

}  // namespace
