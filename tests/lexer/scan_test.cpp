// SPDX-License-Identifier: MIT
// The match interface, SimpLex::Scan and Finish: the items a sink is handed
// against the outputs of Input and Flush, on fixed cases and on random runs
// that mix the two interfaces on one stream; the runs as long as the input
// allows; no allocation; what a throwing sink leaves.
#include <algorithm>  // std::equal
#include <cstddef>    // std::size_t
#include <memory>     // std::unique_ptr
#include <random>
#include <string>
#include <utility>  // std::pair
#include <vector>

#include <gtest/gtest.h>

#include "alloc_failure.h"
#include "event_sink.h"
#include "plain_lexer.h"
#include "recording_lexer.h"
#include "worst_cases.h"

namespace {

using lexer_test::EventSink;
using lexer_test::Log;
using lexer_test::PickState;
using lexer_test::PlainLexer;
using lexer_test::ScriptedLexer;
using lexer_test::SinkItem;
using lexer_test::State;
using lexer_test::Times;
using PatternList = std::vector<std::pair<std::string, int>>;

// A lexer without call backs, its patterns added in order, NULs inside
// them kept.
std::unique_ptr<ScriptedLexer> MakeLexer(Log* log, const PatternList& patterns) {
  std::unique_ptr<ScriptedLexer> lexer(new ScriptedLexer(log, nullptr, nullptr));
  for (const auto& p : patterns) lexer->Add(tevrin_test::WithBytes(p.first), p.second);
  return lexer;
}

// Items as text: a run as [chars], a token as <token>.
std::string Show(const std::vector<SinkItem>& items) {
  std::string text;
  for (const SinkItem& item : items) {
    if (item.record != nullptr)
      text += "<" + std::to_string(item.record->mToken) + ">";
    else
      text += "[" + std::string(item.chars, item.count) + "]";
  }
  return text;
}

bool Inside(const char* chars, std::size_t count, const char* begin, std::size_t length) {
  return chars >= begin && chars + count <= begin + length;
}

// Whether each run lies in `input` or in the text of one of the lexer's
// records, and two runs follow each other only where the first lies in a
// record (given-back characters) and the second in the input.
testing::AssertionResult RunsAsLongAsTheInputAllows(const std::vector<SinkItem>& items,
                                                    const ScriptedLexer& lexer, const std::string& input) {
  const auto inRecord = [&](const SinkItem& run) {
    for (unsigned int i = 0; i < lexer.PatternCount(); ++i) {
      const Tevrin33::KXString& text = lexer.PatternAt(i).mText;
      if (Inside(run.chars, run.count, text.Access(), text.Length())) return true;
    }
    return false;
  };
  for (std::size_t i = 0; i < items.size(); ++i) {
    const SinkItem& item = items[i];
    if (item.record != nullptr) continue;
    const bool inInput = Inside(item.chars, item.count, input.data(), input.size());
    if (item.count == 0 || (!inInput && !inRecord(item)))
      return testing::AssertionFailure() << "run " << i << " lies neither in the input nor in a record";
    if (i > 0 && items[i - 1].record == nullptr && (!inInput || !inRecord(items[i - 1])))
      return testing::AssertionFailure() << "runs " << i - 1 << " and " << i << " could be one";
  }
  return testing::AssertionSuccess();
}

// ---- Fixed cases --------------------------------------------------------------------

TEST(SimpLexScanTest, GivesTheOutputStreamAsTokensAndRunsWithTheStateOfInput) {
  const PatternList worked = {{"ab", 1}, {"abc", 2}, {"b", 3}};
  struct Case {
    const char* name;
    PatternList patterns;
    std::string before;  // fed with Input(char) first
    std::string text;    // then given to Scan
    std::string items;
    State after;
  };
  const Case cases[] = {
      {"the worked example", worked, "", "abxabcb", "<1>[x]<2><3>", {0, 0}},
      {"no patterns: one run, the state kept", {}, "", "hello", "[hello]", {0, 0}},
      {"only empty patterns", {{"", 1}}, "", "hi", "[hi]", {0, 0}},
      {"ends pending", worked, "x", "ab", "", {0, 2}},
      {"a match pending before the call completes", worked, "a", "bc", "<2>", {0, 0}},
      {"a pending match fails: its token, then the rest", worked, "ab", "xyz", "<1>[xyz]", {0, 0}},
      {"given-back characters, then new ones", {{"abcd", 1}, {"bd", 2}}, "abc", "x", "[abc][x]", {0, 0}},
      {"NUL and high-bit characters pass in the run",
       worked,
       "",
       std::string("\0\xff"
                   "ab\x80",
                   5),
       std::string("[\0\xff]<1>[\x80]", 10),
       {0, 0}},
      {"more tokens than a batch holds", {{"b", 7}}, "", std::string(300, 'b'), Times("<7>", 300), {0, 0}},
      // A first byte that is common where its pattern is rare: the positions
      // of the 't' that no 'h' follows are skipped, a pattern of one
      // character matches before any byte, and a 't' that ends the text
      // waits for the next call.
      {"first bytes whose pattern does not follow",
       {{"the", 1}},
       "",
       "tatotutxtytztqtrthe t",
       "[tatotutxtytztqtr]<1>[ ]",
       {0, 1}},
      {"no byte begins a pattern: a NUL at the end passes",
       {{std::string(1, '\0'), 1}},
       "",
       std::string(31, 'x') + '\0',
       "[" + std::string(31, 'x') + '\0' + "]",
       {0, 0}},
      {"a pattern of one character among them",
       {{"the", 1}, {"x", 2}},
       "",
       "tqtqtqtqtqtqtqtqtxthex",
       "[tqtqtqtqtqtqtqtqt]<2><1><2>",
       {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log log;
    std::unique_ptr<ScriptedLexer> lexer = MakeLexer(&log, c.patterns);
    for (char ch : c.before) lexer->Input(ch);
    EventSink<ScriptedLexer> sink(&log, *lexer);
    lexer->Scan(c.text.data(), c.text.size(), sink);
    EXPECT_EQ(Show(sink.items), c.items);
    EXPECT_EQ(lexer->Now(), c.after);
    EXPECT_TRUE(RunsAsLongAsTheInputAllows(sink.items, *lexer, c.text));
  }
  // A null text, whatever the length, and no characters: nothing, and a
  // pending match stays pending.
  Log log;
  std::unique_ptr<ScriptedLexer> lexer = MakeLexer(&log, worked);
  lexer->Input('a');
  EventSink<ScriptedLexer> sink(&log, *lexer);
  lexer->Scan(nullptr, 7, sink);
  lexer->Scan("ab", 0, sink);
  EXPECT_TRUE(sink.items.empty());
  EXPECT_EQ(lexer->Now(), State(0, 1));
}

TEST(SimpLexScanTest, RunsBetweenTokensStayWholeAcrossBatches) {
  // 'x' runs of every length between tokens, far more items than a batch.
  std::string text;
  std::string expected;
  for (int i = 1; i <= 200; ++i) {
    text += std::string(static_cast<std::size_t>(i % 7 + 1), 'x') + "ab";
    expected += "[" + std::string(static_cast<std::size_t>(i % 7 + 1), 'x') + "]<1>";
  }
  text += "xx";
  expected += "[xx]";
  Log log;
  std::unique_ptr<ScriptedLexer> lexer = MakeLexer(&log, {{"ab", 1}, {"abc", 2}});
  EventSink<ScriptedLexer> sink(&log, *lexer);
  lexer->Scan(text.data(), text.size(), sink);
  EXPECT_EQ(Show(sink.items), expected);
  EXPECT_TRUE(RunsAsLongAsTheInputAllows(sink.items, *lexer, text));
}

TEST(SimpLexScanTest, FinishSettlesAsFlushDoes) {
  struct Case {
    const char* name;
    PatternList patterns;
    std::string before;  // fed with Input(char)
    State written;       // then written, unless (0, 0)
    std::string items;
  };
  const PatternList worked = {{"ab", 1}, {"abc", 2}, {"b", 3}};
  const std::string longRun = std::string(20, 'a');
  const Case cases[] = {
      {"idle: nothing", worked, "", {0, 0}, ""},
      {"a held prefix completes a shorter pattern", worked, "ab", {0, 0}, "<1>"},
      {"two passes give the character back", worked, "a", {0, 0}, "[a]"},
      {"every prefix: runs from two records", {{"abcd", 1}, {"bcd", 2}}, "abc", {0, 0}, "[a][bc]"},
      {"a written state, settled by the plain passes", {{"ab", 1}, {"ac", 2}}, "", {1, 1}, "[a]"},
      {"a long held run gives its short tokens",
       {{longRun + "b", 1}, {"a", 2}},
       longRun.substr(1),
       {0, 0},
       Times("<2>", 19)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log log;
    std::unique_ptr<ScriptedLexer> lexer = MakeLexer(&log, c.patterns);
    Log plainLog;
    PlainLexer plain(&plainLog, nullptr, nullptr);
    for (const auto& p : c.patterns) plain.Add(p.first, p.second);
    for (char ch : c.before) {
      lexer->Input(ch);
      plain.Input(ch);
    }
    if (c.written != State(0, 0)) {
      lexer->Write(c.written);
      plain.Write(c.written);
    }
    ++log.call;
    ++plainLog.call;
    const std::size_t from = log.events.size();
    EventSink<ScriptedLexer> sink(&log, *lexer);
    lexer->Finish(sink);
    plain.Flush();
    EXPECT_EQ(Show(sink.items), c.items);
    EXPECT_TRUE(std::equal(log.events.begin() + static_cast<std::ptrdiff_t>(from), log.events.end(),
                           plainLog.events.begin() + static_cast<std::ptrdiff_t>(from),
                           plainLog.events.end()));
    EXPECT_EQ(lexer->Now(), State(0, 0));
  }
}

TEST(SimpLexScanTest, ScanAndFinishAllocateNothingOnceTheEngineIsBuilt) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  Log log;
  std::unique_ptr<ScriptedLexer> lexer =
      MakeLexer(&log, {{"ab", 1}, {"abc", 2}, {std::string(30, 'a') + "b", 3}});
  EventSink<ScriptedLexer> sink(&log, *lexer);
  sink.items.reserve(1000);
  log.events.reserve(1000);
  lexer->Input('q');  // builds the engine
  const std::string texts[] = {"xxabcab", std::string(29, 'a'), "c", std::string(12, 'a'), "abab"};
  for (const std::string& text : texts) {
    const std::size_t before = tevrin_test::TotalAllocations();
    lexer->Scan(text.data(), text.size(), sink);
    lexer->Finish(sink);
    EXPECT_EQ(tevrin_test::TotalAllocations() - before, 0u) << text;
  }
}

TEST(SimpLexScanTest, AFailedBuildLeavesTheLexerUnchanged) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  const std::size_t points = tevrin_test::SweepAllocationFailures([](tevrin_test::FailurePoint& point) {
    Log log;
    std::unique_ptr<ScriptedLexer> lexer = MakeLexer(&log, {{"ab", 1}, {"abc", 2}});
    lexer->Input('a');  // builds; then a pattern more, so that Scan builds again
    lexer->Add("b", 3);
    EventSink<ScriptedLexer> sink(&log, *lexer);
    sink.items.reserve(16);
    log.events.reserve(16);
    const std::string text = "bcb";
    if (point.Run([&] { lexer->Scan(text.data(), text.size(), sink); })) {
      EXPECT_TRUE(sink.items.empty());
      EXPECT_EQ(lexer->Now(), State(0, 1));
    } else {
      EXPECT_EQ(Show(sink.items), "<2><3>");
    }
  });
  EXPECT_GT(points, 0u);
}

// Throws from its `throwAt`-th item (counting from 0).
class ThrowingSink {
 public:
  explicit ThrowingSink(std::size_t throwAt) : mThrowAt(throwAt) {}
  void Token(const SimpLex::Pattern& record) {
    Count();
    shown += "<" + std::to_string(record.mToken) + ">";
  }
  void Text(const char* chars, std::size_t count) {
    Count();
    shown += "[" + std::string(chars, count) + "]";
  }
  std::string shown;

 private:
  void Count() {
    if (mSeen++ == mThrowAt) throw lexer_test::Thrown();
  }
  std::size_t mThrowAt;
  std::size_t mSeen = 0;
};

TEST(SimpLexScanTest, AThrowingSinkLeavesTheLexerIdleAndWorking) {
  // Enough tokens for several batches, ending pending, so that every batch
  // leaves a state other than idle behind it.
  std::string text;
  for (int i = 0; i < 150; ++i) text += "abx";
  text += "ab";
  for (std::size_t throwAt : {std::size_t{0}, std::size_t{1}, std::size_t{140}, std::size_t{299}}) {
    SCOPED_TRACE(throwAt);
    Log log;
    std::unique_ptr<ScriptedLexer> lexer = MakeLexer(&log, {{"ab", 1}, {"abc", 2}});
    lexer->Input('a');
    ThrowingSink sink(throwAt);
    EXPECT_THROW(lexer->Scan(text.data() + 1, text.size() - 1, sink), lexer_test::Thrown);
    EXPECT_EQ(lexer->Now(), State(0, 0));
    EXPECT_EQ(sink.shown.substr(0, 6), throwAt == 0 ? "" : throwAt == 1 ? "<1>" : "<1>[x]");
    ThrowingSink after(1000);
    lexer->Scan("abc", 3, after);
    EXPECT_EQ(after.shown, "<2>");
  }
}

// ---- Random runs against the step-by-step model -----------------------------------

// One random stream, fed to a lexer through Scan, Finish, Input and Flush in
// turn, with states written and patterns added between calls and the lexer
// swapped for a copy, against the model fed one character at a time.
class ScanRun {
 public:
  explicit ScanRun(unsigned int seed) : mRandom(seed), mLog(1u << 14), mPlainLog(1u << 14) {
    const int size = Between(2, 4);
    for (int i = 0; i < size; ++i)
      mLetters += Between(0, 3) == 0 ? static_cast<char>(Between(1, 255)) : "abc"[i % 3];
    mLexer.reset(new ScriptedLexer(&mLog, nullptr, nullptr));
    mPlain.reset(new PlainLexer(&mPlainLog, nullptr, nullptr));
  }

  bool Go() {
    const int patterns = Between(1, 12);
    for (int i = 0; i < patterns; ++i) AddRandomPattern();
    const int steps = Between(1, 40);
    for (int i = 0; i < steps; ++i)
      if (!Step()) return false;
    return Compare(
        "finish", [&](EventSink<ScriptedLexer>& sink) { mLexer->Finish(sink); }, [&] { mPlain->Flush(); });
  }

 private:
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(mRandom); }

  bool Step() {
    const int roll = Between(0, 99);
    if (roll < 4) {
      AddRandomPattern();
      return true;
    }
    if (roll < 8) {
      const unsigned int pick[2] = {static_cast<unsigned int>(Between(0, 1 << 20)),
                                    static_cast<unsigned int>(Between(0, 1 << 20))};
      const State state =
          PickState(pick, mPlain->PatternCount(), [this](unsigned int i) { return mPlain->LengthOf(i); });
      mLexer->Write(state);
      mPlain->Write(state);
      mTrace += " state(" + std::to_string(state.first) + "," + std::to_string(state.second) + ")";
      return true;
    }
    if (roll < 11) {
      mLexer.reset(new ScriptedLexer(*mLexer));
      mTrace += " copy";
      return true;
    }
    if (roll < 16)
      return Compare(
          "finish", [&](EventSink<ScriptedLexer>& sink) { mLexer->Finish(sink); }, [&] { mPlain->Flush(); });
    if (roll < 19)
      return Compare(
          "flush", [&](EventSink<ScriptedLexer>&) { mLexer->Flush(); }, [&] { mPlain->Flush(); });
    // Chunks of every length, some longer than a batch of results.
    const int length = Between(0, 3) == 0 ? Between(0, 600) : Between(0, 12);
    std::string chunk;
    for (int i = 0; i < length; ++i) chunk += RandomChar();
    if (roll < 30)
      return Compare(
          "input[" + std::to_string(length) + "]",
          [&](EventSink<ScriptedLexer>&) { mLexer->Input(chunk.data(), chunk.size()); },
          [&] { mPlain->Input(chunk.data(), chunk.size()); });
    if (!Compare(
            "scan[" + std::to_string(length) + "]",
            [&](EventSink<ScriptedLexer>& sink) { mLexer->Scan(chunk.data(), chunk.size(), sink); },
            [&] { mPlain->Input(chunk.data(), chunk.size()); }))
      return false;
    const testing::AssertionResult runs = RunsAsLongAsTheInputAllows(mLastItems, *mLexer, chunk);
    EXPECT_TRUE(runs) << Describe();
    return static_cast<bool>(runs);
  }

  char RandomChar() {
    if (Between(0, 9) == 0) return static_cast<char>(Between(0, 255));
    if (Between(0, 2) == 0) return mLetters[0];  // runs reach deep into long patterns
    return mLetters[static_cast<std::size_t>(Between(0, static_cast<int>(mLetters.size()) - 1))];
  }

  void AddRandomPattern() {
    std::string text;
    if (Between(0, 9) == 0) {
      text.assign(static_cast<std::size_t>(Between(8, 30)), mLetters[0]);
      text += mLetters.back();
    } else {
      const int length = Between(0, 6);
      for (int i = 0; i < length; ++i)
        text += mLetters[static_cast<std::size_t>(Between(0, static_cast<int>(mLetters.size()) - 1))];
    }
    const int token = ++mNextToken;
    mLexer->Add(text.c_str(), token);
    mPlain->Add(text, token);
    mTrace += " add(" + std::to_string(text.size()) + "," + std::to_string(token) + ")";
  }

  // One call on both, compared event for event (a token's record by its
  // index in the list) and by the state after.
  template <class LexerCall, class PlainCall>
  bool Compare(const std::string& label, LexerCall lexerCall, PlainCall plainCall) {
    ++mLog.call;
    ++mPlainLog.call;
    mTrace += " " + label;
    EventSink<ScriptedLexer> sink(&mLog, *mLexer);
    lexerCall(sink);
    plainCall();
    mLastItems = sink.items;
    EXPECT_TRUE(mLog.events == mPlainLog.events) << Describe();
    EXPECT_EQ(mLexer->Now(), mPlain->Now()) << Describe();
    return mLog.events == mPlainLog.events && mLexer->Now() == mPlain->Now();
  }

  std::string Describe() const { return "after" + mTrace; }

  std::mt19937 mRandom;
  std::string mLetters;
  Log mLog;
  Log mPlainLog;
  std::unique_ptr<ScriptedLexer> mLexer;
  std::unique_ptr<PlainLexer> mPlain;
  std::vector<SinkItem> mLastItems;
  std::string mTrace;
  int mNextToken = 0;
};

TEST(SimpLexScanTest, MatchesTheModelMixedWithInputAndFlushFromEveryState) {
  for (unsigned int seed = 1; seed <= 3000; ++seed) {
    ScanRun run(seed);
    if (!run.Go()) {
      ADD_FAILURE() << "first difference with seed " << seed;
      return;
    }
  }
}

// The families that make a lexer read characters again and again, where
// Scan hands the rest of the text to its backward pass: whole and in pieces
// of every size, against the model.
TEST(SimpLexScanTest, MatchesTheModelOnTheWorstCases) {
  for (std::size_t l : {3, 8, 21, 70}) {
    for (const lexer_test::WorstCase& worst : lexer_test::WorstCases(l, 1500)) {
      for (unsigned int seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(std::string(worst.name) + ", L " + std::to_string(l) + ", seed " + std::to_string(seed));
        Log log(1u << 14);
        Log plainLog(1u << 14);
        std::unique_ptr<ScriptedLexer> lexer = MakeLexer(&log, worst.patterns);
        PlainLexer plain(&plainLog, nullptr, nullptr);
        for (const auto& p : worst.patterns) plain.Add(p.first, p.second);
        std::mt19937 random(seed);
        for (std::size_t at = 0; at < worst.text.size();) {
          const std::size_t rest = worst.text.size() - at;
          const std::size_t length =
              seed == 1 ? rest : std::min(rest, std::uniform_int_distribution<std::size_t>(1, 9 * l)(random));
          EventSink<ScriptedLexer> sink(&log, *lexer);
          lexer->Scan(worst.text.data() + at, length, sink);
          plain.Input(worst.text.data() + at, length);
          at += length;
        }
        EventSink<ScriptedLexer> sink(&log, *lexer);
        lexer->Finish(sink);
        plain.Flush();
        EXPECT_TRUE(log.events == plainLog.events);
        EXPECT_EQ(lexer->Now(), plain.Now());
        if (HasFailure()) return;
      }
    }
  }
}

// Where the backward pass has taken over (the prefix (ab)^60 is read again so
// much that it does before each call ends), the end of a call and the
// characters held from before it are decided as the model decides them: a
// text ending in a proper prefix of the long pattern ends the call holding
// it, a pattern ending exactly at the end completes, and a call that begins
// holding characters settles them first. Through Input and through Scan,
// then Flush and Finish, against the model; the state after the calls is
// beside each case.
TEST(SimpLexScanTest, TheBackwardPassDecidesTheEndOfACallAndItsHeldCharactersAsTheModel) {
  const PatternList patterns = {{Times("ab", 20) + "c", 1}, {"b", 2}, {"c", 3}};
  const std::string prefix = Times("ab", 60);
  const auto pieces = [](const std::string& text, std::size_t size) {
    std::vector<std::string> calls;
    for (std::size_t at = 0; at < text.size(); at += size) calls.push_back(text.substr(at, size));
    return calls;
  };
  struct Case {
    const char* name;
    std::vector<std::string> calls;
    State after;
  };
  const Case cases[] = {
      {"a proper prefix of the long pattern at the end", {prefix}, State(0, 40)},
      {"a shorter one, past a position that is none", {prefix + "a"}, State(0, 39)},
      {"the long pattern ending at the end", {prefix + "c"}, State(0, 0)},
      {"a character in no pattern at the end", {prefix + "x"}, State(0, 0)},
      {"held characters that the next call settles", {prefix, "x"}, State(0, 0)},
      {"held characters that the next call completes", {prefix, "c"}, State(0, 0)},
      {"held characters that the next call reads past", {prefix, prefix + "ab"}, State(0, 40)},
      {"held characters at the start of every call", pieces(prefix + prefix + "c", 45), State(0, 0)},
      {"calls shorter than the long pattern", pieces(prefix + "a", 7), State(0, 39)},
  };
  for (const Case& c : cases) {
    for (const bool scan : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (scan ? ", Scan" : ", Input"));
      Log log(1u << 12);
      Log plainLog(1u << 12);
      std::unique_ptr<ScriptedLexer> lexer = MakeLexer(&log, patterns);
      PlainLexer plain(&plainLog, nullptr, nullptr);
      for (const auto& p : patterns) plain.Add(p.first, p.second);
      for (const std::string& call : c.calls) {
        ++log.call;
        ++plainLog.call;
        EventSink<ScriptedLexer> sink(&log, *lexer);
        if (scan)
          lexer->Scan(call.data(), call.size(), sink);
        else
          lexer->Input(call.data(), call.size());
        plain.Input(call.data(), call.size());
      }
      EXPECT_EQ(plain.Now(), c.after);
      EXPECT_EQ(lexer->Now(), c.after);
      ++log.call;
      ++plainLog.call;
      EventSink<ScriptedLexer> sink(&log, *lexer);
      if (scan)
        lexer->Finish(sink);
      else
        lexer->Flush();
      plain.Flush();
      EXPECT_TRUE(log.events == plainLog.events);
    }
  }
}

// A long pattern and a text longer than the backward pass's window (4,096
// positions): the window that ends short of the text's end still holds
// positions within the longest pattern's length of it, where the call may
// end pending. Whole, through Input and Scan, against the model.
TEST(SimpLexScanTest, AWindowEndingShortOfTheTextDecidesItsLastPositionsAsTheModel) {
  const std::size_t l = 600;
  const std::pair<PatternList, std::string> families[] = {
      {{{"a", 1}, {Times("a", l) + "b", 2}}, "a"},         // restart after a short match
      {{{Times("ab", l / 2) + "c", 1}, {"b", 2}}, "ab"}};  // alternating near-miss
  for (const auto& family : families) {
    const PatternList& patterns = family.first;
    // The first window ends within l of the end, past it, and well short of it.
    for (const std::size_t length : {std::size_t{4400}, std::size_t{4650}, std::size_t{6000}}) {
      const std::string text = Times(family.second, length / family.second.size());
      for (const bool scan : {false, true}) {
        SCOPED_TRACE(family.second + ", " + std::to_string(length) + (scan ? ", Scan" : ", Input"));
        Log log(1u << 14);
        Log plainLog(1u << 14);
        std::unique_ptr<ScriptedLexer> lexer = MakeLexer(&log, patterns);
        PlainLexer plain(&plainLog, nullptr, nullptr);
        for (const auto& p : patterns) plain.Add(p.first, p.second);
        EventSink<ScriptedLexer> sink(&log, *lexer);
        if (scan)
          lexer->Scan(text.data(), text.size(), sink);
        else
          lexer->Input(text.data(), text.size());
        plain.Input(text.data(), text.size());
        EXPECT_TRUE(log.events == plainLog.events);
        EXPECT_EQ(lexer->Now(), plain.Now());
      }
    }
  }
}

}  // namespace
