// Decoder of PJL + PCL XL streams: PJL lines and universal exit language
// escapes, PCL XL stream headers, operators with their typed attributes and
// the sizes of their embedded data, and a structure check (known tags and
// operators, lengths that fit the data, sessions, data sources, pages and
// data blocks opened and closed in order).
//
// It reads what any PCL XL producer writes in the binary bindings (low or
// high byte first) of protocol classes 1.1 to 3.0: every data type, array
// lengths of ubyte, uint16 or uint32, both embedded-data length forms,
// white space between tokens, attribute identifiers of one or two bytes.
// Decoding stops at the first fault, which names its offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pxldump {

// Limits of the reader; a longer line is a fault.
inline constexpr size_t kMaxPjlLine = 4096;
inline constexpr size_t kMaxHeaderLine = 1024;

// A value as written: its data-type tag and its elements (one for a scalar,
// two for xy, four for a box, the length of an array).
struct Value {
  uint8_t tag = 0;
  std::vector<int64_t> ints;  // elements of an integer type
  std::vector<float> reals;   // elements of real32 types

  bool IsReal() const { return !reals.empty() || (tag & 0x07) == 5; }
  bool IsArray() const { return (tag & 0xF8) == 0xC8; }
  size_t Count() const { return IsReal() ? reals.size() : ints.size(); }
  // Element i as an integer (reals truncated) or as a number; 0 when absent.
  int64_t Int(size_t i = 0) const;
  double Number(size_t i = 0) const;
  // The elements as characters (low bytes), for names and comments.
  std::string Text() const;
};

struct Attribute {
  size_t offset = 0;  // of the value's tag
  uint16_t id = 0;
  Value value;
};

// Embedded data after an operator: where its bytes start and how many.
struct Data {
  size_t offset = 0;
  size_t length = 0;
};

struct Operator {
  size_t offset = 0;  // of the operator byte
  uint8_t code = 0;
  std::vector<Attribute> attributes;  // in stream order
  std::vector<Data> data;

  // The attribute with this identifier, or nullptr.
  const Attribute* Find(uint16_t id) const;
  size_t DataSize() const;
};

struct PjlLine {
  size_t offset = 0;
  std::string text;  // without the line end
};

struct StreamHeader {
  size_t offset = 0;
  char binding = 0;  // ')' low byte first, '(' high byte first
  int protocolClass = 0;
  int revision = 0;
  std::string comment;  // after the third ';', without the line feed
};

// Bytes of a language other than PCL XL, up to the next exit escape.
struct OtherData {
  size_t offset = 0;
  size_t length = 0;
  std::string language;
};

enum class Kind { kExitLanguage, kPjl, kHeader, kOperator, kOtherLanguage };

// One item of the stream: its kind and its index into the list of that kind.
struct Entry {
  Kind kind;
  size_t index;
};

struct Fault {
  size_t offset = 0;
  std::string reason;
};

struct Options {
  // The bytes are a piece of a PCL XL stream body in the low-byte-first
  // binding, without PJL or stream header, as a writer's test captures it.
  // Tokens, lengths and embedded data are checked; the order of sessions,
  // pages, data sources and data blocks is not.
  bool fragment = false;
};

struct Stream {
  std::vector<Entry> entries;  // every item in stream order
  std::vector<size_t> exits;   // offsets of universal exit language escapes
  std::vector<PjlLine> pjl;
  std::vector<StreamHeader> headers;
  std::vector<Operator> operators;
  std::vector<OtherData> other;
  std::optional<Fault> fault;  // the first fault; nothing after it is decoded

  bool ok() const { return !fault; }
};

Stream Decode(const uint8_t* data, size_t size, const Options& options = {});
inline Stream Decode(const std::vector<uint8_t>& bytes, const Options& options = {}) {
  return Decode(bytes.data(), bytes.size(), options);
}

// Published names where known, else "op 0x..", "attr 123", "tag 0x..".
std::string OperatorLabel(uint8_t code);
std::string AttributeLabel(uint16_t id);
// "uint16_xy(600,600)", "ubyte(0:eInch)", "ubyte_array\"ABC\"",
// "sint16_array[3](-1,5,7)"; long arrays are shortened.
std::string FormatValue(const Value& value, uint16_t attributeId);
// "SetCursor Point=ubyte_xy(1,2)", "ReadImage ... data=1024".
std::string FormatOperator(const Operator& op);
// "offset 123 (0x7b): reason".
std::string FormatFault(const Fault& fault);

}  // namespace pxldump
