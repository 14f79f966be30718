// The watermarks a printer offers, as its definitions file lists them: the
// printer's own INI file in the Windows directory (named after its printer
// description, MODEL.PDD -> MODEL.INI), else OQWMARK.INI there; section
// Watermarks, one definition per key in key order.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace orqprint {

// The texts of the printer's watermarks in number order (watermark 1
// first); empty when it has no definitions file.
std::vector<std::string> WatermarkTexts(HANDLE printer);

// Installs the Watermarks section of `source` (an INI file shipped beside a
// printer description) into the INI file `ini_name` of the Windows
// directory: the section is replaced, the file's other sections stay.
// False with the reason.
bool InstallWatermarks(const std::filesystem::path& source, const std::u16string& ini_name, std::string* error);

}  // namespace orqprint
