// SPDX-License-Identifier: MIT
// Lists a derived class changed: out of length order (matched by the plain
// procedure, in batches for Scan and Finish too, and kept from the binary
// search of AddPattern after AddPatterns), and, in a release build, a
// record's text changed without a word.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model_check.h"
#include "worst_cases.h"

namespace {

using lexer_test::Form;
using lexer_test::FormName;
using lexer_test::In;
using lexer_test::MatchesModel;
using lexer_test::ModelPair;
using lexer_test::PatternList;
using lexer_test::Step;
using lexer_test::SwapRecords;
using lexer_test::Times;

TEST(SimpLexListChangesTest, AListOutOfLengthOrderIsLexedAsTheModelInEveryForm) {
  struct Case {
    const char* name;
    std::vector<Step> steps;  // a closing Flush (Finish) follows
  };
  // "ab" before "xyz" once swapped: no engine, the plain procedure.
  const PatternList patterns = {{"ab", 1}, {"xyz", 2}, {"a", 3}};
  const Case cases[] = {
      {"more tokens than a batch", {SwapRecords(0, 1), In(Times("ab", 300) + Times("xyz", 300))}},
      {"more characters and tokens than a batch", {SwapRecords(0, 1), In(Times("qxa", 400))}},
      {"held at the end", {SwapRecords(0, 1), In("xy")}},
      {"held at the end after many tokens", {SwapRecords(0, 1), In(Times("a", 600) + "xy")}},
  };
  for (const Case& c : cases) {
    for (const Form form : {Form::kScan, Form::kBuffer, Form::kPerChar}) {
      SCOPED_TRACE(std::string(c.name) + ", " + FormName(form));
      EXPECT_TRUE(MatchesModel(patterns, c.steps, form));
    }
  }
}

// AddPatterns on a list out of length order merges the batch as one
// AddPattern each would; the list is still out of order afterwards, so the
// next AddPattern walks it rather than search it.
TEST(SimpLexListChangesTest, AddPatternsOnAListOutOfOrderLeavesItToTheWalk) {
  ModelPair pair({{"eeeee", 1}, {"fffff", 2}, {"a", 3}});
  pair.Take(SwapRecords(0, 2), Form::kBuffer);  // a, eeeee, fffff
  const SimpLex::Pattern batch[] = {{"g", 4}};
  pair.Lexer().AddBatch(batch, 1);  // g, a, eeeee, fffff
  for (const SimpLex::Pattern& record : batch) pair.Plain().Add(record.mText.Access(), record.mToken);
  pair.Lexer().Add("ccc", 6);
  pair.Plain().Add("ccc", 6);
  std::vector<std::pair<std::string, int>> list;
  for (unsigned int i = 0; i < pair.Lexer().PatternCount(); ++i)
    list.emplace_back(pair.Lexer().PatternAt(i).mText.Access(), pair.Lexer().PatternAt(i).mToken);
  EXPECT_EQ(list, pair.Plain().Patterns());
  pair.Take(In("cccgaeeeeefffff"), Form::kBuffer);
  EXPECT_TRUE(pair.Agree());
}

#ifdef NDEBUG
// A release build goes on after a change that was not announced: the
// pending record's text made shorter than what it holds is no partial match,
// so the next character starts afresh, and is not lost.
TEST(SimpLexListChangesTest, TheCharacterAfterAChangeNotAnnouncedIsLexedFromIdle) {
  for (const Form form : {Form::kPerChar, Form::kBuffer, Form::kScan}) {
    SCOPED_TRACE(FormName(form));
    ModelPair pair({{"abc", 1}, {"q", 2}});
    pair.Take(In("ab"), form);
    pair.Lexer().ReplaceSilently(0, "a");
    pair.Plain().Change(lexer_test::ListChange{0, lexer_test::ListChange::kNoSwap}, "a");
    pair.Take(In("q"), form);
    EXPECT_TRUE(pair.Agree());
    EXPECT_EQ(pair.LexerLog().All(), "<2>");
  }
}
#endif

}  // namespace
