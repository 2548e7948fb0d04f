// SPDX-License-Identifier: MIT
// Output overrides that change the lexer while the backward pass runs (over
// a buffer, or Flush's over the held characters): the buffer form and Flush
// give exactly what Input(char) for each character gives, against the
// step-by-step model. Where an override empties the list, what follows
// depends on how far the calls of Input(char) had read by that output: the
// characters whose call had begun are lexed in it, and the state change
// after each of their outputs drops a match that a later override leaves
// pending; the others come in calls of their own, where it survives.
#include <cstdint>  // std::uint64_t
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model_check.h"
#include "worst_cases.h"

namespace {

using lexer_test::Action;
using lexer_test::AddAction;
using lexer_test::End;
using lexer_test::FixedScript;
using lexer_test::Form;
using lexer_test::FormName;
using lexer_test::In;
using lexer_test::KindAction;
using lexer_test::ModelPair;
using lexer_test::PatternList;
using lexer_test::Times;

TEST(SimpLexMidCallChangesTest, OverridesDuringTheBackwardPassGiveWhatInputOfEachCharacterGives) {
  // (xy)^m z is read again from every 'x' once it fails: the buffer form
  // hands such text to the backward pass, and Flush settles it in one.
  const auto family = [](int m) { return PatternList{{Times("xy", m) + "z", 1}, {"y", 2}}; };
  const Action empty = KindAction(Action::kEmpty);
  // Assigns a lexer with "xyx" (-1) and "x" (-2) holding 'x'.
  const Action assign = KindAction(Action::kAssign);
  struct Case {
    const char* name;
    PatternList patterns;
    std::string text;  // then Flush
    std::map<std::uint64_t, Action> script;
  };
  const Case cases[] = {
      {"a pattern added", family(12), Times("xy", 24), {{19, AddAction("ab", 50)}}},
      {"a pattern added and input",
       family(12),
       Times("xy", 24),
       {{19, AddAction("ab", 50)}, {20, KindAction(Action::kInputText, "ab")}}},
      {"emptied, a pattern added and a match left pending, in Flush",
       family(5),
       Times("xy", 10),
       {{11, empty}, {12, AddAction("ab", 50)}, {13, KindAction(Action::kInput, "x")}}},
      {"emptied, then a match assigned, in Flush", family(5), Times("xy", 10), {{15, empty}, {16, assign}}},
      {"emptied, then a match assigned, in a buffer",
       family(12),
       Times("xy", 24) + "q",
       {{42, empty}, {44, assign}}},
      {"emptied, then a match assigned, further on",
       family(12),
       Times("xy", 36) + "x",
       {{48, empty}, {50, assign}}},
      {"one pattern: emptied, then a match assigned",
       {{Times("xy", 30) + "z", 1}},
       Times("xy", 60) + "x",
       {{60, empty}, {61, assign}}},
      {"one pattern: emptied, then a match assigned later",
       {{Times("xy", 30) + "z", 1}},
       Times("xy", 60) + "x",
       {{60, empty}, {62, assign}}},
      {"one pattern: emptied, then a match assigned still later",
       {{Times("xy", 30) + "z", 1}},
       Times("xy", 60) + "x",
       {{60, empty}, {63, assign}}},
  };
  for (const Case& c : cases) {
    const FixedScript script(c.script);
    for (const Form form : {Form::kBuffer, Form::kPerChar}) {
      SCOPED_TRACE(std::string(c.name) + ", " + FormName(form));
      ModelPair pair(c.patterns, &script);
      pair.SetOther({{"xyx", -1}, {"x", -2}}, "x");
      pair.Take(In(c.text), form);
      EXPECT_TRUE(pair.Agree());
      pair.Take(End(), form);
      EXPECT_TRUE(pair.Agree());
    }
  }
}

}  // namespace
