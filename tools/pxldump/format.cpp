// Text forms of decoded items, for dumps and test messages.

#include <cstdio>
#include <string>

#include "pxldump/decoder.h"
#include "render/pxl_wire.h"

namespace pxldump {
namespace {

// Arrays longer than this show their first elements only.
constexpr size_t kShownElements = 16;

// Pads to two digits, so 5 gives 0x05; larger values take as many digits as they need.
std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%02x", v);
  return buf;
}

// The caller keeps i below Count(). The casts match the printf formats, since int64_t need not be
// long long.
std::string Element(const Value& value, size_t i) {
  char buf[32];
  if (value.IsReal())
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(value.reals[i]));
  else
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value.ints[i]));
  return buf;
}

// Tells whether an array can stand in quotes. Quotes and backslashes are refused because the text
// is printed without escaping. An empty array is refused too and prints as [0]().
bool Printable(const Value& value) {
  if (value.IsReal() || (value.tag & 0x07) != 0 || value.ints.empty()) return false;
  for (int64_t v : value.ints)
    if (v < 0x20 || v > 0x7E || v == '"' || v == '\\') return false;
  return true;
}

}  // namespace

// A code without a name still gets a usable label, such as "op 0x45".
std::string OperatorLabel(uint8_t code) {
  const char* name = pxl::OperatorName(code);
  return name ? name : "op " + Hex(code);
}

std::string AttributeLabel(uint16_t id) {
  const char* name = pxl::AttributeName(id);
  return name ? name : "attr " + std::to_string(id);
}

std::string FormatValue(const Value& value, uint16_t attributeId) {
  const char* tagName = pxl::TagName(value.tag);
  std::string s = tagName ? tagName : "tag " + Hex(value.tag);
  const size_t count = value.Count();
  if (value.IsArray()) {
    // The quoted form has no count and is not shortened, however long the text.
    if (Printable(value)) return s + "\"" + value.Text() + "\"";
    s += "[" + std::to_string(count) + "]";
  }
  s += "(";
  // Twenty elements print as the first 16, followed by ",...".
  for (size_t i = 0; i < count && i < kShownElements; ++i) {
    if (i) s += ",";
    s += Element(value, i);
  }
  if (count > kShownElements) s += ",...";
  // The same number has different names under different attributes, so the lookup needs the
  // identifier: 0 is eInch for Measure.
  if (count == 1 && !value.IsArray() && !value.IsReal()) {
    if (const char* e = pxl::EnumValueName(attributeId, value.ints[0])) s += std::string(":") + e;
  }
  return s + ")";
}

std::string FormatOperator(const Operator& op) {
  std::string s = OperatorLabel(op.code);
  for (const Attribute& a : op.attributes) s += " " + AttributeLabel(a.id) + "=" + FormatValue(a.value, a.id);
  // Shows the length of each block, not its bytes: blocks of 2 and 1 bytes give "2+1".
  if (!op.data.empty()) {
    s += " data=";
    for (size_t i = 0; i < op.data.size(); ++i) {
      if (i) s += "+";
      s += std::to_string(op.data[i].length);
    }
  }
  return s;
}

std::string FormatFault(const Fault& fault) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "offset %zu (0x%zx): ", fault.offset, fault.offset);
  // The reason is appended outside the buffer, so its length is not bound by it.
  return buf + fault.reason;
}

}  // namespace pxldump
