// The page-script reader.
#include "page_script.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli.h"
#include "job_options.h"

namespace orqprint {

namespace {

// '\n' is not in the set because ParsePageScript has already cut the text there; '\r' is, so the
// end of a CRLF line vanishes as a blank.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// A word of the script as a message quotes it: control characters,
// quotes and backslashes escaped, at most 80 characters in all (then
// "...").
std::string Quoted(const std::string& word) {
  constexpr size_t kMaxQuoted = 80;
  std::string out;
  for (const char ch : word) {
    const unsigned char c = static_cast<unsigned char>(ch);
    char piece[8] = {ch, 0};
    if (c < 0x20 || c == 0x7F || c == '\'' || c == '\\') std::snprintf(piece, sizeof piece, "\\x%02X", c);
    // Testing before the append keeps an escape whole or drops it: with 78 characters in `out`, a
    // four-character piece would make 82, so the dots follow instead. They come on top of the
    // limit.
    if (out.size() + std::strlen(piece) > kMaxQuoted) {
      out += "...";
      break;
    }
    out += piece;
  }
  return out;
}

bool IsSetting(const std::string& word) {
  size_t eq = word.find('=');
  return eq != std::string::npos && eq > 0;
}

}  // namespace

// Rebuilds the command by walking its words from e.at, each step passing one word and its NUL.
// This works only while no word holds a NUL itself, which ParsePageScript ensures by refusing such
// lines.
ScriptCommand ScriptPage::Command(size_t i) const {
  const Entry& e = commands_[i];
  ScriptCommand c;
  c.line = e.line;
  c.source = source;
  const char* p = words_.data() + e.at;
  for (uint32_t k = 0; k < e.words; ++k) {
    const size_t len = std::char_traits<char>::length(p);
    if (k == 0)
      c.name.assign(p, len);
    else
      c.args.emplace_back(p, len);
    p += len + 1;
  }
  return c;
}

void ScriptPage::AddCommand(const std::string& name, const std::vector<std::string>& words, size_t first,
                            int lineNumber) {
  // The entry goes in before the words, while words_.size() is still the offset where they will
  // start. For the words "a", "1", "2" with `first` 1 the count is 3 - 1 + 1 = 3: the name and two
  // arguments.
  commands_.push_back(
      Entry{static_cast<uint32_t>(words_.size()), static_cast<uint32_t>(words.size() - first + 1), lineNumber});
  words_.append(name.c_str(), name.size() + 1);
  for (size_t k = first; k < words.size(); ++k) words_.append(words[k].c_str(), words[k].size() + 1);
}

std::span<const ScriptCommandSpec> ScriptCommands() {
  // Each drawing part of the driver lists its commands in a table of its
  // own; a part adds its table here.
  static const std::vector<ScriptCommandSpec> all = [] {
    std::vector<ScriptCommandSpec> commands;
    for (std::span<const ScriptCommandSpec> part : {PathCommands(), ImageCommands(), TextCommands()})
      commands.insert(commands.end(), part.begin(), part.end());
    return commands;
  }();
  return all;
}

// The pointer stays good while the program runs, since the joined table is built once and not
// changed afterwards. If two parts list the same name, the earlier table wins.
const ScriptCommandSpec* FindScriptCommand(const std::string& name) {
  for (const ScriptCommandSpec& c : ScriptCommands()) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

bool SplitScriptLine(const std::string& line, std::vector<std::string>* words, std::string* why) {
  words->clear();
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    // A '#' starts a comment only where a word would begin: a#b stays one word, and an argument
    // that starts with '#', such as a #RRGGBB colour, has to be quoted.
    if (i >= line.size() || line[i] == '#') break;
    std::string word;
    while (i < line.size() && !IsBlank(line[i])) {
      // Quotes may open inside a word and add to it, so ab"c d"e gives the one word abc de. A lone
      // "" gives an empty word, which is kept.
      if (line[i] == '"') {
        ++i;
        bool closed = false;
        while (i < line.size()) {
          char c = line[i++];
          if (c == '"') {
            closed = true;
            break;
          }
          if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) c = line[i++];
          word += c;
        }
        if (!closed) {
          *why = "a quoted word is not closed";
          return false;
        }
      } else {
        word += line[i++];
      }
    }
    if (words->size() >= kMaxScriptWords) {
      *why = "too many words on one line";
      return false;
    }
    words->push_back(std::move(word));
  }
  return true;
}

// Pages read before a faulty line remain in *pages when this returns false, so the caller has to
// discard them itself.
bool ParsePageScript(const std::string& text, const std::string& source, std::vector<ScriptPage>* pages,
                     std::string* error) {
  if (text.size() > kMaxScriptBytes) {
    *error = source + ": the script is larger than " + std::to_string(kMaxScriptBytes >> 20) + " MiB";
    return false;
  }
  // Null until this script's own first 'page', even if *pages already holds pages from an earlier
  // call. It is set again after each emplace_back, because growth of the vector moves the pages.
  ScriptPage* page = nullptr;
  int line_number = 0;
  size_t pos = 0;
  std::vector<std::string> words;
  ScriptCommand command;
  command.source = source;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    ++line_number;
    auto fail = [&](const std::string& why) {
      *error = source + ":" + std::to_string(line_number) + ": " + why;
      return false;
    };
    if (line.size() > kMaxScriptLine) return fail("the line is longer than " + std::to_string(kMaxScriptLine));
    if (line.find('\0') != std::string::npos) return fail("the line holds a NUL byte");
    std::string why;
    if (!SplitScriptLine(line, &words, &why)) return fail(why);
    if (words.empty()) continue;
    const std::string& name = words[0];
    if (name == "page") {
      if (pages->size() >= kMaxScriptPages) return fail("more than " + std::to_string(kMaxScriptPages) + " pages");
      pages->emplace_back();
      page = &pages->back();
      page->source = source;
      page->line = line_number;
      for (size_t i = 1; i < words.size(); ++i) {
        if (!IsSetting(words[i])) return fail("'" + Quoted(words[i]) + "' is not NAME=VALUE");
        const std::string option = words[i].substr(0, words[i].find('='));
        // The size includes pages from earlier calls on the same vector, so the first page of a
        // second script is already too late for a first-page option.
        if (pages->size() > 1 && FirstPageOnly(option))
          return fail("option can only be set on the first page (" + option + ")");
        page->settings.push_back(words[i]);
      }
      continue;
    }
    const ScriptCommandSpec* spec = FindScriptCommand(name);
    if (!spec) return fail("unknown command '" + Quoted(name) + "'");
    if (!page) return fail("'" + Quoted(name) + "' before the first page (start one with 'page')");
    // One command object for the checks, its buffers kept from line to line.
    command.name = name;
    command.args.assign(words.begin() + 1, words.end());
    command.line = line_number;
    if (spec->check && !spec->check(command, &why)) return fail(why + " (" + spec->usage + ")");
    page->AddCommand(name, words, 1, line_number);
  }
  return true;
}

}  // namespace orqprint
