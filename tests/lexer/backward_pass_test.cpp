// SPDX-License-Identifier: MIT
// The backward pass and the batches of Scan and Finish against the
// step-by-step model: a single pattern, a pattern longer than the pass's
// window, held characters that give more results than a batch holds, and
// a second Scan that ends where the first one's window ended.
#include <cstddef>  // std::size_t
#include <cstring>  // std::memset
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "event_sink.h"
#include "model_check.h"
#include "worst_cases.h"

namespace {

using lexer_test::End;
using lexer_test::Form;
using lexer_test::FormName;
using lexer_test::In;
using lexer_test::MatchesModel;
using lexer_test::PatternList;
using lexer_test::Step;
using lexer_test::Times;

struct Case {
  const char* name;
  PatternList patterns;
  std::vector<Step> steps;  // a closing Flush (Finish) follows
};

void ExpectEveryFormMatchesTheModel(const Case& c) {
  for (const Form form : {Form::kBuffer, Form::kScan, Form::kPerChar}) {
    SCOPED_TRACE(std::string(c.name) + ", " + FormName(form));
    EXPECT_TRUE(MatchesModel(c.patterns, c.steps, form));
  }
}

// The buffer form and Scan hand text that they read again and again to the
// backward pass; the end of the call and the held characters come out as
// the model's.
TEST(SimpLexBackwardPassTest, DecidesAsTheModel) {
  const std::string ab60 = Times("ab", 60);
  const std::string b300 = std::string(300, 'b');
  const Case cases[] = {
      // One pattern: the pass's look at the end of the call must still know
      // the longest text, or it gives out what the call holds.
      {"one pattern, the call ends holding a prefix of it", {{Times("ab", 20) + "c", 1}}, {In(ab60)}},
      {"one pattern, a shorter prefix held", {{Times("ab", 20) + "c", 1}}, {In(ab60 + "a"), In("b")}},
      {"one pattern ending at the end", {{Times("ab", 20) + "c", 1}}, {In(ab60 + "c")}},
      // Flush settles the held characters in one pass over a window as long
      // as the longest pattern.
      {"a pattern longer than the window, flushed",
       {{"x" + std::string(5000, 'b') + "y", 1}, {"b", 2}},
       {In("x" + std::string(5000, 'b'))}},
      {"a pattern longer than the window, read past",
       {{"x" + std::string(5000, 'b') + "y", 1}, {"b", 2}},
       {In("x" + std::string(5000, 'b') + "q")}},
      // Held characters that give more results than a batch: Finish and
      // Scan stop inside them and go on from there.
      {"held tokens beyond a batch, flushed", {{"x" + b300 + "y", 1}, {"b", 2}}, {In("x" + b300)}},
      {"held tokens beyond a batch, then a character",
       {{"x" + b300 + "y", 1}, {"b", 2}},
       {In("x" + b300), In("z")}},
      {"held tokens beyond a batch, then a pattern",
       {{"x" + b300 + "y", 1}, {"b", 2}},
       {In("x" + b300), In("bbby")}},
      // Every held position a pass of its own: a batch short of room stops
      // with the lexer holding the rest.
      {"held passes beyond a batch",
       {{"a", 1}, {std::string(300, 'a') + "b", 2}},
       {In(std::string(300, 'a'))}},
      {"held passes beyond a batch, then more",
       {{"a", 1}, {std::string(300, 'a') + "b", 2}},
       {In(std::string(300, 'a')), In("aaq")}},
      // Read again from the held characters until the pass takes over, with
      // more results than a batch before the end of the call, which holds
      // a match that begins among them.
      {"held characters decided beyond a batch, ending pending",
       {{Times("xy", 150) + "z", 1}, {"xywv", 2}, {"y", 3}},
       {In(Times("xy", 150)), In("w")}},
      {"held characters decided beyond a batch, then completed",
       {{Times("xy", 150) + "z", 1}, {"xywv", 2}, {"y", 3}},
       {In(Times("xy", 150)), In("wv")}},
  };
  for (const Case& c : cases) ExpectEveryFormMatchesTheModel(c);
}

// A pending match whose held characters the backward pass decides,
// followed by given characters in the same place as the last call's:
// the window of that call describes other characters now.
TEST(SimpLexBackwardPassTest, ASecondScanEndingWhereTheFirstDidReadsItsOwnCharacters) {
  const PatternList patterns = {{Times("xy", 60) + "z", 1}, {"y", 2}};
  std::string buffer = Times("xy", 200);
  for (const bool rewritten : {false, true}) {
    SCOPED_TRACE(rewritten ? "the buffer written anew" : "a later part of the same buffer");
    lexer_test::ModelPair pair(patterns);
    pair.Input(buffer.data(), buffer.size(), Form::kScan);
    ASSERT_TRUE(pair.Agree());
    ASSERT_NE(pair.Lexer().Now().second, 0u) << "the first call ends holding a match";
    if (rewritten) std::memset(&buffer[1], 'q', buffer.size() - 1);
    // The second call's characters lie where the first's window was, and
    // end where it ended.
    pair.Input(buffer.data() + 1, buffer.size() - 1, Form::kScan);
    EXPECT_TRUE(pair.Agree());
    pair.Take(End(), Form::kScan);
    EXPECT_TRUE(pair.Agree());
  }
}

}  // namespace
