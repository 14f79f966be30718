// The page-script reader.
#include "page_script.h"

#include <vector>

#include "cli.h"
#include "job_options.h"

namespace orqprint {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

bool IsSetting(const std::string& word) {
  size_t eq = word.find('=');
  return eq != std::string::npos && eq > 0;
}

}  // namespace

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
    if (i >= line.size() || line[i] == '#') break;
    std::string word;
    while (i < line.size() && !IsBlank(line[i])) {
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

bool ParsePageScript(const std::string& text, const std::string& source, std::vector<ScriptPage>* pages,
                     std::string* error) {
  if (text.size() > kMaxScriptBytes) {
    *error = source + ": the script is larger than " + std::to_string(kMaxScriptBytes >> 20) + " MiB";
    return false;
  }
  ScriptPage* page = nullptr;
  int line_number = 0;
  size_t pos = 0;
  std::vector<std::string> words;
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
        if (!IsSetting(words[i])) return fail("'" + words[i] + "' is not NAME=VALUE");
        const std::string option = words[i].substr(0, words[i].find('='));
        if (pages->size() > 1 && FirstPageOnly(option))
          return fail("option can only be set on the first page (" + option + ")");
        page->settings.push_back(words[i]);
      }
      continue;
    }
    const ScriptCommandSpec* spec = FindScriptCommand(name);
    if (!spec) return fail("unknown command '" + name + "'");
    if (!page) return fail("'" + name + "' before the first page (start one with 'page')");
    ScriptCommand command{name, std::vector<std::string>(words.begin() + 1, words.end()), line_number, source};
    if (spec->check && !spec->check(command, &why)) return fail(why + " (" + spec->usage + ")");
    page->commands.push_back(std::move(command));
  }
  return true;
}

}  // namespace orqprint
