// Plain text tables.
#include "table.h"

#include <algorithm>

namespace orqprint {

namespace {

// Splits `text` into lines of at most `width` characters at ", " and
// blanks; a word longer than the width gets a line of its own.
std::vector<std::string> Wrap(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  std::string line;
  size_t pos = 0;
  while (pos < text.size()) {
    // Only blanks split the text; a comma stays with the word before it.
    size_t end = text.find(' ', pos);
    std::string word = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    // The 1 is the joining blank. At width 20, a line of 12 takes a word of 7 (12 + 1 + 7 = 20),
    // but one of 8 starts a new line.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += line.empty() ? word : " " + word;
  }
  // Empty text still gives one line, so Print writes the row's other cells.
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

void Table::Print(FILE* out, size_t width) const {
  const size_t columns = header_.size();
  std::vector<size_t> w(columns, 0);
  auto measure = [&](const std::vector<std::string>& row) {
    // The last column is left out, as it is wrapped rather than padded.
    for (size_t c = 0; c + 1 < columns && c < row.size(); ++c) w[c] = std::max(w[c], row[c].size());
  };
  measure(header_);
  for (const auto& row : rows_) measure(row);
  size_t indent = 0;
  for (size_t c = 0; c + 1 < columns; ++c) indent += w[c] + 2;
  // With width 100, an indent of 30 leaves 70. An indent of 90 would leave 10, so the minimum of
  // 20 applies and lines may exceed `width`.
  const size_t last_width = width > indent + 20 ? width - indent : 20;

  auto print = [&](const std::vector<std::string>& row) {
    std::string lead;
    for (size_t c = 0; c + 1 < columns; ++c) {
      std::string cell = c < row.size() ? row[c] : "";
      // The subtraction cannot wrap below zero, because the header and every row were measured
      // before printing.
      lead += cell + std::string(w[c] - cell.size() + 2, ' ');
    }
    std::vector<std::string> lines = Wrap(columns <= row.size() ? row[columns - 1] : "", last_width);
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string text = (i == 0 ? lead : std::string(indent, ' ')) + lines[i];
      while (!text.empty() && text.back() == ' ') text.pop_back();
      std::fprintf(out, "%s\n", text.c_str());
    }
  };
  print(header_);
  for (const auto& row : rows_) print(row);
}

}  // namespace orqprint
