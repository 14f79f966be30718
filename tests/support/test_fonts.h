// TrueType test fonts in a store's fonts folder: DejaVu faces copied as
// they are, or under another family name (a copy whose name table says
// so), so that tests can stand in for the families a host would have.
#pragma once

#include <string>

namespace orq_test {

// Where Debian's fonts-dejavu-core puts the DejaVu faces.
inline constexpr const char* kDejaVuDir = "/usr/share/fonts/truetype/dejavu/";

// Copies a DejaVu file ("DejaVuSans.ttf") into the current store's fonts
// folder; false when the source is missing.
bool InstallDejaVu(const std::string& file);

// Installs `source` (a DejaVu file name) as `file` in the fonts folder with
// a name table naming the family `family`, the style `style` and the full
// name `family` (plus " " + style unless the style is "Regular").
bool InstallRenamedFont(const std::string& source, const std::string& file, const std::string& family,
                        const std::string& style = "Regular");

}  // namespace orq_test
