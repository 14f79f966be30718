/*
 * Turns single script words into numbers and engine colours. Both parsers take the whole word or
 * refuse it, and write the result only on success, so a caller's value survives a bad word.
 */
#include "script_words.h"

#include <charconv>
#include <cmath>

namespace orqprint {

bool ScriptNumber(const std::string& word, double limit, double* out) {
  const char* first = word.data();
  const char* last = first + word.size();
  if (first != last && *first == '+') ++first;
  if (first == last || *first == '+') return false;
  double v = 0;
  const auto [end, ec] = std::from_chars(first, last, v);
  // Trailing text such as the "pt" of "12pt" leaves `end` short of `last`. from_chars also reads
  // "inf" and "nan", and a NaN would slip past the limit comparison, hence isfinite.
  if (ec != std::errc() || end != last || !std::isfinite(v) || std::fabs(v) > limit) return false;
  *out = v;
  return true;
}

bool ScriptColour(const std::string& word, ULONG* out) {
  static const struct {
    const char* name;
    ULONG rgb;  // 0x00BBGGRR
  } kNames[] = {{"black", 0x000000}, {"white", 0xFFFFFF},  {"red", 0x0000FF},  {"green", 0x00FF00},  {"blue", 0xFF0000},
                {"gray", 0x808080},  {"yellow", 0x00FFFF}, {"cyan", 0xFFFF00}, {"magenta", 0xFF00FF}};
  for (const auto& n : kNames) {
    if (word == n.name) {
      *out = n.rgb;
      return true;
    }
  }
  if (word.size() != 7 || word[0] != '#') return false;
  // Collects the digits with red on top: #FF8000 gives 0xFF8000, and the swap below turns it into
  // 0x0080FF.
  ULONG v = 0;
  for (size_t i = 1; i < 7; ++i) {
    const char c = word[i];
    const int d = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
    if (d < 0) return false;
    v = v << 4 | static_cast<ULONG>(d);
  }
  // #RRGGBB to the engine's red-first order.
  *out = ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
  return true;
}

}  // namespace orqprint
