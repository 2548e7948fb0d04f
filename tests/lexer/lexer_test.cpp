// Behaviour of SimpLex: outputs and the calls they arrive in, the matching
// state, adding patterns mid-match, copies, and allocation failures.
#include <memory>  // std::unique_ptr
#include <string>
#include <utility>  // std::pair
#include <vector>

#include <gtest/gtest.h>

#include "alloc_failure.h"
#include "recording_lexer.h"

namespace {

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
      {"more held characters than one stack block",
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
  void Output(int token) override {
    RecordingLexer::Output(token);
    if (mOnToken) CallBack();
  }
  void Output(char ch) override {
    RecordingLexer::Output(ch);
    if (!mOnToken) CallBack();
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
  void Output(char ch) override {
    RecordingLexer::Output(ch);
    if (mFed) return;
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

TEST(SimpLexTest, EachInputWithPatternsMakesOneStackBlock) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  Log log;
  RecordingLexer bare(&log);
  RecordingLexer lexer(&log);
  AddAll(lexer, {{"ab", 1}, {"abc", 2}, {"b", 3}});
  // Giving back 14 or 15 held characters on top of the failing one fills 15
  // or 16 slots: the sixteenth needs a second block.
  RecordingLexer fifteen(&log);
  AddAll(fifteen, {{std::string(14, 'a') + "b", 1}, {"a", 2}});
  fifteen.Feed(std::string(14, 'a'));
  RecordingLexer sixteen(&log);
  AddAll(sixteen, {{std::string(15, 'a') + "b", 1}, {"a", 2}});
  sixteen.Feed(std::string(15, 'a'));
  log.events.clear();
  struct Case {
    const char* name;
    RecordingLexer* target;
    std::string feed;  // "!" flushes
    std::size_t blocks;
  };
  const Case cases[] = {
      {"no patterns", &bare, "q", 0},
      {"no pattern starts with it", &lexer, "q", 1},
      {"starts a match", &lexer, "a", 1},
      {"completes it", &lexer, "b", 1},  // 'abc' still wants c
      {"settles it", &lexer, "x", 1},
      {"Flush when idle", &lexer, "!", 0},
      {"one held character", &lexer, "a", 1},
      {"Flush in two passes: a stack and an Input each", &lexer, "!", 4},
      {"15 characters on the stack", &fifteen, "c", 1},
      {"16 characters on the stack", &sixteen, "c", 2},
  };
  for (const Case& c : cases) {
    const std::size_t before = tevrin_test::TotalAllocations();
    if (c.feed == "!")
      c.target->End();
    else
      c.target->Feed(c.feed);
    EXPECT_EQ(tevrin_test::TotalAllocations() - before, c.blocks) << c.name;
  }
  EXPECT_EQ(log.All(), "qq<1>xa" + Repeat("<2>", 14) + "c" + Repeat("<2>", 15) + "c");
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
  EXPECT_GE(points, 3u);  // index, record, grown slot block
}

// A pattern longer than one stack block, so that giving its characters back
// grows the stack inside the call.
void AddLong(RecordingLexer& lexer) {
  lexer.Add((std::string(19, 'a') + "b").c_str(), 1);
  lexer.Add("a", 2);
}

TEST(SimpLexTest, FailedInputOrFlushReachesTheCallerAndResetRestoresAWorkingLexer) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  const std::string nineteen(19, 'a');
  const std::string nineteenTokens = Repeat("<2>", 19);

  struct Case {
    const char* name;
    bool flush;
    std::string outputsWhenDone;
    std::size_t minPoints;
  };
  const Case cases[] = {
      {"Input", false, nineteenTokens + "c", 2},  // stack block, its growth
      {"Flush", true, nineteenTokens, 3},         // the same, then each Input
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t points = tevrin_test::SweepAllocationFailures([&](tevrin_test::FailurePoint& fp) {
      Log log;
      RecordingLexer lexer(&log);
      AddLong(lexer);
      lexer.Feed(nineteen);
      const std::size_t outputsBefore = log.events.size();
      const bool failed = fp.Run([&] {
        if (c.flush)
          lexer.End();
        else
          lexer.Feed('c');
      });
      if (failed) {
        lexer.Reset();
        EXPECT_EQ(lexer.State(), State(0, 0));
        log.events.resize(outputsBefore);
        lexer.Feed("ab" + nineteen + "b");
        lexer.End();
        EXPECT_EQ(log.All(), "<2>b<1>");
      } else {
        EXPECT_EQ(log.All(), c.outputsWhenDone);
        EXPECT_EQ(lexer.State(), State(0, 0));
      }
    });
    EXPECT_GE(points, c.minPoints);
  }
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

}  // namespace
