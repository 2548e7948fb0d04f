// SPDX-License-Identifier: MIT
// Bad input to the lexer: a pattern whose text has no buffer, and a lexer
// without patterns asked to settle what it holds.
#include <string>

#include <gtest/gtest.h>

#include "tevrin/lexer.h"
#include "tevrin/strings.h"

namespace {

class Lexer : public SimpLex {
 public:
  void Add(const Tevrin33::KXString& text, int token) { AddPattern(text, token); }
  unsigned int Patterns() const { return mPatterns.Count(); }
  std::string out;

 protected:
  void Output(int token) override { out += "<" + std::to_string(token) + ">"; }
  void Output(char ch) override { out += ch; }
};

// OwnString(nullptr) reads as empty text, so as a pattern it is an empty one.
TEST(BadInputPattern, PatternWithoutBufferIsIgnoredAndAnEmptyLexerSettlesNothing) {
  Lexer lexer;
  lexer.Add(Tevrin33::KXString::OwnString(nullptr), 1);
  EXPECT_EQ(lexer.Patterns(), 0u);
  lexer.Flush();
  lexer.Reset();
  EXPECT_EQ(lexer.out, "") << "Flush and Reset without patterns give nothing";
  lexer.Input('x');
  lexer.Input('\0');
  EXPECT_EQ(lexer.out, std::string("x\0", 2));
}

}  // namespace
