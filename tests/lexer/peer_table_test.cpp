// SPDX-License-Identifier: MIT
// The lexer against a peer's table of leftmost-longest search cases.
//
// Each row of leftmost-longest.tsv gives patterns (index = token), a haystack
// and the expected matches as [index, start, end]. Fed one character at a time
// and flushed, the lexer must give each match's token and every uncovered
// character. The peer reports the first of several identical texts, the lexer
// the last, so each expected index is mapped to the last index with its text.
#include <cstddef>  // std::size_t
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recording_lexer.h"

namespace {

// A reader for the small part of JSON the table uses: strings, integers and
// arrays of them.
class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : mText(text) {}

  std::string String() {
    Expect('"');
    std::string value;
    while (Peek() != '"') {
      char ch = Next();
      if (ch == '\\') {
        const char escape = Next();
        switch (escape) {
          case 'n':
            ch = '\n';
            break;
          case 't':
            ch = '\t';
            break;
          case 'r':
            ch = '\r';
            break;
          case 'u':
            ch = static_cast<char>(std::stoi(mText.substr(mPos, 4), nullptr, 16));
            mPos += 4;
            break;
          default:
            ch = escape;
            break;  // \" \\ \/
        }
      }
      value += ch;
    }
    Expect('"');
    return value;
  }
  int Integer() {
    std::size_t used = 0;
    const int value = std::stoi(mText.substr(mPos), &used);
    mPos += used;
    return value;
  }
  // Reads "[item, item, ...]", calling `item` for each.
  template <class Item>
  void Array(Item&& item) {
    Expect('[');
    if (Peek() == ']') {
      Next();
      return;
    }
    for (;;) {
      item();
      if (Next() == ']') return;
    }
  }
  bool AtEnd() {
    SkipSpace();
    return mPos == mText.size();
  }

 private:
  void SkipSpace() {
    while (mPos < mText.size() && (mText[mPos] == ' ' || mText[mPos] == '\r')) ++mPos;
  }
  char Peek() {
    SkipSpace();
    if (mPos == mText.size()) throw std::runtime_error("JSON ends early: " + mText);
    return mText[mPos];
  }
  char Next() {
    const char ch = Peek();
    ++mPos;
    return ch;
  }
  void Expect(char ch) {
    if (Next() != ch) throw std::runtime_error(std::string("JSON: expected ") + ch + " in " + mText);
  }

  std::string mText;
  std::size_t mPos = 0;
};

struct Row {
  std::string name;
  std::vector<std::string> patterns;
  std::string haystack;
  std::vector<std::vector<int>> matches;  // [index, start, end]
};

std::vector<Row> ReadTable(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot open " + path);
  std::vector<Row> rows;
  std::string line;
  std::getline(file, line);  // header
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    if (fields.size() != 4) throw std::runtime_error("row without four fields: " + line);

    Row row;
    row.name = fields[0];
    JsonReader patterns(fields[1]);
    patterns.Array([&] { row.patterns.push_back(patterns.String()); });
    JsonReader haystack(fields[2]);
    row.haystack = haystack.String();
    JsonReader matches(fields[3]);
    matches.Array([&] {
      std::vector<int> match;
      matches.Array([&] { match.push_back(matches.Integer()); });
      row.matches.push_back(match);
    });
    if (!patterns.AtEnd() || !haystack.AtEnd() || !matches.AtEnd())
      throw std::runtime_error("trailing text in row " + row.name);
    rows.push_back(row);
  }
  return rows;
}

// The stream the lexer must give for `row`, written as Log::All writes it.
std::string ExpectedStream(const Row& row) {
  std::string stream;
  std::size_t position = 0;
  for (const std::vector<int>& match : row.matches) {
    const std::size_t start = static_cast<std::size_t>(match.at(1));
    stream += row.haystack.substr(position, start - position);
    const std::string& text = row.patterns.at(static_cast<std::size_t>(match.at(0)));
    int token = match.at(0);
    for (std::size_t j = 0; j < row.patterns.size(); ++j)
      if (row.patterns[j] == text) token = static_cast<int>(j);
    stream += "<" + std::to_string(token) + ">";
    position = static_cast<std::size_t>(match.at(2));
  }
  return stream + row.haystack.substr(position);
}

TEST(SimpLexPeerTableTest, EveryRowGivesThePeersMatches) {
  const std::vector<Row> rows = ReadTable(std::string(TEVRIN_PEER_VECTORS_DIR) + "/leftmost-longest.tsv");
  ASSERT_EQ(rows.size(), 81u);
  for (const Row& row : rows) {
    lexer_test::Log log;
    lexer_test::RecordingLexer lexer(&log);
    for (std::size_t i = 0; i < row.patterns.size(); ++i)
      lexer.Add(row.patterns[i].c_str(), static_cast<int>(i));
    lexer.Feed(row.haystack);
    lexer.End();
    EXPECT_EQ(log.All(), ExpectedStream(row)) << row.name << " on \"" << row.haystack << "\"";
    EXPECT_EQ(lexer.State(), std::make_pair(0u, 0u)) << row.name;
  }
}

}  // namespace
