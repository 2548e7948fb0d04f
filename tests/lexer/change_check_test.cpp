// SPDX-License-Identifier: MIT
// The debug builds' check for changes of the pattern list that a derived
// class did not announce with PatternsChanged(): an unchanged list passes
// every check point (copies, assignments, adds and announced changes
// included), a change aborts with the message whatever form the input takes,
// Flush and Finish abort before any output, and an Output override's change
// aborts before the next output. Skipped where the check is compiled out.
#include <cstdlib>  // std::exit, std::_Exit
#include <string>
#include <utility>  // std::pair
#include <vector>

#include <gtest/gtest.h>

#include "recording_lexer.h"

namespace {

using lexer_test::ChangingLexer;
using lexer_test::Log;

#define SKIP_WITHOUT_THE_CHECK()                                                        \
  if (!TEVRIN_TEST_LEXER_CHECKS_CHANGES) {                                              \
    GTEST_SKIP() << "the library is built without its check for changes not announced"; \
  }

constexpr const char* kMessage = "changed without PatternsChanged";

// A lexer whose list the test changes as a derived class may, and whose
// Output overrides can change it too, or end the process (which a death
// test then sees as a process that did not abort with the message).
class CheckedLexer : public ChangingLexer {
 public:
  using ChangingLexer::ChangingLexer;
  // At the `output`-th output from now (from 1), record 0 gets another text
  // without an announcement; any output after it ends the process.
  void ChangeAtOutput(unsigned int output) {
    mOutputs = 0;
    change = output;
  }
  // Any output ends the process.
  bool exitOnOutput = false;

 protected:
  void AfterOutput(bool) override {
    ++mOutputs;
    if (exitOnOutput || (change != 0 && mOutputs > change)) std::_Exit(3);
    if (mOutputs == change) ReplaceText(0, "zzz", false);
  }

 private:
  unsigned int change = 0;
  unsigned int mOutputs = 0;
};

// A sink for Scan and Finish that counts, or ends the process.
struct CountingSink {
  bool exitOnResult = false;
  unsigned long results = 0;
  void Token(const SimpLex::Pattern&) { Result(); }
  void Text(const char*, std::size_t) { Result(); }
  void Result() {
    if (exitOnResult) std::_Exit(3);
    ++results;
  }
};

// `count` patterns: a few words over "ab", the first "ab" itself.
std::vector<std::pair<std::string, int>> Words(unsigned int count) {
  std::vector<std::pair<std::string, int>> words = {{"ab", 1}};
  for (unsigned int i = 1; i < count; ++i) {
    std::string word;
    for (unsigned int bits = i + 2; bits > 1; bits >>= 1) word += (bits & 1) != 0 ? 'b' : 'a';
    words.emplace_back(word + "ba", static_cast<int>(i + 1));
  }
  return words;
}

void AddAll(CheckedLexer& lexer, const std::vector<std::pair<std::string, int>>& words) {
  for (const auto& w : words) lexer.Add(w.first.c_str(), w.second);
}

// Each way of feeding the lexer, run `times` times, each run a check point
// at least.
enum class Form { kInputChar, kInputBuffer, kScan, kFlush, kFinish };
const std::pair<Form, const char*> kForms[] = {{Form::kInputChar, "Input(char)"},
                                               {Form::kInputBuffer, "Input(text, length)"},
                                               {Form::kScan, "Scan"},
                                               {Form::kFlush, "Flush"},
                                               {Form::kFinish, "Finish"}};
void Feed(CheckedLexer& lexer, Form form, unsigned int times) {
  const std::string text = "abaxab";
  CountingSink sink;
  for (unsigned int t = 0; t < times; ++t) {
    switch (form) {
      case Form::kInputChar:
        for (char ch : text) lexer.Input(ch);
        break;
      case Form::kInputBuffer:
        lexer.Input(text.data(), text.size());
        break;
      case Form::kScan:
        lexer.Scan(text.data(), text.size(), sink);
        break;
      case Form::kFlush:
        lexer.Input('a');
        lexer.Flush();
        break;
      case Form::kFinish:
        lexer.Scan("a", 1, sink);
        lexer.Finish(sink);
        break;
    }
  }
}

TEST(SimpLexChangeCheckDeathTest, AnUnchangedListPassesEveryCheckPoint) {
  SKIP_WITHOUT_THE_CHECK();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto everything = [] {
    for (const unsigned int count : {1u, 2u, 3u, 300u}) {
      Log log;
      CheckedLexer lexer(&log);
      AddAll(lexer, Words(count));
      for (const auto& form : kForms) Feed(lexer, form.first, 16 * count + 4);
      // Copies share the texts: the engine copied with them still passes.
      CheckedLexer copy(lexer);
      CheckedLexer assigned(&log);
      assigned.Add("b", 1);
      assigned.Input('a');
      assigned = lexer;
      for (const auto& form : kForms) {
        Feed(copy, form.first, count + 2);
        Feed(assigned, form.first, count + 2);
      }
      // Added and announced changes are built for, and checked from then on.
      lexer.Add("abab", 99);
      if (count > 1) lexer.Swap(0, count - 1, true);
      lexer.ReplaceText(0, "ba", true);
      for (const auto& form : kForms) Feed(lexer, form.first, 16 * count + 4);
    }
    std::exit(0);
  };
  EXPECT_EXIT(everything(), testing::ExitedWithCode(0), "");
}

TEST(SimpLexChangeCheckDeathTest, AChangeNotAnnouncedAbortsWhateverTheFormOfInput) {
  SKIP_WITHOUT_THE_CHECK();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  enum class Change { kText, kSwap, kReplace };
  for (const unsigned int count : {2u, 300u}) {
    for (const Change change : {Change::kText, Change::kSwap, Change::kReplace}) {
      for (const auto& form : kForms) {
        SCOPED_TRACE(std::to_string(count) + " patterns, " + form.second + ", change " +
                     std::to_string(static_cast<int>(change)));
        const auto changed = [&] {
          Log log;
          CheckedLexer lexer(&log);
          AddAll(lexer, Words(count));
          Feed(lexer, form.first, 1);  // builds the engine
          const unsigned int last = count - 1;
          if (change == Change::kText)
            lexer.ReplaceText(last, "bab", false);
          else if (change == Change::kSwap)
            lexer.Swap(0, last, false);
          else
            lexer.Replace(last, "aab");
          // Enough check points for the check to come round to every record.
          Feed(lexer, form.first, 16 * count + 4);
        };
        EXPECT_DEATH(changed(), kMessage);
      }
    }
  }
}

TEST(SimpLexChangeCheckDeathTest, FlushAndFinishAbortBeforeAnyOutput) {
  SKIP_WITHOUT_THE_CHECK();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool finish : {false, true}) {
    SCOPED_TRACE(finish ? "Finish" : "Flush");
    const auto settle = [finish] {
      Log log;
      CheckedLexer lexer(&log);
      AddAll(lexer, {{"abc", 1}, {"a", 2}});
      lexer.Input("ab", 2);  // pending: Flush would give <2> and b
      lexer.ReplaceText(1, "q", false);
      lexer.exitOnOutput = true;
      CountingSink sink;
      sink.exitOnResult = true;
      if (finish)
        lexer.Finish(sink);
      else
        lexer.Flush();
    };
    EXPECT_DEATH(settle(), kMessage);
  }
}

TEST(SimpLexChangeCheckDeathTest, AChangeInAnOutputOverrideAbortsBeforeTheNextOutput) {
  SKIP_WITHOUT_THE_CHECK();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  enum class Call { kInputChar, kInputBuffer, kFlush };
  for (const Call call : {Call::kInputChar, Call::kInputBuffer, Call::kFlush}) {
    for (const unsigned int output : {1u, 2u}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(call)) + ", change at output " + std::to_string(output));
      const auto changeInOverride = [call, output] {
        Log log;
        CheckedLexer lexer(&log);
        AddAll(lexer, {{"abcd", 1}, {"a", 2}});
        lexer.Input('x');  // builds the engine
        lexer.ChangeAtOutput(output);
        if (call == Call::kInputChar) {
          for (char ch : std::string("xaxaxabx")) lexer.Input(ch);
        } else if (call == Call::kInputBuffer) {
          lexer.Input("xaxaxabx", 8);
        } else {
          lexer.Input("abc", 3);  // Flush gives <2>, b, c
          lexer.Flush();
        }
      };
      EXPECT_DEATH(changeInOverride(), kMessage);
    }
  }
}

}  // namespace
