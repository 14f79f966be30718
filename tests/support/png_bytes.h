// PNG files built byte by byte for the image tests: chunks with their CRC,
// and whole images whose data is one stored (uncompressed) deflate block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orq_test {

inline uint32_t PngCrc32(const std::string& data) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : data) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

inline std::string Be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// One chunk: its length, type, data and CRC.
inline std::string PngChunk(const std::string& type, const std::string& data) {
  return Be32(static_cast<uint32_t>(data.size())) + type + data + Be32(PngCrc32(type + data));
}

// A PNG of rows of `row` bytes each of colour type `type` and sample depth
// `depth`, its data in one stored deflate block.
inline std::string PngOf(uint32_t w, uint32_t h, size_t row, char type, char depth,
                         const std::vector<uint8_t>& pixels) {
  std::string raw;
  for (uint32_t y = 0; y < h; ++y) {
    raw += '\0';  // filter: none
    raw.append(reinterpret_cast<const char*>(pixels.data()) + y * row, row);
  }
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  const uint16_t len = static_cast<uint16_t>(raw.size());
  std::string z = "\x78\x01";
  z += '\x01';
  z += static_cast<char>(len & 0xFF);
  z += static_cast<char>(len >> 8);
  z += static_cast<char>(~len & 0xFF);
  z += static_cast<char>((~len >> 8) & 0xFF);
  z += raw + Be32(b << 16 | a);
  const std::string ihdr = Be32(w) + Be32(h) + std::string{depth, type} + std::string("\x00\x00\x00", 3);
  return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) + PngChunk("IDAT", z) + PngChunk("IEND", "");
}

}  // namespace orq_test
