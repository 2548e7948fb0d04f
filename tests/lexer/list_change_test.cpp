// SPDX-License-Identifier: MIT
// The pattern list changed between calls, and the states such changes leave:
// a derived class's removal followed by adds that bring the count back, a
// record's text replaced without PatternsChanged() (a release build stays
// inside the texts), and written indexes near 2^32 with AddPattern and
// AddPatterns; lists a derived class put out of length order (matched by the
// plain procedure, in batches for Scan and Finish too, and kept from the
// binary search of AddPattern after AddPatterns), and, in a release build,
// the character after a change not announced.
#include <cstddef>  // std::size_t
#include <string>
#include <utility>  // std::pair
#include <vector>

#include <gtest/gtest.h>

#include "event_sink.h"
#include "model_check.h"
#include "plain_lexer.h"
#include "recording_lexer.h"
#include "worst_cases.h"

namespace {

using lexer_test::Log;
using lexer_test::PlainLexer;
using lexer_test::ScriptedLexer;
using lexer_test::State;
using Sink = lexer_test::EventSink<ScriptedLexer>;

// A lexer whose list the test edits as a derived class may (ScriptedLexer's
// Remove, SetTextUnannounced and PatternsChanged).
class EditingLexer : public ScriptedLexer {
 public:
  explicit EditingLexer(Log* log) : ScriptedLexer(log, nullptr, nullptr) {}
};

// How the text reaches the lexer, and how it ends.
enum class Feeding { kByCharacter, kByBuffer, kByScan };
const Feeding kFeedings[] = {Feeding::kByCharacter, Feeding::kByBuffer, Feeding::kByScan};
const char* Name(Feeding feeding) {
  return feeding == Feeding::kByCharacter ? "by character"
         : feeding == Feeding::kByBuffer  ? "by buffer"
                                          : "by Scan";
}

// Feeds `text` and ends the input (Flush, or Finish after a Scan); returns
// whether every run handed to a sink lay inside the text or a record's
// current text.
bool FeedAndEnd(EditingLexer& lexer, Log& log, Feeding feeding, const std::string& text) {
  ++log.call;
  if (feeding == Feeding::kByScan) {
    Sink sink(&log, lexer);
    sink.Given(text.data(), text.size());
    lexer.Scan(text.data(), text.size(), sink);
    ++log.call;
    sink.Given(nullptr, 0);
    lexer.Finish(sink);
    return sink.inBounds;
  }
  if (feeding == Feeding::kByCharacter)
    for (char ch : text) lexer.Input(ch);
  else
    lexer.Input(text.data(), text.size());
  ++log.call;
  lexer.Flush();
  return true;
}

// What the plain procedure gives on `patterns` (in list order) from idle.
std::string PlainOutputs(const PlainLexer::PatternList& patterns, const std::string& text) {
  Log log;
  PlainLexer plain(&log, nullptr, nullptr);
  plain.Reload(patterns, State(0, 0));
  plain.Input(text.data(), text.size());
  plain.Flush();
  return log.All();
}

// Patterns "abc", "xy", "q"; the engine built; "q" removed and deleted by the
// derived class (the count tells the lexer), then "zz" added, which brings
// the count back to 3: the list is "abc", "zz", "xy", and nothing of the
// engine of the old list may serve it.
TEST(SimpLexListChangeTest, ARemovalAndAddsThatRestoreTheCountMatchTheListAsItIs) {
  const PlainLexer::PatternList now = {{"abc", 1}, {"zz", 4}, {"xy", 2}};
  for (const bool batch : {false, true}) {
    for (const Feeding feeding : kFeedings) {
      for (const std::string text : {"zzqxy", "qzzxyq", "abzzab", "xabc", "zzab", "abcq"}) {
        SCOPED_TRACE(std::string(batch ? "AddPatterns, " : "AddPattern, ") + Name(feeding) + ", \"" + text +
                     "\"");
        Log log;
        EditingLexer lexer(&log);
        lexer.Add("abc", 1);
        lexer.Add("xy", 2);
        lexer.Add("q", 3);
        lexer.Input('-');  // builds the engine
        lexer.Remove(2);
        if (batch) {
          const SimpLex::Pattern added[] = {{"zz", 4}};
          lexer.AddBatch(added, 1);
        } else {
          lexer.Add("zz", 4);
        }
        log.events.clear();
        EXPECT_TRUE(FeedAndEnd(lexer, log, feeding, text));
        EXPECT_EQ(log.All(), PlainOutputs(now, text));
        EXPECT_EQ(lexer.Now(), State(0, 0));
      }
    }
  }
}

// Several removals and adds between calls, each time restoring the count,
// with a match pending across them: the lexer keeps matching the list as it
// is, as the plain procedure does from the same state.
TEST(SimpLexListChangeTest, RepeatedRemovalsAndAddsKeepingTheCountMatchThePlainLexer) {
  const char* const texts[] = {"ab", "abc", "b", "bca", "ca", "c", "abca", "cab"};
  for (const Feeding feeding : kFeedings) {
    SCOPED_TRACE(Name(feeding));
    Log log;
    Log plainLog;
    EditingLexer lexer(&log);
    PlainLexer plain(&plainLog, nullptr, nullptr);
    for (int i = 0; i < 4; ++i) {
      lexer.Add(texts[i], i);
      plain.Add(texts[i], i);
    }
    for (unsigned int round = 0; round < 24; ++round) {
      // Remove one record and add another, once or twice, keeping the count.
      for (unsigned int k = 0; k <= round % 2; ++k) {
        const unsigned int victim = (round * 5 + k) % lexer.PatternCount();
        PlainLexer::PatternList kept = plain.Patterns();
        kept.erase(kept.begin() + victim);
        State state = plain.Now();
        // The pending record keeps its place, or the state names another one,
        // as the lexer's own numbers do after a removal.
        lexer.Remove(victim);
        plain.Reload(kept, state);
        const char* text = texts[(round * 3 + k) % 8];
        const int token = static_cast<int>(100 + round * 2 + k);
        if (round % 3 == 0) {
          const SimpLex::Pattern added[] = {{text, token}};
          lexer.AddBatch(added, 1);
        } else {
          lexer.Add(text, token);
        }
        plain.Add(text, token);
      }
      const std::string input = std::string("abcab").substr(round % 3, 2 + round % 4);
      ++log.call;
      ++plainLog.call;
      if (feeding == Feeding::kByScan) {
        Sink sink(&log, lexer);
        sink.Given(input.data(), input.size());
        lexer.Scan(input.data(), input.size(), sink);
        EXPECT_TRUE(sink.inBounds);
      } else if (feeding == Feeding::kByBuffer) {
        lexer.Input(input.data(), input.size());
      } else {
        for (char ch : input) lexer.Input(ch);
      }
      plain.Input(input.data(), input.size());
      ASSERT_EQ(log.All(), plainLog.All()) << "round " << round;
      ASSERT_EQ(lexer.Now(), plain.Now()) << "round " << round;
    }
  }
}

// A derived class that inserts a record from an Output override (a change
// of the count, which the lexer notices at the override's return) and
// removes another after the call (a change of the count again, which brings
// it back), or empties the list and fills it again to its old count: no
// announcement is due, and the lexer matches the list as it is, as the plain
// procedure does, whether the engine or AddPattern's order is asked next.
class InsertingLexer : public EditingLexer {
 public:
  using EditingLexer::EditingLexer;
  bool insertAtOutput = false;
  void Insert(unsigned int i, const char* text, int token) { mPatterns.Insert(i, new Pattern{text, token}); }

 protected:
  void Output(char ch) override {
    ScriptedLexer::Output(ch);
    if (!insertAtOutput) return;
    insertAtOutput = false;
    Insert(0, "zz", 3);
  }
};

TEST(SimpLexListChangeTest, CountChangesThatUndoEachOtherAcrossCallsMatchTheListAsItIs) {
  for (const bool empty : {false, true}) {
    for (const Feeding feeding : kFeedings) {
      for (const bool addAfter : {false, true}) {
        SCOPED_TRACE(std::string(empty ? "emptied and refilled, " : "inserted from an output, ") +
                     Name(feeding) + (addAfter ? ", then AddPattern" : ""));
        Log log;
        InsertingLexer lexer(&log);
        lexer.Add("xy", 1);
        lexer.Add("b", 2);
        lexer.Input('-');  // builds the engine for xy, b
        if (empty) {
          lexer.Remove(1);
          lexer.Remove(0);
          lexer.Input('-');  // the list is empty: passes through
          lexer.Insert(0, "xy", 1);
          lexer.Insert(0, "zz", 3);
        } else {
          lexer.insertAtOutput = true;
          lexer.Input('-');  // zz goes in front during the output of '-'
          lexer.Remove(2);   // b
        }
        PlainLexer::PatternList now = {{"zz", 3}, {"xy", 1}};
        if (addAfter) {
          // Added by AddPattern as the list now is: before "xy" (the same
          // length, added later), by a walk or a search alike.
          lexer.Add("qq", 4);
          now.insert(now.begin(), {"qq", 4});
        }
        ASSERT_EQ(lexer.PatternCount(), now.size());
        for (unsigned int i = 0; i < now.size(); ++i)
          EXPECT_EQ(std::string(lexer.PatternAt(i).mText.View()), now[i].first) << i;
        log.events.clear();
        const std::string text = "zzxybqq";
        EXPECT_TRUE(FeedAndEnd(lexer, log, feeding, text));
        EXPECT_EQ(log.All(), PlainOutputs(now, text));
      }
    }
  }
}

#if !TEVRIN_TEST_LEXER_CHECKS_CHANGES
// A record's text replaced by a shorter one without PatternsChanged(): the
// results may be wrong, but no run handed to a sink reaches outside the given
// text or a record's current text, through Scan and through Finish's settling
// of the held characters; announced, the change is matched from then on.
TEST(SimpLexListChangeTest, AChangeNotAnnouncedKeepsScanAndFinishInsideTheTexts) {
  struct Case {
    std::vector<std::pair<const char*, int>> patterns;
    std::string before;  // fed before the change, by Input
    unsigned int changed;
    const char* text;
    std::string scanned;  // then Scan and Finish
  };
  const Case cases[] = {
      {{{"aXbcdefghijZ", 1}, {"bcdefghijY", 2}, {"z", 3}}, "-", 1, "q", "aXbcdefghij"},
      {{{"aXbcdefghijZ", 1}, {"bcdefghijY", 2}, {"z", 3}}, "aXbc", 1, "q", "defghij"},
      {{{"aXbcdefghijZ", 1}, {"bcdefghijY", 2}, {"z", 3}}, "aXbcdefg", 0, "a", "hij"},
      {{{"abcdefgh", 1}, {"bcdefgX", 2}, {"cdY", 3}, {"b", 4}}, "-", 2, "c", "abcdefg"},
      {{{"abcdefgh", 1}, {"bcdefgX", 2}, {"cdY", 3}, {"b", 4}}, "abcd", 1, "", "efg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before + " | " + c.scanned);
    Log log;
    EditingLexer lexer(&log);
    for (const auto& p : c.patterns) lexer.Add(p.first, p.second);
    lexer.Input(c.before.data(), c.before.size());
    lexer.SetTextUnannounced(c.changed, c.text);
    Sink sink(&log, lexer);
    sink.Given(c.scanned.data(), c.scanned.size());
    lexer.Scan(c.scanned.data(), c.scanned.size(), sink);
    sink.Given(nullptr, 0);
    lexer.Finish(sink);
    EXPECT_TRUE(sink.inBounds);
    EXPECT_EQ(lexer.Now(), State(0, 0));
    lexer.PatternsChanged();
    PlainLexer::PatternList now;
    for (unsigned int i = 0; i < lexer.PatternCount(); ++i) {
      const Tevrin33::KXString& text = lexer.PatternAt(i).mText;
      now.emplace_back(std::string(text.Access(), text.Length()), lexer.PatternAt(i).mToken);
    }
    log.events.clear();
    EXPECT_TRUE(FeedAndEnd(lexer, log, Feeding::kByScan, c.scanned));
    EXPECT_EQ(log.All(), PlainOutputs(now, c.scanned));
  }
}
#endif

// A written state whose index names no record, near 2^32, then records
// added one by one or in one batch: the same state either way, still naming
// no record (the index stops at 2^32 - 1 rather than wrap round onto record
// 0), so that the lexer counts as idle; the plain model agrees.
TEST(SimpLexListChangeTest, WrittenIndexesNear2To32MoveAlikeWithAddPatternAndAddPatterns) {
  const unsigned int indexes[] = {0xFFFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFFCu, 3u};
  const std::vector<std::vector<std::pair<const char*, int>>> batches = {
      {{"b", 1}}, {{"b", 1}, {"c", 2}}, {{"b", 1}, {"aaaa", 2}, {"c", 3}, {"", 4}, {"aa", 5}}};
  for (const unsigned int index : indexes) {
    for (const auto& added : batches) {
      SCOPED_TRACE("index " + std::to_string(index) + ", " + std::to_string(added.size()) + " added");
      Log oneLog;
      Log bulkLog;
      Log plainLog;
      EditingLexer one(&oneLog);
      EditingLexer bulk(&bulkLog);
      PlainLexer plain(&plainLog, nullptr, nullptr);
      one.Add("aaa", 9);
      bulk.Add("aaa", 9);
      plain.Add("aaa", 9);
      one.Write(State(index, 1));
      bulk.Write(State(index, 1));
      plain.Write(State(index, 1));
      std::vector<SimpLex::Pattern> records;
      for (const auto& p : added) {
        one.Add(p.first, p.second);
        plain.Add(p.first, p.second);
        records.push_back({p.first, p.second});
      }
      bulk.AddBatch(records.data(), records.size());
      EXPECT_EQ(one.Now(), bulk.Now());
      EXPECT_EQ(one.Now(), plain.Now());
      one.Input('x');
      bulk.Input('x');
      plain.Input('x');
      EXPECT_EQ(bulkLog.All(), oneLog.All());
      EXPECT_EQ(oneLog.All(), plainLog.All());
      if (index > 3) {
        EXPECT_EQ(oneLog.All(), "x") << "no record named: idle";
      }
    }
  }
}

}  // namespace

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

TEST(SimpLexListChangeTest, AListOutOfLengthOrderIsLexedAsTheModelInEveryForm) {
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
TEST(SimpLexListChangeTest, AddPatternsOnAListOutOfOrderLeavesItToTheWalk) {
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
TEST(SimpLexListChangeTest, TheCharacterAfterAChangeNotAnnouncedIsLexedFromIdle) {
  for (const Form form : {Form::kPerChar, Form::kBuffer, Form::kScan}) {
    SCOPED_TRACE(FormName(form));
    ModelPair pair({{"abc", 1}, {"q", 2}});
    pair.Take(In("ab"), form);
    pair.Lexer().SetTextUnannounced(0, "a");
    pair.Plain().Change(lexer_test::ListChange{0, lexer_test::ListChange::kNoSwap}, "a");
    pair.Take(In("q"), form);
    EXPECT_TRUE(pair.Agree());
    EXPECT_EQ(pair.LexerLog().All(), "<2>");
  }
}
#endif

}  // namespace
