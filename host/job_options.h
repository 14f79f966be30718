// orqprint's job options: short, stable names for the settings of the
// driver's settings API, with their choices and how a value is read,
// checked and written.  `orqprint options` lists them, `orqprint set` stores
// them as a printer's defaults, and the printing commands take them as
// "-o NAME=VALUE".
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_types.h"
#include "settings_api.h"

namespace orqprint {

enum class OptionKind {
  kList,    // one option of a list of the printer's description, by name
  kNamed,   // one of a fixed set of named codes (or the code itself)
  kSwitch,  // on or off
  kNumber,  // an integer
  kLength,  // a length in millimetres (stored in 1/720 inch)
  kColor,   // colour or monochrome output of the printer's language
};

// When an option belongs to a printer at all.
enum class Offered {
  kAlways,
  kWhenListed,       // its list (list_key) has options
  kWhenGetterKnows,  // its getter answers something other than -1
  kWithCustomPaper,  // the description has a custom paper
};

struct NamedCode {
  const char* name;
  LONG code;
  bool listed = true;  // false: accepted, but not offered as a choice
};

// What the setter answers when it took the value.
enum class Accepts {
  kOne,    // 1
  kValue,  // the value itself
};

struct JobOption {
  const char* name;
  const char* help;
  OptionKind kind;
  DWORD key;       // the number key read and written
  DWORD list_key;  // kList: the keyword key of its list
  Offered offered;
  Accepts accepts;
  LONG min, max;                     // kNumber: the range the driver takes
  std::span<const NamedCode> codes;  // kNamed
  const char* refusal;               // why the driver refuses a value (shown with it)
};

std::span<const JobOption> AllJobOptions();
const JobOption* FindJobOption(std::string_view name);
// Whether the driver takes the option only for a whole job, so that a page
// after the first cannot change it.
bool FirstPageOnly(std::string_view name);
// A note for the listing when the driver takes the option but nothing the
// printer is sent changes with it; null otherwise.
const char* NoEffectNote(const JobOption& option, bool color_device);

// What a printer offers: the options with their choices and current values.
class PrinterOptions {
 public:
  // `settings` holds the printer's devmode; `color_device` whether the
  // printer prints in colour.
  PrinterOptions(JobSettings* settings, bool color_device) : settings_(settings), color_device_(color_device) {}

  // The texts of the printer's watermarks (watermark 1 first), shown as the
  // choices of the watermark option.
  void SetWatermarks(std::vector<std::string> texts) { watermarks_ = std::move(texts); }

  bool IsOffered(const JobOption& option);
  // The accepted values, for the listing ("1 to 9999" style for numbers).
  std::vector<std::string> Choices(const JobOption& option);
  std::string ChoicesText(const JobOption& option);
  std::string Current(const JobOption& option);

  // Turns `text` into the value to write; false with the reason.
  bool Parse(const JobOption& option, const std::string& text, LONG* value, std::string* why);
  // Writes it through the settings API; false with the driver's reason.
  bool Apply(const JobOption& option, LONG value, std::string* why);
  // Parse and Apply of "NAME=VALUE"; false with the reason.
  bool Assign(const std::string& assignment, std::string* why);

 private:
  JobSettings* settings_;
  bool color_device_;
  std::vector<std::string> watermarks_;
};

}  // namespace orqprint
