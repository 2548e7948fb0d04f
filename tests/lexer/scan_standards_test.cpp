// SPDX-License-Identifier: MIT
// The match interface as users compile it: this file is built as C++20 and
// as C++23 (the rest of the suite is C++17), with a sink whose calls the
// templates in the header must take as written.
#include <cstddef>  // std::size_t
#include <string>

#include <gtest/gtest.h>

#include "tevrin/lexer.h"

namespace {

class KeywordLexer : public SimpLex {
 public:
  KeywordLexer() {
    AddPattern("if", 1);
    AddPattern("iff", 2);
  }
};

struct Collect {
  std::string shown;
  void Token(const SimpLex::Pattern& record) { shown += "<" + std::to_string(record.mToken) + ">"; }
  void Text(const char* chars, std::size_t count) { shown += "[" + std::string(chars, count) + "]"; }
};

// The suite is named for the standard (SimpLexScanCxx20Test, ...).
TEST(TEVRIN_SCAN_SUITE, ScanAndFinishCompileAndLex) {
  KeywordLexer lexer;
  Collect sink;
  const std::string text = "if x iff i";
  lexer.Scan(text.data(), text.size(), sink);
  lexer.Finish(sink);
  EXPECT_EQ(sink.shown, "<1>[ x ]<2>[ ][i]");
}

}  // namespace
