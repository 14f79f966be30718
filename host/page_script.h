// Page scripts: the input of orqprint print, a small text format of pages
// and the drawing calls on them (docs/page-script.md).  A script is read
// whole before the job starts, so that a mistake in it never leaves half
// a job behind.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace orqprint {

// Limits of the reader (a script is outside input).
inline constexpr size_t kMaxScriptBytes = 64u << 20;
inline constexpr size_t kMaxScriptLine = 16384;
inline constexpr size_t kMaxScriptWords = 1024;
inline constexpr size_t kMaxScriptPages = 100000;

// One line of a page: its command word and the words after it (quoted
// words without their quotes).
struct ScriptCommand {
  std::string name;
  std::vector<std::string> args;
  int line = 0;
  std::string source;  // the script's name (commands that name files take them from its folder)
};

struct ScriptPage {
  // NAME=VALUE job options that take effect from this page on.
  std::vector<std::string> settings;
  std::string source;  // the script's name, for messages
  int line = 0;

  // The page's commands, kept compact (their words in one string) and
  // made into a ScriptCommand one at a time.
  size_t CommandCount() const { return commands_.size(); }
  ScriptCommand Command(size_t i) const;
  void AddCommand(const std::string& name, const std::vector<std::string>& words, size_t first, int lineNumber);

 private:
  struct Entry {
    uint32_t at;     // first byte of the command's words in words_
    uint32_t words;  // number of words, the name included
    int line;
  };
  std::string words_;  // every word followed by a NUL
  std::vector<Entry> commands_;
};

class PageCanvas;  // page_canvas.h

// A drawing command a script may use on a page.  `check` tests the words
// when the script is read (null: any words); `run` draws the command on
// the page as the graphics engine would, through the driver's entry points
// (null: nothing to draw); both answer false with the reason.
struct ScriptCommandSpec {
  const char* name;
  const char* usage;  // "NAME ARG..." for messages
  bool (*check)(const ScriptCommand& command, std::string* why);
  bool (*run)(PageCanvas& canvas, const ScriptCommand& command, std::string* why);
};

// The drawing commands pages may hold: the tables of the drawing parts,
// each in a file of its own.
std::span<const ScriptCommandSpec> ScriptCommands();
// Lines, rectangles, polygons, Bézier paths, pens, brushes and clips
// (draw_paths.cpp).
std::span<const ScriptCommandSpec> PathCommands();
// The clip rectangles the script set (device pixels; none: unclipped),
// which text keeps to as well (draw_paths.cpp).
std::vector<RECTL> ScriptClip(PageCanvas& canvas);
// Page images (page_draw.cpp).
std::span<const ScriptCommandSpec> ImageCommands();
// Text in TrueType and resident printer fonts (draw_text.cpp).
std::span<const ScriptCommandSpec> TextCommands();
const ScriptCommandSpec* FindScriptCommand(const std::string& name);

// Reads a script and appends its pages; false with "SOURCE:LINE: reason".
bool ParsePageScript(const std::string& text, const std::string& source, std::vector<ScriptPage>* pages,
                     std::string* error);

// Splits a line into words: blanks separate them, '#' outside quotes ends
// the line, "..." is one word (\" and \\ inside it).  False with the
// reason for an unterminated quote or too many words.
bool SplitScriptLine(const std::string& line, std::vector<std::string>* words, std::string* why);

}  // namespace orqprint
