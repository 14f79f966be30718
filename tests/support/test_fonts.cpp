/*
 * Puts fonts into the store's fonts folder, either as plain copies or under another name. Renaming
 * works on the font's bytes: a new name table is built, appended to the file, and the table
 * directory is pointed at it, so the other tables keep their offsets. The big-endian helpers serve
 * both the building and the patching.
 */
#include "test_fonts.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/store.h"
#include "platform/text.h"

namespace orq_test {
namespace {

// Creates the folder on first use, since a fresh store root may not have it.
std::string FontsFolder() {
  std::string dir = OrqMapPath(OrqFontsDirectory().c_str());
  std::filesystem::create_directories(dir);
  return dir;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}
uint16_t Be16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>((b[at] << 8) | b[at + 1]);
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A name table of Microsoft Unicode US English records for ids 1, 2, 4.
std::vector<uint8_t> NameTable(const std::u16string& family, const std::u16string& style, const std::u16string& full) {
  const std::u16string* strings[] = {&family, &style, &full};
  const uint16_t ids[] = {1, 2, 4};
  std::vector<uint8_t> t;
  Put16(t, 0);                                  // format
  Put16(t, 3);                                  // count
  // The 6-byte header and three 12-byte records put the strings at byte 42.
  Put16(t, static_cast<uint16_t>(6 + 12 * 3));  // string storage offset
  uint16_t offset = 0;
  for (int i = 0; i < 3; ++i) {
    // Lengths and offsets count bytes, two per UTF-16 unit: a family of 4 letters has length 8,
    // and the style starts at offset 8.
    uint16_t length = static_cast<uint16_t>(strings[i]->size() * 2);
    Put16(t, 3);      // Microsoft
    Put16(t, 1);      // Unicode BMP
    Put16(t, 0x409);  // US English
    Put16(t, ids[i]);
    Put16(t, length);
    Put16(t, offset);
    offset = static_cast<uint16_t>(offset + length);
  }
  // The strings must follow in the order in which the offsets were added up.
  for (const auto* s : strings)
    for (char16_t c : *s) Put16(t, c);
  while (t.size() % 4) t.push_back(0);
  return t;
}

}  // namespace

bool InstallDejaVu(const std::string& file) {
  std::error_code ec;
  std::filesystem::copy_file(std::string(kDejaVuDir) + file, FontsFolder() + "/" + file,
                             std::filesystem::copy_options::overwrite_existing, ec);
  return !ec;
}

bool InstallRenamedFont(const std::string& source, const std::string& file, const std::string& family,
                        const std::string& style) {
  std::vector<uint8_t> font = ReadAll(std::string(kDejaVuDir) + source);
  // The fixed header before the table directory takes 12 bytes; an unreadable source arrives here
  // empty and fails too.
  if (font.size() < 12) return false;
  // "Foo" with "Bold" gives "Foo Bold", while "Regular" gives just "Foo".
  std::string full = style == "Regular" ? family : family + " " + style;
  std::vector<uint8_t> name = NameTable(OrqUtf8ToUtf16(family), OrqUtf8ToUtf16(style), OrqUtf8ToUtf16(full));
  // The new table goes at the end of the file; the directory entry of the
  // old one points at it (checksums are not checked by the font engine).
  while (font.size() % 4) font.push_back(0);
  uint16_t tables = Be16(font, 4);
  bool found = false;
  for (size_t i = 0; i < tables; ++i) {
    size_t rec = 12 + 16 * i;
    // Stops at a directory that runs past the end of the file; the third entry, for example, spans
    // bytes 44 to 59.
    if (rec + 16 > font.size()) return false;
    if (Be32(font, rec) == 0x6E616D65u) {  // 'name'
      // The padded size is the offset where the new table will land, so this must come before the
      // insert below.
      Set32(font, rec + 8, static_cast<uint32_t>(font.size()));
      Set32(font, rec + 12, static_cast<uint32_t>(name.size()));
      found = true;
    }
  }
  if (!found) return false;
  font.insert(font.end(), name.begin(), name.end());
  std::ofstream out(FontsFolder() + "/" + file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(font.data()), static_cast<std::streamsize>(font.size()));
  return static_cast<bool>(out);
}

}  // namespace orq_test
