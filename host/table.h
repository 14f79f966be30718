// Plain text tables for the listing commands: left-aligned columns, the
// last one wrapped at word boundaries to fit a line.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace orqprint {

class Table {
 public:
  explicit Table(std::vector<std::string> header) : header_(std::move(header)) {}
  void Add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
  // `width`: the line length the last column wraps at.
  void Print(FILE* out, size_t width = 100) const;

 private:
  std::vector<std::string> header_;
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace orqprint
