// What a printer's name may be, checked before the spooler is asked, and
// how a name from the command line is shown in messages.
#pragma once

#include <string>

namespace orqprint {

// Printer names hold at most this many UTF-16 characters.
constexpr size_t kMaxPrinterNameChars = 259;

// Whether `name` (UTF-8, as given) can name a printer: not empty, valid
// UTF-8, at most kMaxPrinterNameChars characters, without '\', ',' or '!'
// (the spooler reads them as server, port and connection separators) and
// without control characters.  False with the reason in `why`.
bool CheckPrinterName(const std::string& name, std::string* why);

// `text` for a message: control characters and bytes that are not UTF-8
// escaped as \xNN, cut after `max_chars` characters with "...".
std::string Printable(const std::string& text, size_t max_chars = 80);

}  // namespace orqprint
