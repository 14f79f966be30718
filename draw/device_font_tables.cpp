// The names of the printer's 80 resident fonts: the face and style the
// engine is told, the PCL XL name SetFont sends (16 characters, spaces
// included; these are the printer's names and never change), and the
// families a PFM face is also known by.
#include <cstring>

#include "device_fonts_internal.h"

// Holds the fixed names of the resident fonts as three parallel arrays, plus a lookup from a PFM
// face to the families that count as equivalent. Font number n, starting at 1, picks entry n - 1
// in each array, so font 2 is "CG Times Italic", "Italic" and "CG Times      It"; an entry moved
// in one array must move in all three. PCLFillIfimetrics copies face and style into the engine's
// metrics, and cjGetFamilyAliases asks FamilyAliasList for the family names. Too few strings would
// still compile and leave null pointers at the end, which strlen there cannot take.
const char* const DeviceFaceNames[kMaxDeviceFonts] = {
    "CG Times",
    "CG Times Italic",
    "CG Times Bold",
    "CG Times Bold Italic",
    "Univers Medium",
    "Univers Medium Italic",
    "Univers Bold",
    "Univers Bold Italic",
    "Courier",
    "Courier Italic",
    "Courier Bold",
    "Courier Bold Italic",
    "Univers Medium Condensed",
    "Univers Medium Condensed Italic",
    "Univers Bold Condensed",
    "Univers Bold Condensed Italic",
    "Antique Olive",
    "Antique Olive Italic",
    "Antique Olive Bold",
    "Albertus Medium",
    "Albertus Extra Bold",
    "Clarendon Condensed",
    "Coronet",
    "Garamond Antiqua",
    "Garamond Kursiv",
    "Garamond Halbfett",
    "Garamond Kursiv Halbfett",
    "Letter Gothic",
    "Letter Gothic Italic",
    "Letter Gothic Bold",
    "Marigold",
    "CG Omega",
    "CG Omega Italic",
    "CG Omega Bold",
    "CG Omega Bold Italic",
    "Arial",
    "Arial Italic",
    "Arial Bold",
    "Arial Bold Italic",
    "Symbol",
    "Times New Roman",
    "Times New Roman Italic",
    "Times New Roman Bold",
    "Times New Roman Bold Italic",
    "Wingdings",
    "Helvetica",
    "Helvetica Oblique",
    "Helvetica Bold",
    "Helvetica Bold Oblique",
    "Helvetica Narrow",
    "Helvetica Narrow Oblique",
    "Helvetica Narrow Bold",
    "Helvetica Narrow Bold Oblique",
    "Palatino",
    "Palatino Italic",
    "Palatino Bold",
    "Palatino Bold Italic",
    "ITC Avant Garde Gothic Book",
    "ITC Avant Garde Gothic Book Italic",
    "ITC Avant Garde Gothic Demi",
    "ITC Avant Garde Gothic Demi Italic",
    "ITC Bookman Light",
    "ITC Bookman Light Italic",
    "ITC Bookman Demi",
    "ITC Bookman Demi Italic",
    "New Century Schoolbook",
    "New Century Schoolbook Italic",
    "New Century Schoolbook Bold",
    "New Century Schoolbook Bold Italic",
    "Times Roman",
    "Times Italic",
    "Times Bold",
    "Times Bold Italic",
    "ITC Zapf Chancery Medium Italic",
    "SymbolPS",
    "ITC Zapf Dingbats",
    "CourierPS",
    "CourierPS Italic",
    "CourierPS Bold",
    "CourierPS Bold Italic",
};

// The style is relative to the family, not to the face string: "Albertus Extra Bold" and the
// upright Demi faces are "Regular", because their family names already carry the weight. The
// wording can also differ from the face, as in "Book Oblique" for "ITC Avant Garde Gothic Book
// Italic", so a style has to be looked up by position.
const char* const Styles[kMaxDeviceFonts] = {
    "Regular",     "Italic",      "Bold",         "Bold Italic",   "Regular",     "Italic",      "Bold",
    "Bold Italic", "Regular",     "Italic",       "Bold",          "Bold Italic", "Regular",     "Italic",
    "Bold",        "Bold Italic", "Regular",      "Italic",        "Bold",        "Regular",     "Regular",
    "Regular",     "Regular",     "Regular",      "Italic",        "Bold",        "Bold Italic", "Regular",
    "Italic",      "Bold",        "Regular",      "Regular",       "Italic",      "Bold",        "Bold Italic",
    "Regular",     "Italic",      "Bold",         "Bold Italic",   "Regular",     "Regular",     "Italic",
    "Bold",        "Bold Italic", "Regular",      "Regular",       "Oblique",     "Bold",        "Bold Oblique",
    "Regular",     "Oblique",     "Bold",         "Bold Oblique",  "Roman",       "Italic",      "Bold",
    "Bold Italic", "Book",        "Book Oblique", "Regular",       "Italic",      "Regular",     "Italic",
    "Regular",     "Italic",      "Regular",      "Italic",        "Bold",        "Bold Italic", "Roman",
    "Italic",      "Bold",        "Bold Italic",  "Medium Italic", "Regular",     "Regular",     "Regular",
    "Italic",      "Bold",        "Bold Italic",
};

// Padded by hand to exactly 16 characters: the family stands at the left, the weight and slant
// codes end at the right edge, and spaces fill the gap. "CG Times" (8) takes 4 spaces before
// "BdIt" (4), while "ITCAvantGardBkOb" needs none, so a name cannot be split at a space. Nothing
// checks the length at compile time; a lost space shortens the name that is sent.
const char* const pcl6fttab[kMaxDeviceFonts] = {
    "CG Times        ", "CG Times      It", "CG Times      Bd", "CG Times    BdIt", "Univers       Md",
    "Univers     MdIt", "Univers       Bd", "Univers     BdIt", "Courier         ", "Courier       It",
    "Courier       Bd", "Courier     BdIt", "Univers     CdMd", "Univers   CdMdIt", "Univers     CdBd",
    "Univers   CdBdIt", "AntiqOlive      ", "AntiqOlive    It", "AntiqOlive    Bd", "Albertus      Md",
    "Albertus      Xb", "Clarendon   CdBd", "Coronet         ", "Garamond Antiqua", "Garamond    Krsv",
    "Garamond     Hlb", "Garamond KrsvHlb", "LetterGothic    ", "LetterGothic  It", "LetterGothic  Bd",
    "Marigold        ", "CG Omega        ", "CG Omega      It", "CG Omega      Bd", "CG Omega    BdIt",
    "Arial           ", "Arial         It", "Arial         Bd", "Arial       BdIt", "Symbol          ",
    "TimesNewRmn     ", "TimesNewRmn   It", "TimesNewRmn   Bd", "TimesNewRmn BdIt", "Wingdings       ",
    "Helvetica       ", "Helvetica     Ob", "Helvetica     Bd", "Helvetica   BdOb", "Helvetica     Nr",
    "Helvetica   NrOb", "Helvetica   NrBd", "Helvetica NrBdOb", "Palatino     Rmn", "Palatino      It",
    "Palatino      Bd", "Palatino    BdIt", "ITCAvantGard  Bk", "ITCAvantGardBkOb", "ITCAvantGard  Db",
    "ITCAvantGardDbOb", "ITCBookman    Lt", "ITCBookman  LtIt", "ITCBookman    Db", "ITCBookman  DbIt",
    "NwCentSchlbk Rmn", "NwCentSchlbk  It", "NwCentSchlbk  Bd", "NwCentSchlbkBdIt", "Times        Rmn",
    "Times         It", "Times         Bd", "Times       BdIt", "ZapfChanceryMdIt", "SymbolPS        ",
    "ZapfDingbats    ", "CourierPS       ", "CourierPS     Ob", "CourierPS     Bd", "CourierPS   BdOb",
};

namespace {

// Each list begins with its key, the PFM face; null ends it.
const char* const CGTimesAlias[] = {"CG Times",      "CG Times (WN)", "CG Times (W1)", "CG Times (US)",
                                    "CG Times (R8)", "CG Times (E1)", nullptr};
// The key is "Univers", whereas DeviceFaceNames says "Univers Medium"; looking up the latter finds
// nothing. The names after the key are not keys themselves: FamilyAliasList("Swiss") returns null.
const char* const UniversAlias[] = {"Univers",       "Univers (WN)", "Univers (W1)", "Swiss",
                                    "MS Sans Serif", "Universe",     nullptr};
// The condensed faces are a family of their own; merging this list into the one above would give
// normal and condensed widths the same names.
const char* const UniversCdAlias[] = {"Univers Condensed", "Univers Cd (WN)", "Univers Cd (W1)", "Universe Condensed",
                                      nullptr};
const char* const AntiqueOliveAlias[] = {"Antique Olive", "Antique Olv (WN)", "Antique Olv (W1)", nullptr};
// Plain "Albertus" belongs to the medium weight alone. The extra bold list repeats none of these
// names, which keeps the two weights apart as families.
const char* const AlbertusAlias[] = {"Albertus Medium", "Albertus", "Albertus (WN)", "Albertus (W1)", nullptr};
const char* const AlbertusXbAlias[] = {"Albertus Extra Bold", "Albertus Xb", "Albertus Xb (WN)", "Albertus Xb (W1)",
                                       nullptr};
const char* const ClarendonAlias[] = {"Clarendon Condensed", "Clarendon Cd (WN)", "Clarendon Condensed Bold",
                                      "Clarendon Cd (W1)", nullptr};
const char* const CoronetAlias[] = {"Coronet", "Coronet (WN)", "Coronet (W1)", nullptr};
const char* const CourierAlias[] = {"Courier", "Courier (WN)", "Courier (W1)", nullptr};
const char* const GaramondAlias[] = {"Garamond",      "Garmond (WN)",  "Garmond (W1)", "ITC Garamond", "Garamond (US)",
                                     "Garamond (R8)", "Garamond (E1)", "AGaramond",    nullptr};
const char* const LetterGothicAlias[] = {"Letter Gothic", "Letter Gothic (WN)", "LetterGothic", "Letter Gothic (W1)",
                                         nullptr};
const char* const MarigoldAlias[] = {"Marigold", "Marigold (WN)", "Marigold (W1)", nullptr};
const char* const CGOmegaAlias[] = {"CG Omega", "CG Omega (WN)", "CG Omega (W1)", nullptr};
const char* const ArialAlias[] = {"Arial", "M Arial (WN)", nullptr};
const char* const SymbolAlias[] = {"Symbol", "M Symbol (UD)", nullptr};
const char* const TimesNewAlias[] = {"Times New Roman", "M Times New (WN)", "Dutch", "MS Serif",
                                     "Varitimes",       "Times New",        nullptr};
const char* const WingdingsAlias[] = {"Wingdings", "Wingdings (UD)", nullptr};
const char* const HelveticaAlias[] = {"Helvetica", "Helv", nullptr};
// A list with nothing but its key gives the same result as no list: cjGetFamilyAliases drops it
// and writes the face as a single name. Adding a second name here is enough to turn the family
// into an equivalence list.
const char* const HelvNarrowAlias[] = {"Helvetica Narrow", nullptr};
const char* const PalatinoAlias[] = {"Palatino", nullptr};
const char* const AvantGardeAlias[] = {"ITC Avant Garde Gothic", nullptr};
const char* const AvantGardeDemiAlias[] = {"ITC Avant Garde Gothic Demi", nullptr};
const char* const BookmanLightAlias[] = {"ITC Bookman Light", nullptr};
const char* const BookmanDemiAlias[] = {"ITC Bookman Demi", nullptr};
const char* const SchoolbookAlias[] = {"New Century Schoolbook", nullptr};
// The key is "Times", not the "Times Roman" of DeviceFaceNames. It cannot be confused with "Times
// New Roman", because the lookup compares whole strings.
const char* const TimesAlias[] = {"Times", "Tms Roman", "Times Rmn", "TmsRmn", "TimesRoman", nullptr};
const char* const ZapfChanceryAlias[] = {"ITC Zapf Chancery", "ZapfChancery", nullptr};
const char* const SymbolPSAlias[] = {"SymbolPS", nullptr};
const char* const ZapfDingbatsAlias[] = {"ITC Zapf Dingbats", "ZapfDingbats", nullptr};
const char* const CourPSAlias[] = {"CourierPS", nullptr};

// A list takes part in the lookup only once it is entered here. The keys all differ, so the order
// of the entries affects nothing but search time. There is no null at the end; the loop runs on
// the array's own size.
const char* const* const kAliasLists[] = {
    CGTimesAlias,    UniversAlias,  UniversCdAlias,    AntiqueOliveAlias,   AlbertusAlias,     AlbertusXbAlias,
    ClarendonAlias,  CoronetAlias,  CourierAlias,      GaramondAlias,       LetterGothicAlias, MarigoldAlias,
    CGOmegaAlias,    ArialAlias,    SymbolAlias,       TimesNewAlias,       WingdingsAlias,    HelveticaAlias,
    HelvNarrowAlias, PalatinoAlias, AvantGardeAlias,   AvantGardeDemiAlias, BookmanLightAlias, BookmanDemiAlias,
    SchoolbookAlias, TimesAlias,    ZapfChanceryAlias, SymbolPSAlias,       ZapfDingbatsAlias, CourPSAlias,
};
// Stops the build when an entry is added or dropped without changing this number too. It cannot
// tell a list entered twice from one left out.
static_assert(sizeof kAliasLists / sizeof kAliasLists[0] == 30);

}  // namespace

// The alias list whose key is exactly `face`, or null.
const char* const* FamilyAliasList(const char* face) {
  // Only the first name of each list is compared, in full and with case: "Arial" is found, "arial"
  // and "M Arial (WN)" are not. The face must be a terminated string, which PfmUsable checks for
  // faces read from a PFM.
  for (const char* const* list : kAliasLists) {
    if (std::strcmp(list[0], face) == 0) return list;
  }
  // Null is a normal answer, not an error: cjGetFamilyAliases then uses the face as the only
  // family name. A list that is found is static storage and must not be freed.
  return nullptr;
}
