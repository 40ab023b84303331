// Reading the tables of tests/data, which the modder scripts' tests read
// too: one case a line, tab-separated, '#' lines and empty lines skipped,
// a first row "note ..." naming the columns.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace data_table {

inline std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> fields(1);
  for (char c : line) {
    if (c == separator) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

inline int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

inline std::string from_hex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(hex_digit(hex[i]) * 16 + hex_digit(hex[i + 1]));
  }
  return bytes;
}

// A text of a table: \xNN is the byte NN.
inline std::string text(const std::string& field) {
  std::string result;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field.compare(i, 2, "\\x") == 0 && i + 3 < field.size() &&
        hex_digit(field[i + 2]) >= 0 && hex_digit(field[i + 3]) >= 0) {
      result += static_cast<char>(hex_digit(field[i + 2]) * 16 + hex_digit(field[i + 3]));
      i += 3;
    } else {
      result += field[i];
    }
  }
  return result;
}

struct Row {
  int line;
  const std::vector<std::string>* columns;
  std::vector<std::string> fields;
  const std::string& operator[](const char* column) const {
    for (size_t i = 0; i < columns->size(); ++i) {
      if ((*columns)[i] == column) return fields[i];
    }
    throw std::string(column);
  }
};

// The rows of `path`, whose columns must be `columns` (kept by the caller).
inline std::vector<Row> read(const char* path, const std::vector<std::string>& columns) {
  std::vector<Row> rows;
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file.good()) << path;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields = split(line, '\t');
    if (fields[0] == "note") {
      EXPECT_EQ(fields, columns) << path << ":" << number;
      continue;
    }
    EXPECT_EQ(fields.size(), columns.size()) << path << ":" << number;
    if (fields.size() == columns.size()) rows.push_back({number, &columns, fields});
  }
  return rows;
}

}  // namespace data_table
