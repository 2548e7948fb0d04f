// SPDX-License-Identifier: MIT
// Behaviour of SimpLex: outputs and the calls they arrive in, the matching
// state, adding patterns mid-match, copies, and allocation failures.
#include <functional>
#include <memory>  // std::unique_ptr
#include <stdexcept>
#include <string>
#include <utility>  // std::pair
#include <vector>

#include <gtest/gtest.h>

#include "alloc_failure.h"
#include "recording_lexer.h"

namespace {

using lexer_test::ChangingLexer;
using lexer_test::Event;
using lexer_test::Log;
using lexer_test::RecordingLexer;
using State = std::pair<unsigned int, unsigned int>;
using PatternList = std::vector<std::pair<std::string, int>>;

std::string Repeat(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

void AddAll(RecordingLexer& lexer, const PatternList& patterns) {
  for (const auto& p : patterns) lexer.Add(p.first.c_str(), p.second);
}

// ---- Outputs, calls and state -------------------------------------------------

TEST(SimpLexTest, WorkedExampleGivesEachOutputInItsCallWithTheStateAroundIt) {
  Log log;
  RecordingLexer lexer(&log);
  AddAll(lexer, {{"ab", 1}, {"abc", 2}, {"b", 3}});
  ASSERT_EQ(lexer.Patterns().Count(), 3u);
  EXPECT_EQ(lexer.Record(0)->mText, "abc");
  EXPECT_EQ(lexer.Record(1)->mText, "ab");
  EXPECT_EQ(lexer.Record(2)->mText, "b");

  constexpr int kFlush = -1;
  struct Step {
    int ch;
    const char* outputs;
    State after;
  };
  const Step steps[] = {
      {'a', "", {0, 1}}, {'b', "", {0, 2}},    {'x', "<1>x", {0, 0}}, {'a', "", {0, 1}},
      {'b', "", {0, 2}}, {'c', "<2>", {0, 0}}, {'b', "<3>", {0, 0}},  {kFlush, "", {0, 0}},
  };
  for (const Step& step : steps) {
    if (step.ch == kFlush)
      lexer.End();
    else
      lexer.Feed(static_cast<char>(step.ch));
    EXPECT_EQ(log.During(log.call), step.outputs) << "call " << log.call;
    EXPECT_EQ(lexer.State(), step.after) << "call " << log.call;
  }
  // Each output is made before the state change that follows it: a token
  // while its pattern is still named and fully matched, a character while
  // the index stands at the number of patterns.
  const std::vector<Event> expected = {
      {true, 1, 3, 1, 2}, {false, 'x', 3, 3, 0}, {true, 2, 6, 0, 3}, {true, 3, 7, 2, 1}};
  EXPECT_EQ(log.events, expected);
}

struct OutputCase {
  const char* name;
  PatternList patterns;
  std::string input;
  std::vector<const char*> perCall;  // outputs of each Input, then of Flush
};

TEST(SimpLexTest, OutputsArriveInStreamOrderDuringTheRightCall) {
  const std::string longPattern = std::string(20, 'a') + "b";
  const OutputCase cases[] = {
      {"no patterns", {}, "abc", {"a", "b", "c", ""}},
      {"only empty patterns", {{"", 1}, {"", 2}}, "ab", {"a", "b", ""}},
      {"one-character pattern", {{"x", 7}}, "axb", {"a", "<7>", "b", ""}},
      {"same text twice: the later token", {{"ab", 1}, {"ab", 5}}, "ab", {"", "<5>", ""}},
      {"inner match settled by the failing character",
       {{"abcd", 1}, {"bc", 2}},
       "abce",
       {"", "", "", "a<2>e", ""}},
      {"held until Flush, then passed through", {{"abcd", 1}, {"bcd", 2}}, "abc", {"", "", "", "abc"}},
      {"prefix pattern completed by the next character",
       {{"ab", 1}, {"abc", 2}},
       "abd",
       {"", "", "<1>d", ""}},
      {"prefix pattern completed by Flush", {{"ab", 1}, {"abc", 2}}, "ab", {"", "", "<1>"}},
      {"Flush in two passes", {{"ab", 1}, {"abc", 2}, {"b", 3}}, "a", {"", "a"}},
      {"Flush lexes the held text again", {{"abcde", 1}, {"bc", 2}}, "abcd", {"", "", "", "", "a<2>d"}},
      {"twenty held characters lexed again after a mismatch",
       {{longPattern, 1}, {"a", 2}},
       std::string(20, 'a') + "c",
       {"", "", "", "", "", "", "",
        "", "", "", "", "", "", "",
        "", "", "", "", "", "", "<2><2><2><2><2><2><2><2><2><2><2><2><2><2><2><2><2><2><2><2>c",
        ""}},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.perCall.size(), c.input.size() + 1);
    Log log;
    RecordingLexer lexer(&log);
    AddAll(lexer, c.patterns);
    for (unsigned int i = 0; i < c.input.size(); ++i) {
      lexer.Feed(c.input[i]);
      EXPECT_EQ(log.During(log.call), c.perCall[i]) << "Input #" << i;
    }
    lexer.End();
    EXPECT_EQ(log.During(log.call), c.perCall.back()) << "Flush";
    EXPECT_EQ(lexer.State(), State(0, 0));
  }
}

TEST(SimpLexTest, CharactersAreEightBitValuesAndNulNeverMatches) {
  Log log;
  RecordingLexer lexer(&log);
  AddAll(lexer, {{"\xE9\xFF", 1}, {"a", 2}});
  const std::string input("\xE9\xFF\xE9\0a\xFF\x80", 7);
  const std::vector<std::string> perCall = {"", "<1>", "", std::string("\xE9\0", 2), "<2>", "\xFF", "\x80"};
  for (unsigned int i = 0; i < input.size(); ++i) {
    lexer.Feed(input[i]);
    EXPECT_EQ(log.During(log.call), perCall[i]) << "Input #" << i;
  }
  // Values reach Output(char) unchanged, without sign extension.
  EXPECT_EQ(log.events[1].value, 0xE9);
  EXPECT_EQ(log.events[2].value, 0);
  EXPECT_EQ(log.events.back().value, 0x80);

  // NUL inside a match breaks it like any other mismatch.
  Log log2;
  RecordingLexer nul(&log2);
  nul.Add("ab", 1);
  nul.Feed(std::string("a\0b", 3));
  EXPECT_EQ(log2.During(2), std::string("a\0", 2));
  EXPECT_EQ(log2.During(3), "b");
}

// Texts with NUL inside their length, as Access(false) can write them: input
// matches such a text up to its first NUL and never completes it, on the
// engine, by the plain procedure from a written state, and by buffer alike.
TEST(SimpLexTest, ATextWithNulInsideIsMatchedUpToTheNulAndNeverCompletes) {
  using tevrin_test::WithBytes;
  struct Case {
    const char* name;
    PatternList patterns;  // texts taken whole, NUL included
    State written;         // before the input; (0, 0) is idle
    std::string input;
    std::string outputs;  // all of them, Flush included
    State afterInput;
  };
  const std::string nul(1, '\0');
  const Case cases[] = {
      {"NULs at the start, from idle",
       {{nul + nul + "b", 7}, {"xyz", 1}},
       {0, 0},
       nul + nul + "b",
       nul + nul + "b",
       {0, 0}},
      {"NULs at the start, a written start at that pattern",
       {{nul + nul + "b", 7}, {"xyz", 1}},
       {1, 0},
       nul + nul + "b",
       nul + nul + "b",
       {0, 0}},
      {"the part before the NUL stays pending",
       {{"ab" + nul + "c", 1}, {"ab", 2}},
       {0, 0},
       "ab",
       "<2>",
       {0, 2}},
      {"NUL in the input does not continue it",
       {{"ab" + nul + "c", 1}, {"ab", 2}},
       {0, 0},
       "ab" + nul + "cab",
       "<2>" + nul + "c<2>",
       {0, 2}},
      {"only a NUL", {{nul, 5}, {"a", 6}}, {0, 0}, nul + "a" + nul, nul + "<6>" + nul, {0, 0}},
      {"a longer text ahead of it", {{"a" + nul + "bcd", 1}, {"abc", 2}}, {0, 0}, "abcab", "<2>ab", {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool byBuffer : {false, true}) {
      SCOPED_TRACE(byBuffer ? "buffer" : "per character");
      Log log;
      RecordingLexer lexer(&log);
      for (const auto& p : c.patterns) lexer.Add(WithBytes(p.first), p.second);
      lexer.SetState(c.written);
      if (byBuffer)
        lexer.FeedBuffer(c.input);
      else
        lexer.Feed(c.input);
      EXPECT_EQ(lexer.State(), c.afterInput);
      lexer.End();
      EXPECT_EQ(log.All(), c.outputs);
      EXPECT_EQ(lexer.State(), State(0, 0));
    }
  }
}

TEST(SimpLexTest, TheBufferFormIsInputOfEachCharacterInTurn) {
  const PatternList patterns = {{"ab", 1}, {"abc", 2}, {"b", 3}};
  const std::string text("xab\0abcab", 9);  // ends pending on "abc"
  struct Case {
    const char* name;
    const char* data;
    std::size_t length;
  };
  const Case cases[] = {
      {"all of it", text.data(), text.size()},
      {"none of it", text.data(), 0},
      {"a null text, whatever the length", nullptr, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log log;
    RecordingLexer byBuffer(&log);
    AddAll(byBuffer, patterns);
    byBuffer.Feed("a");  // a match pending before the buffer goes on in it
    ++log.call;
    byBuffer.Input(c.data, c.length);

    Log charLog;
    RecordingLexer byChar(&charLog);
    AddAll(byChar, patterns);
    byChar.Feed("a");
    ++charLog.call;
    for (std::size_t i = 0; c.data != nullptr && i < c.length; ++i) byChar.Input(c.data[i]);
    EXPECT_EQ(log.events, charLog.events);
    EXPECT_EQ(byBuffer.State(), byChar.State());
  }
  // NUL is a character like any other: it breaks the match and passes through.
  Log log;
  RecordingLexer lexer(&log);
  AddAll(lexer, patterns);
  lexer.FeedBuffer(text);
  EXPECT_EQ(log.During(log.call), std::string("x<1>\0<2>", 8));
  EXPECT_EQ(lexer.State(), State(0, 2));
}

TEST(SimpLexTest, ResetDropsAPendingMatchSilentlyAndKeepsThePatterns) {
  Log log;
  RecordingLexer lexer(&log);
  AddAll(lexer, {{"abc", 1}, {"ab", 2}});
  lexer.Feed("ab");
  lexer.Reset();
  EXPECT_EQ(lexer.State(), State(0, 0));
  lexer.End();
  lexer.Feed("c");  // the held "ab" is gone: nothing completes "abc"
  lexer.Feed("abc");
  EXPECT_EQ(log.All(), "c<1>");
  EXPECT_EQ(lexer.Patterns().Count(), 2u);
}

// An Output override that calls back into its lexer, once per output (never
// from inside a call back, so that nothing recurses without end).
class CallingBackLexer : public RecordingLexer {
 public:
  enum Action { kInput, kFlush, kReset, kAddPattern };
  CallingBackLexer(Log* log, Action action, bool onToken)
      : RecordingLexer(log), mAction(action), mOnToken(onToken) {}

 protected:
  void AfterOutput(bool token) override {
    if (token == mOnToken) CallBack();
  }

 private:
  void CallBack() {
    if (mInside) return;
    mInside = true;
    switch (mAction) {
      case kInput:
        Input('a');
        break;
      case kFlush:
        Flush();
        break;
      case kReset:
        Reset();
        break;
      case kAddPattern:
        ++mAdded;
        Add(("ab" + std::to_string(mAdded)).c_str(), 100 + mAdded);
        break;
    }
    mInside = false;
  }

  Action mAction;
  bool mOnToken;
  bool mInside = false;
  int mAdded = 0;
};

TEST(SimpLexTest, CallsBackFromOutputSeeAFreshStartAndLeaveABetweenCallsState) {
  const CallingBackLexer::Action actions[] = {CallingBackLexer::kInput, CallingBackLexer::kFlush,
                                              CallingBackLexer::kReset, CallingBackLexer::kAddPattern};
  for (CallingBackLexer::Action action : actions) {
    for (bool onToken : {true, false}) {
      SCOPED_TRACE(testing::Message() << "action " << action << (onToken ? " on tokens" : " on characters"));
      Log log;
      CallingBackLexer lexer(&log, action, onToken);
      AddAll(lexer, {{"ab", 1}, {"abc", 2}, {"b", 3}});
      // A nested Input starts from idle, not from the completed pattern or
      // the index past the list; whatever it leaves, the outer call's own
      // state change follows and wins.
      lexer.Feed("abxb");
      lexer.End();
      EXPECT_EQ(log.All(), "<1>x<3>");
      // The patterns added from Output(token) ("ab1" at <1>, "ab2" at <3>)
      // are in use afterwards.
      log.events.clear();
      lexer.Feed("ab2");
      lexer.End();
      EXPECT_EQ(log.All(), action == CallingBackLexer::kAddPattern && onToken ? "<102>" : "<1>2");

      const std::string input = "abxabcbaabcabxxbabcab";
      for (unsigned int i = 0; i <= input.size(); ++i) {
        if (i < input.size())
          lexer.Feed(input[i]);
        else
          lexer.End();
        // Idle, or a partial match of a pattern that exists.
        const State state = lexer.State();
        if (state.second == 0) {
          EXPECT_EQ(state.first, 0u) << "call " << i;
        } else {
          ASSERT_LT(state.first, lexer.Patterns().Count()) << "call " << i;
          EXPECT_LT(state.second, lexer.Record(state.first)->mText.Length()) << "call " << i;
        }
      }
      EXPECT_EQ(lexer.State(), State(0, 0));
    }
  }
}

// Feeds `text` into itself from its first Output(char), leaving whatever
// partial match that makes.
class FeedingBackLexer : public RecordingLexer {
 public:
  FeedingBackLexer(Log* log, std::string text) : RecordingLexer(log), mText(std::move(text)) {}

 protected:
  void AfterOutput(bool token) override {
    if (token || mFed) return;
    mFed = true;
    for (char fed : mText) Input(fed);
  }

 private:
  std::string mText;
  bool mFed = false;
};

TEST(SimpLexTest, FlushDropsThePartialMatchAnOutputOverrideLeaves) {
  // Flush passes the held 'a' through; the override's "ab" is a partial match
  // of 'aby' (2 matched), which the pass must drop entirely: carried onto
  // pattern 0 ('zxb'), the count would complete it with the held 'b'.
  Log log;
  FeedingBackLexer lexer(&log, "ab");
  AddAll(lexer, {{"aby", 20}, {"zxb", 10}});
  lexer.Feed("ab");
  lexer.End();
  EXPECT_EQ(log.During(log.call), "ab");
  EXPECT_EQ(lexer.State(), State(0, 0));
}

// Assigns `from` to itself from its first output, freeing the records and the
// matching engine that the call in progress was using.
class AssigningLexer : public RecordingLexer {
 public:
  AssigningLexer(Log* log, const SimpLex* from) : RecordingLexer(log), mFrom(from) {}

 protected:
  void AfterOutput(bool token) override {
    if (token || mFrom == nullptr) return;
    const SimpLex* from = mFrom;
    mFrom = nullptr;
    SimpLex::operator=(*from);
  }

 private:
  const SimpLex* mFrom;
};

TEST(SimpLexTest, AnOutputOverrideThatAssignsLeavesTheRestToTheNewPatterns) {
  Log otherLog;
  RecordingLexer withPattern(&otherLog);
  withPattern.Add("xa", 7);
  RecordingLexer empty(&otherLog);
  struct Case {
    const char* name;
    const SimpLex* from;
    bool flush;
    const char* outputs;  // of the call that mismatches or flushes
    State after;
  };
  const Case cases[] = {
      {"Input, new patterns", &withPattern, false, "abc", {0, 1}},
      {"Input, no patterns", &empty, false, "abcx", {0, 0}},
      {"Flush, new patterns", &withPattern, true, "abc", {0, 0}},
      {"Flush, no patterns", &empty, true, "abc", {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log log;
    AssigningLexer lexer(&log, c.from);
    AddAll(lexer, {{"abcd", 1}, {"cd", 2}});
    lexer.Feed("abc");
    // The first held character passes through; the rest, held as the
    // records' text that the assignment frees, is lexed with what it brings.
    if (c.flush)
      lexer.End();
    else
      lexer.Feed('x');
    EXPECT_EQ(log.During(log.call), c.outputs);
    EXPECT_EQ(lexer.State(), c.after);
  }
}

// Empties its list from its first output (assigning a lexer without
// patterns), then from its second adds "ab" (7) and leaves 'a' pending on it,
// by feeding it or by writing the state.
class EmptyingLexer : public RecordingLexer {
 public:
  EmptyingLexer(Log* log, bool feed) : RecordingLexer(log), mFeed(feed) {}

 protected:
  void AfterOutput(bool /*token*/) override { Next(); }

 private:
  void Next() {
    const int output = mOutputs++;
    if (output == 0) {
      const SimpLex empty;
      SimpLex::operator=(empty);
    } else if (output == 1) {
      Add("ab", 7);
      if (mFeed)
        Input('a');
      else
        SetState({0, 1});
    }
  }

  bool mFeed;
  int mOutputs = 0;
};

TEST(SimpLexTest, AfterAnOverrideEmptiedTheListTheBufferFormStillEqualsInputOfEachCharacter) {
  // With no patterns a character passes through without a state change, so
  // the 'a' left pending at the 'y' survives into the 'b'.
  struct Case {
    const char* name;
    PatternList patterns;
    std::string input;
    const char* outputs;
  };
  const Case cases[] = {
      {"emptied at a character", {{"q", 9}}, "xyb", "xy<7>"},
      {"emptied at a token", {{"xy", 9}}, "xyzb", "<9>z<7>"},
      // The 'y' given back passes through in the call that emptied the list,
      // whose own state change then drops the 'a'.
      {"emptied with held characters still to give out", {{"xyz", 9}}, "xyqb", "xyqb"},
  };
  for (const Case& c : cases) {
    for (const bool feed : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.name << (feed ? ", fed" : ", written"));
      Log charLog;
      EmptyingLexer byChar(&charLog, feed);
      AddAll(byChar, c.patterns);
      byChar.Feed(c.input);
      Log bufferLog;
      EmptyingLexer byBuffer(&bufferLog, feed);
      AddAll(byBuffer, c.patterns);
      byBuffer.FeedBuffer(c.input);
      EXPECT_EQ(charLog.All(), c.outputs);
      EXPECT_EQ(bufferLog.All(), c.outputs);
      EXPECT_EQ(byBuffer.State(), byChar.State());
    }
  }
}

TEST(SimpLexTest, FlushGivesTheHeldCharactersInTheCallsItsPassesWould) {
  // Flushing "abc" held for "abcd". The pass after it tries "abx", which
  // fails only at the 'c', so the 'a' passes through in the call of the
  // third character, with 'b' and 'c' on that call's stack: each has its own
  // state change, which drops the 'a' the override leaves at the 'b'; "ax"
  // fails at the 'b', which is still on the stack of that call. With no
  // other pattern the 'a' passes in Flush itself, and the 'b' and the 'c'
  // come in calls of their own, so that the 'a' survives into the 'c'.
  struct Case {
    const char* name;
    PatternList patterns;
    const char* outputs;
  };
  const Case cases[] = {
      {"the output in the call of the last held character", {{"abcd", 1}, {"abx", 2}}, "abc"},
      {"the output in the call of the second", {{"abcd", 1}, {"ax", 2}}, "abc"},
      {"the output before any call", {{"abcd", 1}}, "abac"},
  };
  for (const Case& c : cases) {
    for (const bool feed : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.name << (feed ? ", fed" : ", written"));
      Log log;
      EmptyingLexer lexer(&log, feed);
      AddAll(lexer, c.patterns);
      lexer.Feed("abc");
      lexer.End();
      EXPECT_EQ(log.All(), c.outputs);
      EXPECT_EQ(lexer.State(), State(0, 0));
    }
  }
}

TEST(SimpLexTest, APatternOfAThousandCharactersFollowsAnyRunOfItsFirstCharacter) {
  const std::string pattern = std::string(1000, 'a') + "b";
  for (const bool flush : {false, true}) {
    SCOPED_TRACE(flush ? "flushed" : "completed");
    Log log;
    RecordingLexer lexer(&log);
    lexer.Add(pattern.c_str(), 1);
    // Each 'a' past the first thousand sends the oldest held one through.
    for (unsigned int i = 1; i <= 1200; ++i) {
      lexer.Feed('a');
      ASSERT_EQ(log.During(log.call), i <= 1000 ? "" : "a") << "Input #" << i;
      ASSERT_EQ(lexer.State(), State(0, i <= 1000 ? i : 1000));
    }
    if (flush) {
      lexer.End();
      EXPECT_EQ(log.During(log.call), std::string(1000, 'a'));
    } else {
      lexer.Feed('b');
      EXPECT_EQ(log.During(log.call), "<1>");
    }
    EXPECT_EQ(lexer.State(), State(0, 0));

    Log bufferLog;
    RecordingLexer buffered(&bufferLog);
    buffered.Add(pattern.c_str(), 1);
    buffered.FeedBuffer(std::string(1200, 'a') + (flush ? "" : "b"));
    buffered.End();
    EXPECT_EQ(bufferLog.All(), log.All());
  }
}

TEST(SimpLexTest, AStateWrittenByADerivedClassIsNeverReadOutOfRange) {
  Log log;
  RecordingLexer lexer(&log);
  AddAll(lexer, {{"ab", 1}, {"b", 3}});
  const State written[] = {{0, 7}, {0, 2}, {2, 1}, {9, 0}};
  for (const State& state : written) {
    lexer.SetState(state);
    lexer.End();  // not a partial match: nothing to settle
    EXPECT_EQ(lexer.State(), State(0, 0));
    lexer.SetState(state);
    lexer.Feed("ab");  // starts afresh
  }
  EXPECT_EQ(log.All(), "<1><1><1><1>");
}

// ---- Lists a derived class changes -------------------------------------------------

TEST(SimpLexTest, AListChangedWithItsCountKeptAndAnnouncedIsMatchedAsItNowIs) {
  struct Case {
    const char* name;
    PatternList patterns;
    std::string before;  // fed before the change
    std::function<void(ChangingLexer&)> change;
    std::string after;
    const char* outputs;  // after the change, Flush included
  };
  const Case cases[] = {
      {"two records swapped",
       {{"ab", 1}, {"cd", 2}},
       "",
       [](ChangingLexer& l) { l.Swap(0, 1, true); },
       "abcd",
       "<1><2>"},
      {"the pending record's text made shorter",
       {{"abcdef", 1}, {"x", 2}},
       "abcde",
       [](ChangingLexer& l) { l.ReplaceText(0, "ab", true); },
       "abxab",
       "<1><2><1>"},
      {"a text made longer, the list left out of length order",
       {{"ab", 1}, {"x", 2}},
       "a",
       [](ChangingLexer& l) { l.ReplaceText(1, "xyz", true); },
       "bxyzx",
       "<1><2>x"},
      // The held characters are those of the record the state names now.
      {"swapped while pending: the state names the other record",
       {{"abc", 1}, {"xyz", 2}},
       "xy",
       [](ChangingLexer& l) { l.Swap(0, 1, true); },
       "zabc",
       "abz<1>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool byBuffer : {false, true}) {
      Log log;
      ChangingLexer lexer(&log);
      AddAll(lexer, c.patterns);
      lexer.Feed(c.before);
      c.change(lexer);
      log.events.clear();
      if (byBuffer)
        lexer.FeedBuffer(c.after);
      else
        lexer.Feed(c.after);
      lexer.End();
      EXPECT_EQ(log.All(), c.outputs) << (byBuffer ? "buffer" : "per character");
    }
  }
}

// A change announced from an Output override: the call goes on after that
// output with the list as it now is.
class SwappingLexer : public ChangingLexer {
 public:
  using ChangingLexer::ChangingLexer;

 protected:
  void AfterOutput(bool token) override {
    if (token) return;
    if (!mSwapped) Swap(0, 1, true);
    mSwapped = true;
  }

 private:
  bool mSwapped = false;
};

TEST(SimpLexTest, AChangeAnnouncedFromAnOutputOverrideTakesEffectAfterThatOutput) {
  for (const bool byBuffer : {false, true}) {
    Log log;
    SwappingLexer lexer(&log);
    AddAll(lexer, {{"ab", 1}, {"cd", 2}});
    lexer.Feed("ab");  // builds the engine for cd, ab
    const std::string text = "qabcd";
    if (byBuffer)
      lexer.FeedBuffer(text);
    else
      lexer.Feed(text);
    EXPECT_EQ(log.All(), "<1>q<1><2>") << (byBuffer ? "buffer" : "per character");
  }
}

#if !TEVRIN_TEST_LEXER_CHECKS_CHANGES
TEST(SimpLexTest, AChangeNotAnnouncedIsNeverReadOutsideARecordsText) {
  // The pending record's text replaced by a shorter one: the held characters
  // come from the text as it is, never from past its end.
  Log log;
  ChangingLexer lexer(&log);
  AddAll(lexer, {{"abcdef", 1}, {"x", 2}});
  lexer.Feed("abcde");
  lexer.ReplaceText(0, "z", false);
  lexer.Feed('q');
  lexer.End();
  for (const Event& e : log.events) {
    if (!e.isToken) {
      EXPECT_NE(std::string("abcdefxqz").find(static_cast<char>(e.value)), std::string::npos) << e.value;
    }
  }
  EXPECT_EQ(lexer.State(), State(0, 0));
  // Announced late, the change is matched from then on.
  lexer.ReplaceText(0, "ab", true);
  log.events.clear();
  lexer.Feed("abx");
  EXPECT_EQ(log.All(), "<1><2>");
}
#else
TEST(SimpLexDeathTest, DebugBuildsAbortOnAChangeNotAnnounced) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto swapUnannounced = [] {
    Log log;
    ChangingLexer lexer(&log);
    AddAll(lexer, {{"ab", 1}, {"cd", 2}});
    lexer.Feed("ab");
    lexer.Swap(0, 1, false);
    lexer.Feed("ab");
  };
  EXPECT_DEATH(swapUnannounced(), "changed without PatternsChanged");
  const auto replacedUnannounced = [] {
    Log log;
    ChangingLexer lexer(&log);
    AddAll(lexer, {{"ab", 1}, {"cd", 2}});
    lexer.Feed("ab");
    lexer.ReplaceText(1, "xy", false);
    lexer.FeedBuffer("xy");
  };
  EXPECT_DEATH(replacedUnannounced(), "changed without PatternsChanged");
}
#endif

TEST(SimpLexTest, AListOutOfLengthOrderIsFoundSoOnceAndMatchedPlainlyUntilItChanges) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  Log log;
  ChangingLexer lexer(&log);
  AddAll(lexer, {{"ab", 1}, {"xyz", 2}});
  lexer.Swap(0, 1, true);  // "ab" before "xyz": out of length order
  std::size_t before = tevrin_test::TotalAllocations();
  lexer.Feed("xyzab");
  EXPECT_EQ(log.All(), "<2><1>");
  EXPECT_EQ(tevrin_test::TotalAllocations() - before, 1u) << "the verdict, once";
  // Swapped back into length order without a word: the verdict stands, and
  // the plain procedure reads the list as it is, so the result is still
  // exact and nothing is built.
  lexer.Swap(0, 1, false);
  log.events.clear();
  before = tevrin_test::TotalAllocations();
  lexer.FeedBuffer("abxyz");
  lexer.Feed("xyab");
  lexer.End();
  EXPECT_EQ(log.All(), "<1><2>xy<1>");
  EXPECT_EQ(tevrin_test::TotalAllocations() - before, 0u);
  // Announced, the change gets the list an engine.
  lexer.PatternsChanged();
  log.events.clear();
  before = tevrin_test::TotalAllocations();
  lexer.Feed("abxyz");
  EXPECT_EQ(log.All(), "<1><2>");
  EXPECT_GT(tevrin_test::TotalAllocations() - before, 0u);
}

// ---- Limits -------------------------------------------------------------------------

// One 16 MiB text, shared by every record made from it.
const Tevrin33::KXString& SixteenMiB() {
  static const Tevrin33::KXString text(std::string(std::size_t{1} << 24, 'a').c_str());
  return text;
}

// Adds the 16 MiB text `times` times: 256 times make 2^32 characters.
template <class Lexer>
void AddSixteenMiB(Lexer& lexer, int times) {
  for (int i = 0; i < times; ++i) lexer.Add(SixteenMiB(), 100 + i);
}

// Adds 256 copies of the 16 MiB text from its first output.
class GrowingLexer : public RecordingLexer {
 public:
  using RecordingLexer::RecordingLexer;

 protected:
  void AfterOutput(bool token) override {
    if (token || mGrown) return;
    mGrown = true;
    AddSixteenMiB(*this, 256);
  }

 private:
  bool mGrown = false;
};

TEST(SimpLexTest, PatternsOf2To32CharactersOrMoreAreRefusedByTheBuildWithTheLexerUnchanged) {
  // The engine numbers the texts' characters in 32 bits: 2^32 of them (256
  // copies, the smallest total refused) and more are refused with
  // std::length_error before anything is read or allocated.
  for (const int copies : {256, 257}) {
    SCOPED_TRACE(testing::Message() << copies << " copies");
    Log log;
    RecordingLexer lexer(&log);
    AddAll(lexer, {{"ab", 1}});
    lexer.Feed('a');
    AddSixteenMiB(lexer, copies);
    const State pending = lexer.State();
    EXPECT_EQ(pending, State(static_cast<unsigned int>(copies), 1));
    const std::function<void()> calls[] = {[&] { lexer.Feed('b'); }, [&] { lexer.FeedBuffer("bab"); },
                                           [&] { lexer.End(); }};
    for (const auto& call : calls) {
      EXPECT_THROW(call(), std::length_error);
      EXPECT_EQ(lexer.State(), pending);
      EXPECT_EQ(lexer.Patterns().Count(), static_cast<unsigned int>(copies) + 1);
      EXPECT_EQ(log.All(), "");
    }
  }
  // Added from an Output override, the refusal ends the call after that
  // output with the lexer idle.
  for (const bool byBuffer : {false, true}) {
    Log log;
    GrowingLexer lexer(&log);
    AddAll(lexer, {{"ab", 1}});
    if (byBuffer)
      EXPECT_THROW(lexer.FeedBuffer("xab"), std::length_error);
    else
      EXPECT_THROW(lexer.Feed("xab"), std::length_error);
    EXPECT_EQ(log.All(), "x");
    EXPECT_EQ(lexer.State(), State(0, 0));
  }
}

// ---- Adding patterns while a match is pending -----------------------------------

TEST(SimpLexTest, AddPatternKeepsAPendingMatchOnItsOwnRecord) {
  struct Case {
    const char* name;
    PatternList patterns;
    std::string fed;
    std::pair<std::string, int> added;
    State after;
    std::string next;
    const char* outputs;
  };
  const Case cases[] = {
      {"longer pattern goes in front", {{"ab", 1}}, "a", {"xyz", 9}, {1, 1}, "b", "<1>"},
      {"same length goes in front", {{"ab", 1}}, "a", {"cd", 9}, {1, 1}, "b", "<1>"},
      {"shorter pattern goes behind", {{"ab", 1}}, "a", {"b", 9}, {0, 1}, "b", "<1>"},
      {"pending on a later record, new one behind it",
       {{"abcd", 1}, {"abxy", 2}},
       "abc",
       {"zz", 9},
       {1, 3},
       "d",
       "<1>"},
      {"pending on a later record, new one in front",
       {{"abcd", 1}, {"abxy", 2}},
       "abc",
       {"qqqq", 8},
       {2, 3},
       "d",
       "<1>"},
      {"empty pattern changes nothing", {{"ab", 1}}, "a", {"", 9}, {0, 1}, "b", "<1>"},
      {"an idle lexer stays idle", {{"ab", 1}}, "", {"xyz", 9}, {0, 0}, "xyzab", "<9><1>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log log;
    RecordingLexer lexer(&log);
    AddAll(lexer, c.patterns);
    lexer.Feed(c.fed);
    lexer.Add(c.added.first.c_str(), c.added.second);
    EXPECT_EQ(lexer.State(), c.after);
    lexer.Feed(c.next);
    lexer.End();
    EXPECT_EQ(log.All(), c.outputs);
  }
}

// ---- Copies ---------------------------------------------------------------------

TEST(SimpLexTest, CopyInAPartialMatchGoesOnIndependently) {
  Log log;
  auto source = std::make_unique<RecordingLexer>(&log);
  AddAll(*source, {{"abc", 1}, {"ab", 2}, {"x", 3}});
  source->Feed("ab");

  Log copyLog;
  RecordingLexer copy(*source);
  copy.SetLog(&copyLog);
  EXPECT_EQ(copy.State(), State(0, 2));
  ASSERT_EQ(copy.Patterns().Count(), 3u);
  for (unsigned int i = 0; i < 3; ++i) {
    EXPECT_NE(copy.Record(i), source->Record(i));
    EXPECT_EQ(copy.Record(i)->mText, source->Record(i)->mText);
    EXPECT_EQ(copy.Record(i)->mToken, source->Record(i)->mToken);
  }

  source->Feed('x');
  EXPECT_EQ(log.All(), "<2><3>");
  source.reset();
  copy.Feed("cxab");
  copy.End();
  EXPECT_EQ(copyLog.All(), "<1><3><2>");
}

TEST(SimpLexTest, AssignmentReplacesPatternsAndStateAndSelfAssignmentDoesNothing) {
  Log log;
  RecordingLexer source(&log);
  AddAll(source, {{"abc", 1}, {"ab", 2}});
  source.Feed("ab");

  Log targetLog;
  RecordingLexer target(&targetLog);
  AddAll(target, {{"zzzz", 7}, {"q", 8}});
  target.Feed("zz");
  target = source;
  target.SetLog(&targetLog);
  EXPECT_EQ(target.State(), State(0, 2));
  ASSERT_EQ(target.Patterns().Count(), 2u);
  EXPECT_NE(target.Record(0), source.Record(0));
  target.Feed("czzzzq");
  EXPECT_EQ(targetLog.All(), "<1>zzzzq");

  source.Feed('a');  // source: "aba" held as "ab" + a partial "a"
  RecordingLexer& alias = source;
  source = alias;
  EXPECT_EQ(source.State(), State(0, 1));
  EXPECT_EQ(source.Patterns().Count(), 2u);
  source.Feed("bc");
  EXPECT_EQ(log.All(), "<2><1>");
}

// ---- Allocations ----------------------------------------------------------------

TEST(SimpLexTest, InputAndFlushAllocateNothing) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  Log log;
  RecordingLexer bare(&log);
  RecordingLexer lexer(&log);
  AddAll(lexer, {{"ab", 1}, {"abc", 2}, {"b", 3}});
  // A long pattern whose held characters are all lexed again on a mismatch.
  RecordingLexer longHeld(&log);
  AddAll(longHeld, {{std::string(19, 'a') + "b", 1}, {"a", 2}});
  longHeld.Feed(std::string(19, 'a'));
  // A state that input alone does not reach, taken by the plain procedure.
  RecordingLexer written(&log);
  AddAll(written, {{"ab", 1}, {"ac", 2}});
  CallingBackLexer feedsBack(&log, CallingBackLexer::kInput, false);
  AddAll(feedsBack, {{"ab", 1}, {"abc", 2}});
  CallingBackLexer flushesBack(&log, CallingBackLexer::kFlush, true);
  AddAll(flushesBack, {{"ab", 1}, {"abc", 2}});
  flushesBack.Feed("ab");
  // The first call after patterns are added builds the engine (see the test
  // below); a character that begins no pattern makes these ones build theirs.
  for (RecordingLexer* built : {&lexer, &written, static_cast<RecordingLexer*>(&feedsBack)}) built->Feed('q');

  struct Case {
    const char* name;
    std::function<void()> call;
    std::string outputs;
  };
  const Case cases[] = {
      {"no patterns", [&] { bare.Feed('q'); }, "q"},
      {"no pattern starts with it", [&] { lexer.Feed('q'); }, "q"},
      {"starts a match", [&] { lexer.Feed('a'); }, ""},
      {"continues it", [&] { lexer.Feed('b'); }, ""},
      {"settles it", [&] { lexer.Feed('x'); }, "<1>x"},
      {"Flush when idle", [&] { lexer.End(); }, ""},
      {"one held character", [&] { lexer.Feed('a'); }, ""},
      {"Flush in two passes", [&] { lexer.End(); }, "a"},
      {"a buffer", [&] { lexer.FeedBuffer("abxabcbab"); }, "<1>x<2><3>"},
      {"Flush of a held pattern", [&] { lexer.End(); }, "<1>"},
      {"19 held characters lexed again", [&] { longHeld.Feed('c'); }, Repeat("<2>", 19) + "c"},
      {"a written state",
       [&] {
         written.SetState({1, 1});  // 'a' held for "ab", behind "ac"
         written.Feed('b');
       },
       "<1>"},
      {"Flush of a written state",
       [&] {
         written.SetState({1, 1});
         written.End();
       },
       "a"},
      {"Input from Output(char)", [&] { feedsBack.Feed('x'); }, "x"},
      {"Flush from Output(int)", [&] { flushesBack.Feed('x'); }, "<1>x"},
  };
  for (const Case& c : cases) {
    const std::size_t before = tevrin_test::TotalAllocations();
    c.call();
    EXPECT_EQ(tevrin_test::TotalAllocations() - before, 0u) << c.name;
    EXPECT_EQ(log.During(log.call), c.outputs) << c.name;
  }
}

// Fifteen patterns of lengths 1 to 4, so that the sixteenth grows the list's
// slot block.
void AddFifteen(RecordingLexer& lexer) {
  for (int i = 0; i < 15; ++i) lexer.Add(std::string(1 + i % 4, static_cast<char>('a' + i)).c_str(), i + 1);
}

TEST(SimpLexTest, FailedAddPatternLeavesTheListAsItWas) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  const std::size_t points = tevrin_test::SweepAllocationFailures([](tevrin_test::FailurePoint& fp) {
    Log log;
    RecordingLexer lexer(&log);
    AddFifteen(lexer);
    lexer.Feed("cc");  // "ccc" (token 3) pending
    const State pending = lexer.State();
    std::vector<const SimpLex::Pattern*> before;
    for (unsigned int i = 0; i < lexer.Patterns().Count(); ++i) before.push_back(lexer.Record(i));

    if (fp.Run([&] { lexer.Add("zzzz", 99); })) {
      ASSERT_EQ(lexer.Patterns().Count(), before.size());
      for (unsigned int i = 0; i < before.size(); ++i) EXPECT_EQ(lexer.Record(i), before[i]) << i;
      EXPECT_EQ(lexer.State(), pending);
      lexer.Feed("czzzz");
      EXPECT_EQ(log.All(), "<3>zzzz");
    } else {
      EXPECT_EQ(lexer.Patterns().Count(), before.size() + 1);
      EXPECT_EQ(lexer.State(), State(pending.first + 1, pending.second));
      lexer.Feed("czzzz");
      EXPECT_EQ(log.All(), "<3><99>");
    }
  });
  EXPECT_GE(points, 2u);  // record, grown slot block
}

TEST(SimpLexTest, FailedAddPatternsLeavesTheListAsItWasAndOtherwiseAddsEachInTurn) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  // Sixteen records make the batch grow the list's block.
  const std::vector<SimpLex::Pattern> batch = {{"zzzz", 90}, {"", 91},  {"cc", 92},
                                               {"zzzz", 93}, {"c", 94}, {"yy", 95}};
  const std::size_t points = tevrin_test::SweepAllocationFailures([&batch](tevrin_test::FailurePoint& fp) {
    Log log;
    RecordingLexer lexer(&log);
    AddFifteen(lexer);
    lexer.Feed("cc");  // "ccc" (token 3) pending
    const State pending = lexer.State();
    std::vector<const SimpLex::Pattern*> before;
    for (unsigned int i = 0; i < lexer.Patterns().Count(); ++i) before.push_back(lexer.Record(i));

    if (fp.Run([&] { lexer.AddBatch(batch.data(), batch.size()); })) {
      ASSERT_EQ(lexer.Patterns().Count(), before.size());
      for (unsigned int i = 0; i < before.size(); ++i) EXPECT_EQ(lexer.Record(i), before[i]) << i;
      EXPECT_EQ(lexer.State(), pending);
      return;
    }
    Log oneLog;
    RecordingLexer one(&oneLog);
    AddFifteen(one);
    one.Feed("cc");
    for (const SimpLex::Pattern& record : batch) one.Add(record.mText, record.mToken);
    ASSERT_EQ(lexer.Patterns().Count(), one.Patterns().Count());
    for (unsigned int i = 0; i < one.Patterns().Count(); ++i) {
      EXPECT_EQ(lexer.Record(i)->mText, one.Record(i)->mText) << i;
      EXPECT_EQ(lexer.Record(i)->mToken, one.Record(i)->mToken) << i;
    }
    EXPECT_EQ(lexer.State(), one.State());
    lexer.Feed("czzzzcc");
    one.Feed("czzzzcc");
    EXPECT_EQ(log.All(), oneLog.All());
  });
  EXPECT_EQ(points, 9u);  // two vectors, five records, the merged list, the grown block
  // A null batch does nothing, whatever its count.
  Log log;
  RecordingLexer lexer(&log);
  lexer.AddBatch(nullptr, 3);
  EXPECT_EQ(lexer.Patterns().Count(), 0u);
  // A hundred records grow the list's block once, not once per 16: one
  // allocation per record, two vectors, the merged list, the block, and the
  // note that the new list is in length order.
  std::vector<SimpLex::Pattern> hundred;
  for (int i = 0; i < 100; ++i) hundred.push_back({std::string(1 + i % 7, 'a').c_str(), i});
  const std::size_t before = tevrin_test::TotalAllocations();
  lexer.AddBatch(hundred.data(), hundred.size());
  EXPECT_EQ(tevrin_test::TotalAllocations() - before, 105u);
  EXPECT_EQ(lexer.Patterns().Count(), 100u);
}

TEST(SimpLexTest, TheFirstCallAfterPatternsAreAddedBuildsTheEngineOnce) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  Log log;
  RecordingLexer lexer(&log);
  AddAll(lexer, {{"abcd", 1}, {"abxy", 2}});
  std::size_t before = tevrin_test::TotalAllocations();
  lexer.Feed('a');
  EXPECT_GT(tevrin_test::TotalAllocations() - before, 0u) << "built by the first Input";
  before = tevrin_test::TotalAllocations();
  lexer.Feed("bc");
  EXPECT_EQ(tevrin_test::TotalAllocations() - before, 0u) << "then nothing";

  // A pattern added mid-match: the next call builds again, then steps the
  // state that input alone does not reach by the plain procedure.
  lexer.Add("abcz", 3);
  before = tevrin_test::TotalAllocations();
  lexer.Feed('d');
  EXPECT_GT(tevrin_test::TotalAllocations() - before, 0u);
  EXPECT_EQ(log.All(), "<1>");
  before = tevrin_test::TotalAllocations();
  lexer.FeedBuffer("abczabxy");
  lexer.End();
  EXPECT_EQ(tevrin_test::TotalAllocations() - before, 0u);
  EXPECT_EQ(log.All(), "<1><3><2>");
}

TEST(SimpLexTest, FailedBuildInInputOrFlushLeavesTheLexerUnchanged) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  // The build comes before the first character is looked at: a failure
  // leaves the state, the patterns and the output as they were, and the next
  // call builds and goes on as if nothing had happened.
  for (const bool flush : {false, true}) {
    SCOPED_TRACE(flush ? "Flush" : "Input");
    const std::size_t points = tevrin_test::SweepAllocationFailures([flush](tevrin_test::FailurePoint& fp) {
      Log log;
      RecordingLexer lexer(&log);
      AddFifteen(lexer);
      lexer.Feed("cc");  // "ccc" (token 3) pending
      lexer.Add("ccccc", 99);
      const State pending = lexer.State();
      const bool failed = fp.Run([&] {
        if (flush)
          lexer.End();
        else
          lexer.Feed('x');
      });
      if (failed) {
        EXPECT_EQ(lexer.State(), pending);
        EXPECT_EQ(log.All(), "");
        if (flush)
          lexer.End();
        else
          lexer.Feed('x');
      }
      EXPECT_EQ(lexer.State(), State(0, 0));
      // The held "cc" passes through: "ccc" cannot complete, and "ccccc"
      // went in ahead of the pattern being matched, so it is not tried here.
      EXPECT_EQ(log.All(), flush ? "cc" : "ccx");
    });
    EXPECT_GE(points, 1u);
  }
}

TEST(SimpLexTest, FailureAfterAnOutputAddsAPatternLeavesAWorkingLexer) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  // Each character that passes through adds a pattern from inside its
  // Output, so the call goes on only after building the engine again: a
  // failure there (or in the AddPattern itself) ends the call with no match
  // pending, and the lexer then lexes as a fresh one with its patterns does.
  const std::size_t points = tevrin_test::SweepAllocationFailures([](tevrin_test::FailurePoint& fp) {
    Log log;
    CallingBackLexer lexer(&log, CallingBackLexer::kAddPattern, false);
    AddAll(lexer, {{"ab", 1}, {"xy", 2}});
    lexer.Feed("xy");  // builds the engine
    if (!fp.Run([&] { lexer.FeedBuffer("qab1zab2"); })) {
      EXPECT_EQ(log.All(), "<2>q<101>z<102>");
      return;
    }
    EXPECT_EQ(lexer.State().second, 0u);
    lexer.Reset();
    Log freshLog;
    RecordingLexer fresh(&freshLog);
    for (unsigned int i = lexer.Patterns().Count(); i-- > 0;)
      fresh.Add(lexer.Record(i)->mText, lexer.Record(i)->mToken);
    log.events.clear();
    const std::string text = "ab1ab2ab3xy";
    lexer.FeedBuffer(text);  // adds no pattern: nothing passes through
    fresh.FeedBuffer(text);
    EXPECT_EQ(log.All(), freshLog.All());
  });
  EXPECT_GE(points, 3u);  // the records of both patterns added, and a build
}

// Throws from its output number `throwAt` (counting from 0).
class ThrowingLexer : public RecordingLexer {
 public:
  ThrowingLexer(Log* log, std::size_t throwAt) : RecordingLexer(log), mThrowAt(throwAt) {}

 protected:
  void AfterOutput(bool /*token*/) override { Count(); }

 private:
  void Count() {
    if (mOutputs++ == mThrowAt) throw std::runtime_error("thrown by Output");
  }

  std::size_t mThrowAt;
  std::size_t mOutputs = 0;
};

TEST(SimpLexTest, AThrowingOutputReachesTheCallerWithItsStateAndResetRestoresAWorkingLexer) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  const PatternList patterns = {{"ab", 1}, {"abc", 2}, {"b", 3}, {"aaaab", 4}, {"a", 5}};
  // Through each path: steps and a mismatch one character at a time, a
  // buffer with a mismatch that lexes held characters again, a Flush on the
  // engine, and a Flush of a state that input does not reach (list order:
  // aaaab, abc, ab, a, b; (2, 1) holds 'a' for "ab").
  const auto script = [](ThrowingLexer& lexer) {
    lexer.Feed("abxab");
    lexer.FeedBuffer("cbaaaaabab");
    lexer.End();
    lexer.SetState({2, 1});
    lexer.End();
  };
  const std::string all = "<1>x<2><3><5><4><1><5>";
  const std::string after = "abcaaaabxb";

  Log freshLog;
  RecordingLexer fresh(&freshLog);
  AddAll(fresh, patterns);
  fresh.Feed(after);
  fresh.End();

  std::size_t throwAt = 0;
  for (;; ++throwAt) {
    SCOPED_TRACE(testing::Message() << "throwing at output " << throwAt);
    const std::size_t live = tevrin_test::LiveAllocations();
    bool threw = false;
    {
      Log log;
      ThrowingLexer lexer(&log, throwAt);
      AddAll(lexer, patterns);
      try {
        script(lexer);
      } catch (const std::runtime_error&) {
        threw = true;
      }
      if (!threw) {
        EXPECT_EQ(log.All(), all);
        break;
      }
      // The state is the one the throwing output saw; what it held is lost.
      ASSERT_EQ(log.events.size(), throwAt + 1);
      EXPECT_EQ(lexer.State(), State(log.events.back().index, log.events.back().matched));
      lexer.Reset();
      log.events.clear();
      lexer.Feed(after);
      lexer.End();
      EXPECT_EQ(log.All(), freshLog.All());
    }
    EXPECT_EQ(tevrin_test::LiveAllocations(), live) << "leaked";
  }
  EXPECT_EQ(throwAt, 8u);
}

TEST(SimpLexTest, FailedCopyLeaksNothingAndFailedAssignmentLeavesAWorkingLexer) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  // Copy: every failure point must release what the copy made (the sweep
  // checks the balance); the completed copy must match its source.
  tevrin_test::SweepAllocationFailures([](tevrin_test::FailurePoint& fp) {
    Log log;
    RecordingLexer source(&log);
    AddFifteen(source);
    source.Add("qqqq", 16);
    source.Feed("cc");
    std::unique_ptr<RecordingLexer> copy;
    if (!fp.Run([&] { copy.reset(new RecordingLexer(source)); })) {
      EXPECT_EQ(copy->Patterns().Count(), 16u);
      EXPECT_EQ(copy->State(), source.State());
    }
  });

  tevrin_test::SweepAllocationFailures([](tevrin_test::FailurePoint& fp) {
    Log log;
    RecordingLexer source(&log);
    AddFifteen(source);
    source.Add("qqqq", 16);
    source.Feed("cc");
    RecordingLexer target(&log);
    AddAll(target, {{"xy", 1}, {"z", 2}});
    target.Feed("x");
    const SimpLex::Pattern* ownFirst = target.Record(0);
    const bool failed = fp.Run([&] { target = source; });
    const unsigned int held = target.Patterns().Count();
    if (failed && held == 2 && target.Record(0) == ownFirst) {
      // Failed before it released anything: unchanged.
      EXPECT_EQ(target.State(), State(0, 1));
    } else {
      if (failed) {
        EXPECT_EQ(target.State(), State(0, 0));
        EXPECT_LT(held, 16u);
      } else {
        EXPECT_EQ(held, 16u);
        EXPECT_EQ(target.State(), source.State());
      }
      for (unsigned int i = 0; i < held; ++i) {
        EXPECT_NE(target.Record(i), source.Record(i));
        EXPECT_EQ(target.Record(i)->mText, source.Record(i)->mText);
        EXPECT_EQ(target.Record(i)->mToken, source.Record(i)->mToken);
      }
    }
    // Whatever it holds, the target lexes with exactly those records, like a
    // fresh lexer given them in the same order.
    Log freshLog;
    RecordingLexer fresh(&freshLog);
    for (unsigned int i = held; i-- > 0;) fresh.Add(target.Record(i)->mText, target.Record(i)->mToken);
    log.events.clear();
    target.Reset();
    const std::string text = "qqqqllllddddcccaabbxq";
    target.Feed(text);
    target.End();
    fresh.Feed(text);
    fresh.End();
    EXPECT_EQ(log.All(), freshLog.All());
  });
}

TEST(SimpLexTest, AFailedAssignmentKeepsNoEngineOfTheSourceOnceTheCountIsBack) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  // The source's engine describes "ab" (1) and "cd" (3), in that order. A
  // target that keeps a leading part of them and is then given patterns
  // until it has as many records again must lex with its own records.
  const std::size_t points = tevrin_test::SweepAllocationFailures([](tevrin_test::FailurePoint& fp) {
    Log log;
    RecordingLexer source(&log);
    AddAll(source, {{"cd", 3}, {"ab", 1}});
    source.Feed("q");  // builds its engine
    RecordingLexer target(&log);
    AddAll(target, {{"xy", 5}});
    target.Feed("q");
    if (!fp.Run([&] { target = source; })) return;
    target.Reset();
    const PatternList more = {{"cd", 2}, {"ef", 4}, {"gh", 6}};
    for (std::size_t i = 0; target.Patterns().Count() < source.Patterns().Count(); ++i)
      target.Add(more[i].first.c_str(), more[i].second);
    Log freshLog;
    RecordingLexer fresh(&freshLog);
    for (unsigned int i = target.Patterns().Count(); i-- > 0;)
      fresh.Add(target.Record(i)->mText, target.Record(i)->mToken);
    log.events.clear();
    const std::string text = "abcdefghxy";
    target.FeedBuffer(text);
    fresh.FeedBuffer(text);
    EXPECT_EQ(log.All(), freshLog.All());
  });
  EXPECT_GT(points, 0u);  // the assignment's copies of the records fail
}

}  // namespace
