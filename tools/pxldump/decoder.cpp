// PJL + PCL XL stream decoder and structure check.  The published format is
// read here on its own terms; only the names come from the shared wire table.

#include "pxldump/decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "render/pxl_wire.h"

namespace pxldump {
namespace {

// Decodes a byte stream into a list of entries and stops at the first fault. Run() picks a
// starting mode, then each step consumes bytes at pos_ and may change the mode: PJL lines, a
// stream header, PCL XL tokens, or the bytes of another language, with the exit sequence leading
// back to PJL. Inside PCL XL, a value waits for its identifier, the finished attributes wait for
// an operator, and embedded data joins the operator before it. Unless the input is a fragment,
// CheckScope() also verifies that sessions, pages, data sources and blocks nest properly.
constexpr uint8_t kEsc = 0x1B;
constexpr std::string_view kExitLanguage = "\x1B%-12345X";
constexpr std::string_view kPjlPrefix = "@PJL";
// The leading space belongs to the name; the byte before it is the binding, which AtStreamHeader()
// tests separately.
constexpr std::string_view kStreamClassName = " HP-PCL XL;";

// Shapes of data-type tags (bits 3..7) and sizes of their base types
// (bits 0..2: ubyte, uint16, uint32, sint16, sint32, real32).
constexpr uint8_t kShapeScalar = 0xC0;
constexpr uint8_t kShapeArray = 0xC8;
constexpr uint8_t kShapeXy = 0xD0;
constexpr uint8_t kShapeBox = 0xE0;
// Indexed by the low three bits of a tag. Tag 0xD1, for example, has shape 0xD0 (two elements) and
// base 1 (two bytes each), so its value takes four bytes.
constexpr std::array<size_t, 6> kBaseSize = {1, 2, 4, 2, 4, 4};

bool IsWhiteSpace(uint8_t b) {
  return b == 0x00 || (b >= 0x09 && b <= 0x0D) || b == 0x20;
}

// Refusing bases 6 and 7 here is what keeps later lookups in kBaseSize within the array.
bool IsDataType(uint8_t tag) {
  const uint8_t shape = tag & 0xF8;
  return (tag & 0x07) <= 5 &&
         (shape == kShapeScalar || shape == kShapeArray || shape == kShapeXy || shape == kShapeBox);
}

// Operators followed by embedded data.
bool TakesData(uint8_t op) {
  switch (op) {
    case pxl::op::ReadImage:
    case pxl::op::ReadRastPattern:
    case pxl::op::ReadFontHeader:
    case pxl::op::ReadChar:
    case pxl::op::ReadStream:
    case pxl::op::LinePath:
    case pxl::op::LineRelPath:
    case pxl::op::BezierPath:
    case pxl::op::BezierRelPath:
    case pxl::op::ScanLineRel:
    case pxl::op::SetHalftoneMethod:  // a dither matrix
    case pxl::op::PassThrough:
    case pxl::op::VendorUnique:
      return true;
    default:
      return false;
  }
}

// Operators that act on the page's graphics state or draw: valid only
// between BeginPage and EndPage.
bool NeedsPage(uint8_t op) {
  // These are ranges over the numeric operator codes, so every code between two ends counts as
  // needing a page. Check them whenever an operator is added to the wire table.
  return (op >= pxl::op::PopGS && op <= pxl::op::PaintPath) || (op >= pxl::op::ArcPath && op <= pxl::op::TextPath) ||
         (op >= pxl::op::BeginImage && op <= pxl::op::EndImage) ||
         (op >= pxl::op::BeginScan && op <= pxl::op::ScanLineRel);
}

// Data blocks: a Begin operator, any number of Read operators, an End.
struct BlockKind {
  uint8_t begin, read, end;
  const char* name;  // with its article
};
constexpr BlockKind kBlocks[] = {
    {pxl::op::BeginImage, pxl::op::ReadImage, pxl::op::EndImage, "an image"},
    {pxl::op::BeginRastPattern, pxl::op::ReadRastPattern, pxl::op::EndRastPattern, "a raster pattern"},
    {pxl::op::BeginFontHeader, pxl::op::ReadFontHeader, pxl::op::EndFontHeader, "a font header"},
    {pxl::op::BeginChar, pxl::op::ReadChar, pxl::op::EndChar, "a character"},
    {pxl::op::BeginScan, pxl::op::ScanLineRel, pxl::op::EndScan, "a scan"},
    {pxl::op::BeginStream, pxl::op::ReadStream, pxl::op::EndStream, "a stream"},
};
// Scope::block has one flag per row, and CheckScope() uses the same index for both, so a new row
// needs no other change there.
constexpr size_t kBlockCount = std::size(kBlocks);

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  // Longer text is cut at 255 characters, which is enough for the short fault messages built here.
  char buf[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return buf;
}

// Changes ASCII letters only, so the result doesn't depend on the locale.
char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Matches `word` case-insensitively at text[at], then skips blanks after it.
bool Word(std::string_view text, size_t& at, std::string_view word) {
  // `at` never passes the end of the text, so the subtraction can't wrap. `word` itself must be in
  // capitals, because only the text is converted.
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (Upper(text[at + i]) != word[i]) return false;
  at += word.size();
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  return true;
}

// The language of "@PJL ENTER LANGUAGE = name", in capitals; empty when the
// line is another command.
std::string EnterLanguage(std::string_view line) {
  // Each Word() call moves `at` past its word and the blanks after it. Zero blanks are accepted
  // too, so "LANGUAGE=PCLXL" and "LANGUAGE = PCLXL" both give PCLXL.
  size_t at = 0;
  if (!Word(line, at, "@PJL") || !Word(line, at, "ENTER") || !Word(line, at, "LANGUAGE") || !Word(line, at, "="))
    return {};
  std::string language;
  while (at < line.size() && line[at] != ' ' && line[at] != '\t') language += Upper(line[at++]);
  return language;
}

class Decoder {
 public:
  // The input is borrowed, not copied, and must stay valid until Run() returns. Run() moves the
  // result out, so a Decoder serves for one run.
  Decoder(const uint8_t* data, size_t size, const Options& options) : d_(data), n_(size), fragment_(options.fragment) {}

  Stream Run() {
    // A fragment has no header to set the byte order, so it is read as little-endian, the initial
    // state of bigEndian_.
    if (fragment_) {
      mode_ = Mode::kPclXl;
    } else if (n_ == 0) {
      Fail(0, "empty stream");
      return std::move(out_);
    } else if (d_[0] == kEsc || At(kPjlPrefix)) {
      mode_ = Mode::kPjl;
    } else if (AtStreamHeader()) {
      mode_ = Mode::kHeader;
    } else {
      Fail(0, "neither PJL nor a PCL XL stream header");
      return std::move(out_);
    }
    // PCL XL mode gets one more step after the last byte, so that EndOfPclXl() can report a
    // dangling value, a leftover attribute list or an open session.
    while (!out_.fault && (pos_ < n_ || mode_ == Mode::kPclXl)) {
      switch (mode_) {
        case Mode::kPjl:
          PjlStep();
          break;
        case Mode::kHeader:
          Header();
          break;
        case Mode::kPclXl:
          if (!PclXlStep()) return std::move(out_);
          break;
        case Mode::kOther:
          OtherLanguage();
          break;
      }
    }
    // Reached when the line that enters PCLXL is the last thing in the input, so Header() never
    // had a byte to look at.
    if (!out_.fault && mode_ == Mode::kHeader) Fail(pos_, "PCL XL entered but no stream header follows");
    return std::move(out_);
  }

 private:
  // kHeader lasts a single step: Header() either fails or moves on to kPclXl.
  enum class Mode { kPjl, kHeader, kPclXl, kOther };

  size_t Left() const { return n_ - pos_; }
  bool At(std::string_view s) const { return Left() >= s.size() && std::memcmp(d_ + pos_, s.data(), s.size()) == 0; }
  bool AtStreamHeader() const {
    // The comparison is strict because the binding byte comes on top of the class name: at least
    // 12 bytes must remain for a name of 11.
    return Left() > kStreamClassName.size() && (d_[pos_] == ')' || d_[pos_] == '(' || d_[pos_] == '\'') &&
           std::memcmp(d_ + pos_ + 1, kStreamClassName.data(), kStreamClassName.size()) == 0;
  }

  void Fail(size_t offset, std::string reason) {
    // The first fault is kept; a later one can't replace it.
    if (!out_.fault) out_.fault = Fault{offset, std::move(reason)};
  }

  // `index` refers to the vector that belongs to `kind`, so the item must be pushed there before
  // this is called.
  void Add(Kind kind, size_t index) { out_.entries.push_back({kind, index}); }

  // Position of the next line feed at or after pos_ within `limit` bytes,
  // or n_ when there is none.
  size_t FindLineFeed(size_t limit) const {
    const size_t end = pos_ + std::min(Left(), limit);
    const void* lf = std::memchr(d_ + pos_, '\n', end - pos_);
    return lf ? static_cast<size_t>(static_cast<const uint8_t*>(lf) - d_) : n_;
  }

  // ---- PJL ----

  void ExitLanguage() {
    // The caller has already matched the sequence. Its position is stored before pos_ moves past
    // it.
    out_.exits.push_back(pos_);
    Add(Kind::kExitLanguage, out_.exits.size() - 1);
    pos_ += kExitLanguage.size();
  }

  void PjlStep() {
    const uint8_t b = d_[pos_];
    if (b == '\r' || b == '\n') {
      ++pos_;
    } else if (b == kEsc) {
      if (!At(kExitLanguage)) return Fail(pos_, "escape sequence other than the universal exit language");
      ExitLanguage();
    } else if (At(kPjlPrefix)) {
      // The extra byte leaves room for the line feed, so a line of exactly kMaxPjlLine bytes is
      // still accepted.
      const size_t lf = FindLineFeed(kMaxPjlLine + 1);
      if (lf == n_) {
        return Fail(pos_, Left() > kMaxPjlLine ? Printf("PJL line longer than %zu bytes", kMaxPjlLine)
                                               : std::string("PJL line without a line feed"));
      }
      size_t end = lf;
      // A carriage return before the line feed is dropped, so it can't become part of the language
      // name.
      if (end > pos_ && d_[end - 1] == '\r') --end;
      PjlLine line{pos_, std::string(reinterpret_cast<const char*>(d_ + pos_), end - pos_)};
      // The language must be taken before the next statement moves the line's text away.
      const std::string language = EnterLanguage(line.text);
      out_.pjl.push_back(std::move(line));
      Add(Kind::kPjl, out_.pjl.size() - 1);
      pos_ = lf + 1;
      if (language == "PCLXL") {
        mode_ = Mode::kHeader;
      } else if (!language.empty()) {
        mode_ = Mode::kOther;
        language_ = language;
      }
    } else if (AtStreamHeader()) {
      // Nothing is consumed here; the next step reads the header from the same position.
      mode_ = Mode::kHeader;
    } else {
      Fail(pos_, "expected a PJL line or the universal exit language");
    }
  }

  void OtherLanguage() {
    const size_t start = pos_;
    const uint8_t* uel = nullptr;
    // Other languages may contain escapes of their own, so the search goes on past each one that
    // doesn't begin the full exit sequence.
    for (const uint8_t* p = d_ + pos_; (p = static_cast<const uint8_t*>(std::memchr(p, kEsc, d_ + n_ - p)));) {
      if (static_cast<size_t>(d_ + n_ - p) >= kExitLanguage.size() &&
          std::memcmp(p, kExitLanguage.data(), kExitLanguage.size()) == 0) {
        uel = p;
        break;
      }
      ++p;
    }
    // The exit sequence is left in place for PjlStep() to record. Without one, the block runs to
    // the end of the input.
    pos_ = uel ? static_cast<size_t>(uel - d_) : n_;
    out_.other.push_back({start, pos_ - start, language_});
    Add(Kind::kOtherLanguage, out_.other.size() - 1);
    mode_ = Mode::kPjl;
  }

  // ---- Stream header ----

  void Header() {
    // The check is repeated because an ENTER LANGUAGE line switches to this mode without looking
    // at what follows.
    if (!AtStreamHeader()) return Fail(pos_, "expected the PCL XL stream header");
    const char binding = static_cast<char>(d_[pos_]);
    if (binding == '\'') return Fail(pos_, "the ASCII binding is not supported");
    const size_t lf = FindLineFeed(kMaxHeaderLine);
    if (lf == n_) return Fail(pos_, "stream header without a line feed");
    const std::string_view line(reinterpret_cast<const char*>(d_ + pos_), lf - pos_);
    size_t at = 1 + kStreamClassName.size();
    // Reads at most three digits, so the value stays below 1000 and can't overflow. It returns
    // false when there is no digit, and a fourth digit is left for the caller, which then finds no
    // ';'.
    auto number = [&](int& value) {
      const size_t start = at;
      value = 0;
      while (at < line.size() && line[at] >= '0' && line[at] <= '9' && at - start < 3)
        value = value * 10 + (line[at++] - '0');
      return at > start;
    };
    StreamHeader header{pos_, binding, 0, 0, {}};
    if (!number(header.protocolClass) || at >= line.size() || line[at++] != ';' || !number(header.revision))
      return Fail(pos_, "stream header without protocol class and revision");
    if (at < line.size()) {
      if (line[at] != ';') return Fail(pos_ + at, "stream header: ';' expected after the revision");
      header.comment = std::string(line.substr(at + 1));
    }
    // Class 2 revision 1 becomes 21. The revision must be a single digit for this to work: class 1
    // revision 12 would otherwise give 22 and pass as 2.2.
    const int level = header.protocolClass * 10 + header.revision;
    if (header.revision > 9 || level < 11 || level > 30)
      return Fail(pos_, Printf("protocol class %d.%d is outside 1.1 to 3.0", header.protocolClass, header.revision));
    bigEndian_ = binding == '(';
    out_.headers.push_back(std::move(header));
    Add(Kind::kHeader, out_.headers.size() - 1);
    pos_ = lf + 1;
    mode_ = Mode::kPclXl;
    // Each header starts with nothing open, so a second PCL XL stream in the same input is checked
    // on its own.
    scope_ = Scope{};
  }

  // ---- PCL XL tokens ----

  uint32_t ReadUnsigned(size_t bytes) {
    // The bytes 01 02 give 0x0201 in little-endian order and 0x0102 in big-endian order. Callers
    // check that the bytes are there and ask for four at most.
    uint32_t v = 0;
    for (size_t i = 0; i < bytes; ++i) {
      const uint32_t b = d_[pos_ + i];
      v |= bigEndian_ ? b << (8 * (bytes - 1 - i)) : b << (8 * i);
    }
    pos_ += bytes;
    return v;
  }

  // One element of base type `base`; the bytes are known to be there.
  void ReadElement(uint8_t base, Value& value) {
    const uint32_t raw = ReadUnsigned(kBaseSize[base]);
    switch (base) {
      case 3:
        // The cast restores the sign: raw 0xFFFE becomes -2, not 65534.
        value.ints.push_back(static_cast<int16_t>(raw));
        break;
      case 4:
        value.ints.push_back(static_cast<int32_t>(raw));
        break;
      case 5:
        value.reals.push_back(std::bit_cast<float>(raw));
        break;
      default:
        value.ints.push_back(raw);
        break;
    }
  }

  bool ReadValue(Attribute& attribute) {
    const size_t start = pos_;
    Value& value = attribute.value;
    value.tag = d_[pos_++];
    const uint8_t base = value.tag & 0x07;
    const uint8_t shape = value.tag & 0xF8;
    // An array gets 0 for now; its real count is read from the stream just below.
    size_t count = shape == kShapeScalar ? 1 : shape == kShapeXy ? 2 : shape == kShapeBox ? 4 : 0;
    if (shape == kShapeArray) {
      if (Left() < 1) return Fail(start, "array without a length"), false;
      const uint8_t lengthTag = d_[pos_];
      if (lengthTag != pxl::tag::ubyte && lengthTag != pxl::tag::uint16 && lengthTag != pxl::tag::uint32)
        return Fail(pos_, "array length must be ubyte, uint16 or uint32"), false;
      const size_t lengthSize = kBaseSize[lengthTag & 0x07];
      if (Left() < 1 + lengthSize) return Fail(start, "array length runs past the end of the data"), false;
      // Skips the tag of the length, leaving pos_ at the length itself. In C8 C0 03, an array of
      // ubyte, C0 is that tag and 03 the count.
      ++pos_;
      count = ReadUnsigned(lengthSize);
    }
    // count < 2^32 and elements are at most 4 bytes: no overflow in 64 bits.
    const uint64_t bytes = uint64_t{count} * kBaseSize[base];
    // This comes before the reserve, so a huge count in a short file is reported instead of
    // allocated.
    if (bytes > Left()) {
      return Fail(start, Printf("%s of %zu elements runs past the end of the data", pxl::TagName(value.tag), count)),
             false;
    }
    if (value.IsReal())
      value.reals.reserve(count);
    else
      value.ints.reserve(count);
    for (size_t i = 0; i < count; ++i) ReadElement(base, value);
    // The offset is that of the value's tag, which is where a missing identifier is later
    // reported.
    attribute.offset = start;
    return true;
  }

  // One token or white space; false when the PCL XL stream ended.
  bool PclXlStep() {
    while (pos_ < n_ && IsWhiteSpace(d_[pos_])) ++pos_;
    if (pos_ == n_) {
      EndOfPclXl();
      return false;
    }
    const uint8_t b = d_[pos_];
    if (b == kEsc) {
      if (!At(kExitLanguage)) return Fail(pos_, "escape sequence other than the universal exit language"), false;
      // The end checks run before the exit is recorded, so a stream that stops in the middle of a
      // session produces the fault and no exit entry.
      EndOfPclXl();
      if (out_.fault) return false;
      ExitLanguage();
      mode_ = Mode::kPjl;
      return true;
    }
    if (IsDataType(b)) {
      if (pendingValue_) return Fail(pending_.offset, "value without an attribute identifier"), false;
      // ReadValue() appends to the value's vectors, so the slot must start empty after its last
      // content was moved away.
      pending_ = Attribute{};
      if (!ReadValue(pending_)) return false;
      pendingValue_ = true;
      afterOperator_ = false;
    } else if (b == pxl::tag::attr_ubyte || b == pxl::tag::attr_uint16) {
      const size_t size = b == pxl::tag::attr_ubyte ? 1 : 2;
      if (Left() < 1 + size) return Fail(pos_, "attribute identifier runs past the end of the data"), false;
      // The value comes first and its identifier second, so an identifier is only valid while a
      // value is waiting.
      if (!pendingValue_) return Fail(pos_, "attribute identifier without a value"), false;
      ++pos_;
      pending_.id = static_cast<uint16_t>(ReadUnsigned(size));
      attributes_.push_back(std::move(pending_));
      pendingValue_ = false;
      afterOperator_ = false;
    } else if (b == pxl::tag::dataLength || b == pxl::tag::dataLengthByte) {
      EmbeddedData(b);
    } else if (pxl::OperatorName(b)) {
      OperatorToken(b);
    } else {
      // Codes from 0x40 to 0xBF are reported as operators, the rest as tags.
      Fail(pos_, b >= 0x40 && b <= 0xBF ? Printf("unknown operator 0x%02x", b) : Printf("unknown tag 0x%02x", b));
    }
    return !out_.fault;
  }

  void EmbeddedData(uint8_t tag) {
    const size_t start = pos_;
    const size_t size = tag == pxl::tag::dataLength ? 4 : 1;
    if (Left() < 1 + size) return Fail(start, "embedded-data length runs past the end of the data");
    if (pendingValue_ || !attributes_.empty()) return Fail(start, "embedded data inside an attribute list");
    if (!afterOperator_) return Fail(start, "embedded data that follows no operator");
    // afterOperator_ is set only once an operator has been stored, so the list can't be empty
    // here. The flag stays set after the data, which lets several blocks follow one operator.
    Operator& op = out_.operators.back();
    if (!TakesData(op.code)) return Fail(start, OperatorLabel(op.code) + " takes no embedded data");
    if (!fragment_ && !scope_.source) return Fail(start, "embedded data without an open data source");
    ++pos_;
    const size_t length = ReadUnsigned(size);
    if (length > Left())
      return Fail(start, Printf("embedded data of %zu bytes runs past the end (%zu left)", length, Left()));
    // Only the position and length are stored; the bytes stay in the caller's input.
    op.data.push_back({pos_, length});
    pos_ += length;
  }

  void OperatorToken(uint8_t code) {
    if (pendingValue_) return Fail(pending_.offset, "value without an attribute identifier");
    // The check comes before anything is stored, so a refused operator does not appear among the
    // entries.
    if (!fragment_ && !CheckScope(code)) return;
    Operator op;
    op.offset = pos_++;
    op.code = code;
    op.attributes = std::move(attributes_);
    // A moved-from vector has no guaranteed content, so it is emptied before the next list is
    // gathered.
    attributes_.clear();
    out_.operators.push_back(std::move(op));
    Add(Kind::kOperator, out_.operators.size() - 1);
    afterOperator_ = true;
  }

  void EndOfPclXl() {
    if (pendingValue_) return Fail(pending_.offset, "value without an attribute identifier");
    if (!attributes_.empty()) return Fail(attributes_.front().offset, "attribute list without an operator");
    // A fragment may stop anywhere between operators, so an open session is a fault only in a full
    // stream.
    if (!fragment_ && scope_.session) return Fail(pos_, "PCL XL stream ends inside a session (EndSession missing)");
  }

  // ---- Structure ----

  struct Scope {
    // Flags are enough because none of these may be nested inside itself.
    bool session = false;
    bool source = false;
    bool page = false;
    bool sourceInPage = false;  // the data source was opened inside the page
    std::array<bool, kBlockCount> block{};
  };

  // Checks and updates the scope in one pass. It returns false once a fault is set, which ends
  // decoding, so a half-updated scope is never used again.
  bool CheckScope(uint8_t code) {
    const size_t at = pos_;
    const std::string name = OperatorLabel(code);
    auto fail = [&](const std::string& reason) { return Fail(at, reason), false; };
    Scope& s = scope_;
    if (code == pxl::op::BeginSession) {
      if (s.session) return fail("BeginSession inside an open session");
      s.session = true;
      return true;
    }
    if (!s.session) return fail(name + " outside a session");
    if (NeedsPage(code) && !s.page) return fail(name + " outside a page");
    // Runs before the switch, so the block flags are already up to date there. A Read operator
    // needs its block open and leaves it open.
    for (size_t k = 0; k < kBlockCount; ++k) {
      const BlockKind& kind = kBlocks[k];
      if (code == kind.begin) {
        if (s.block[k]) return fail(name + Printf(" inside %s", kind.name));
        s.block[k] = true;
      } else if (code == kind.read || code == kind.end) {
        if (!s.block[k]) return fail(name + Printf(" outside %s", kind.name));
        if (code == kind.end) s.block[k] = false;
      }
    }
    auto openBlock = [&]() -> const char* {
      for (size_t k = 0; k < kBlockCount; ++k)
        if (s.block[k]) return kBlocks[k].name;
      return nullptr;
    };
    switch (code) {
      case pxl::op::EndSession:
        if (s.page) return fail("EndSession with a page still open");
        if (s.source) return fail("EndSession with the data source still open");
        if (const char* block = openBlock()) return fail(Printf("EndSession inside %s", block));
        s.session = false;
        break;
      case pxl::op::OpenDataSource:
        if (s.source) return fail("OpenDataSource with the data source already open");
        s.source = true;
        // Remembered because a source must be closed on the side of the page where it was opened.
        s.sourceInPage = s.page;
        break;
      case pxl::op::CloseDataSource:
        if (!s.source) return fail("CloseDataSource without an open data source");
        // Open, BeginPage, EndPage, Close is accepted, but Open, BeginPage, Close is not.
        if (s.page && !s.sourceInPage) return fail("CloseDataSource inside a page opened after it");
        s.source = false;
        break;
      case pxl::op::BeginPage:
        if (s.page) return fail("BeginPage inside an open page");
        s.page = true;
        break;
      case pxl::op::EndPage:
        if (!s.page) return fail("EndPage without an open page");
        if (s.source && s.sourceInPage) return fail("EndPage with the data source opened in the page still open");
        // Only images and scans must end with the page. The other blocks are not checked until
        // EndSession.
        for (uint8_t inPage : {pxl::op::BeginImage, pxl::op::BeginScan})
          for (size_t k = 0; k < kBlockCount; ++k)
            if (kBlocks[k].begin == inPage && s.block[k]) return fail(Printf("EndPage inside %s", kBlocks[k].name));
        s.page = false;
        break;
      default:
        break;
    }
    return true;
  }

  const uint8_t* d_;
  size_t n_;
  size_t pos_ = 0;
  bool fragment_;
  bool bigEndian_ = false;
  Mode mode_ = Mode::kPjl;
  std::string language_;
  Scope scope_;
  // The attribute list being gathered for the next operator.
  std::vector<Attribute> attributes_;
  Attribute pending_;  // a value still waiting for its identifier
  bool pendingValue_ = false;
  bool afterOperator_ = false;  // the last token was an operator or its data
  Stream out_;
};

}  // namespace

// An index past the end gives 0, so a caller that must tell a missing element from a real zero has
// to check the sizes first.
int64_t Value::Int(size_t i) const {
  if (i < ints.size()) return ints[i];
  if (i < reals.size()) {
    // A real of the stream may be anything: out of range or not a number
    // it is clamped (NaN is 0), never converted undefined.
    const double r = reals[i];
    if (!(r == r)) return 0;
    // The bound lies just under 2^63 (about 9.223e18), so any real that passes both tests fits the
    // cast.
    if (r >= 9.2e18) return INT64_MAX;
    if (r <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(r);
  }
  return 0;
}

double Value::Number(size_t i) const {
  if (i < ints.size()) return static_cast<double>(ints[i]);
  if (i < reals.size()) return reals[i];
  return 0;
}

// Each element is cut to its low byte: 0x0141 gives 'A'. Reals are ignored, so a real value gives
// an empty string.
std::string Value::Text() const {
  std::string s;
  s.reserve(ints.size());
  for (int64_t v : ints) s += static_cast<char>(v);
  return s;
}

// If an identifier is repeated, the first one wins. The pointer leads into this operator's own
// list and is lost if that list changes or goes away.
const Attribute* Operator::Find(uint16_t id) const {
  for (const Attribute& a : attributes)
    if (a.id == id) return &a;
  return nullptr;
}

// An operator can own several data blocks, so this is their sum, and 0 when there are none.
size_t Operator::DataSize() const {
  size_t total = 0;
  for (const Data& block : data) total += block.length;
  return total;
}

// Each call uses a fresh Decoder. After a fault the Stream still holds the entries decoded before
// it, so callers must look at `fault` as well.
Stream Decode(const uint8_t* data, size_t size, const Options& options) {
  return Decoder(data, size, options).Run();
}

}  // namespace pxldump
