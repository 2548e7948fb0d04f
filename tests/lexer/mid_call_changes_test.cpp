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
  // Two such families, over letters of their own.
  const PatternList two = {{Times("xy", 12) + "z", 1}, {"y", 2}, {Times("ab", 12) + "c", 3}, {"b", 4}};
  const Action empty = KindAction(Action::kEmpty);
  // Assigns a lexer with "xyx" (-1) and "x" (-2) holding 'x'.
  const Action assign = KindAction(Action::kAssign);
  struct Case {
    const char* name;
    PatternList patterns;
    std::vector<std::string> calls;  // then Flush
    std::map<std::uint64_t, Action> script;
  };
  const Case cases[] = {
      {"a pattern added", family(12), {Times("xy", 24)}, {{19, AddAction("ab", 50)}}},
      {"a pattern added and input",
       family(12),
       {Times("xy", 24)},
       {{19, AddAction("ab", 50)}, {20, KindAction(Action::kInputText, "ab")}}},
      {"emptied, a pattern added and a match left pending, in Flush",
       family(5),
       {Times("xy", 10)},
       {{11, empty}, {12, AddAction("ab", 50)}, {13, KindAction(Action::kInput, "x")}}},
      {"emptied, then a match assigned, in Flush", family(5), {Times("xy", 10)}, {{15, empty}, {16, assign}}},
      {"emptied, then a match assigned, in a buffer",
       family(12),
       {Times("xy", 24) + "q"},
       {{42, empty}, {44, assign}}},
      {"emptied, then a match assigned, further on",
       family(12),
       {Times("xy", 36) + "x"},
       {{48, empty}, {50, assign}}},
      {"one pattern: emptied, then a match assigned",
       {{Times("xy", 30) + "z", 1}},
       {Times("xy", 60) + "x"},
       {{60, empty}, {61, assign}}},
      {"one pattern: emptied, then a match assigned later",
       {{Times("xy", 30) + "z", 1}},
       {Times("xy", 60) + "x"},
       {{60, empty}, {62, assign}}},
      {"one pattern: emptied, then a match assigned still later",
       {{Times("xy", 30) + "z", 1}},
       {Times("xy", 60) + "x"},
       {{60, empty}, {63, assign}}},
      // After an earlier output changed the list, a later one empties it:
      // how far the calls had read by then is worked out anew.
      {"a pattern added, later emptied, then a match assigned",
       family(12),
       {Times("xy", 24) + "q"},
       {{21, AddAction("yx", 50)}, {24, empty}, {46, assign}}},
      // The pass over characters held from the call before.
      {"emptied among held characters, then a match assigned",
       family(12),
       {Times("xy", 12), Times("xy", 12)},
       {{21, empty}, {46, assign}}},
      // An override whose own input runs the backward pass on the same
      // engine fills its window anew (with other answers: its text is of
      // other patterns): the outer pass must not read on in it.
      {"input that takes the window, in a buffer",
       two,
       {Times("xy", 24) + "q"},
       {{26, KindAction(Action::kInputText, Times("ab", 24) + "q")}}},
      {"input that takes the window, among held characters",
       two,
       {Times("xy", 12), Times("xy", 12)},
       {{20, KindAction(Action::kInputText, Times("ab", 24) + "q")}}},
      {"input that takes the window, in Flush",
       two,
       {Times("xy", 12)},
       {{2, KindAction(Action::kInputText, Times("ab", 24) + "q")}}},
  };
  for (const Case& c : cases) {
    const FixedScript script(c.script);
    for (const Form form : {Form::kBuffer, Form::kPerChar}) {
      SCOPED_TRACE(std::string(c.name) + ", " + FormName(form));
      ModelPair pair(c.patterns, &script);
      pair.SetOther({{"xyx", -1}, {"x", -2}}, "x");
      for (const std::string& call : c.calls) {
        pair.Take(In(call), form);
        EXPECT_TRUE(pair.Agree());
      }
      pair.Take(End(), form);
      EXPECT_TRUE(pair.Agree());
    }
  }
}

// Flush's passes, each giving the held characters back in calls of Input of
// their own: an override that empties the list during the settling pass,
// then one that assigns a lexer holding a match, which survives only into a
// character whose call had not begun.
TEST(SimpLexMidCallChangesTest, OverridesDuringFlushGiveWhatItsPassesGive) {
  const Action empty = KindAction(Action::kEmpty);
  const Action assign = KindAction(Action::kAssign);  // "abc" (-1) and "a" (-2) holding 'a'
  const std::string nul(1, '\0');
  struct Case {
    const char* name;
    PatternList patterns;
    std::string text;  // fed by character, then Flush
    std::map<std::uint64_t, Action> script;
  };
  const Case cases[] = {
      // The 'a' passes in the call of the 'b', where "a\0x" fails: that
      // record, which input can follow only to its NUL, still counts among
      // those the held text continues.
      {"at the pass's first output, past a text with NUL inside",
       {{"abcd", 1}, {"a" + nul + "x", 2}},
       "abc",
       {{0, empty}, {1, assign}}},
      {"at the pass's first output, texts with NUL inside",
       {{"abaca", 1}, {"ccccaab", 2}, {"bbb" + nul, 3}, {"bca", 4}, {"cb" + nul + "bcb", 5}},
       "abbbb",
       {{2, empty}, {4, assign}}},
      {"at a later output of the pass",
       {{"acabb", 1}, {"acaaabb", 2}, {"bba", 3}},
       "babaacaa",
       {{5, empty}, {6, assign}}},
      {"at a later output of the pass, assigned at the next but one",
       {{"acabb", 1}, {"acaaabb", 2}, {"bba", 3}},
       "babaacaa",
       {{5, empty}, {7, assign}}},
      {"at a later output, past a text with NUL inside",
       {{"aa" + nul + "ca", 1}, {"aabab", 2}, {"acbcbb", 3}},
       "bcaaacb",
       {{5, empty}, {6, assign}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FixedScript script(c.script);
    ModelPair pair(c.patterns, &script);
    pair.SetOther({{"abc", -1}, {"a", -2}}, "a");
    pair.Take(In(c.text), Form::kPerChar);
    EXPECT_TRUE(pair.Agree());
    pair.Take(End(), Form::kPerChar);
    EXPECT_TRUE(pair.Agree());
  }
}

}  // namespace
