// Printer names: the checks the commands make before they ask the spooler.
#include "printer_name.h"

#include <cstdint>

namespace orqprint {

namespace {

// The code point of the UTF-8 sequence at `text[*pos]`, advancing `pos`;
// -1 (one byte consumed) for a byte that starts no valid sequence.
long NextCodePoint(const std::string& text, size_t* pos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char b = byte(*pos);
  // The leading bits give the length: 110 means two bytes, 1110 three, 11110 four. A continuation
  // byte (10) gives 0 and is refused as a start.
  size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (length == 0 || *pos + length > text.size()) {
    ++*pos;
    return -1;
  }
  // The mask drops the length bits: for C3 A9 it is 0x7F >> 2 = 0x1F, which leaves 3, and the loop
  // makes 3 << 6 | 0x29 = 0xE9.
  long cp = length == 1 ? b : b & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    unsigned char c = byte(*pos + i);
    if ((c >> 6) != 2) {
      ++*pos;
      return -1;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  // The smallest code point each length may carry: C0 AF would decode to 0x2F, below 0x80, and is
  // refused as overlong. Surrogate halves and values past 0x10FFFF are refused as well.
  static const long kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++*pos;
    return -1;
  }
  *pos += length;
  return cp;
}

// The -1 of NextCodePoint would pass as a control character here, so CheckPrinterName tests for it
// first to give the right reason.
bool IsControl(long cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

}  // namespace

bool CheckPrinterName(const std::string& name, std::string* why) {
  if (name.empty()) {
    *why = "the printer's name is empty";
    return false;
  }
  size_t units = 0;
  for (size_t pos = 0; pos < name.size();) {
    long cp = NextCodePoint(name, &pos);
    if (cp < 0) {
      *why = "'" + Printable(name) + "' is not a valid printer name: it is not UTF-8 text";
      return false;
    }
    if (IsControl(cp)) {
      *why = "'" + Printable(name) + "' is not a valid printer name: it holds control characters";
      return false;
    }
    if (cp == '\\' || cp == ',' || cp == '!') {
      *why = "'" + Printable(name) + "' is not a valid printer name: it holds '" + static_cast<char>(cp) + "'";
      return false;
    }
    // The limit is in UTF-16 units, and a code point from 0x10000 up takes a surrogate pair.
    units += cp >= 0x10000 ? 2 : 1;
  }
  if (units > kMaxPrinterNameChars) {
    *why = "'" + Printable(name) + "' is not a valid printer name: a printer name has at most " +
           std::to_string(kMaxPrinterNameChars) + " characters";
    return false;
  }
  return true;
}

std::string Printable(const std::string& text, size_t max_chars) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  size_t chars = 0;
  for (size_t pos = 0; pos < text.size();) {
    // Reached only while text remains, so a text of exactly `max_chars` characters gets no dots.
    // An escaped sequence counts as one character however long its output: U+0085 becomes \xc2\x85
    // and adds one.
    if (chars == max_chars) {
      out += "...";
      break;
    }
    size_t start = pos;
    long cp = NextCodePoint(text, &pos);
    if (cp < 0 || IsControl(cp)) {
      for (size_t i = start; i < pos; ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 15];
      }
    } else {
      out.append(text, start, pos - start);
    }
    ++chars;
  }
  return out;
}

}  // namespace orqprint
