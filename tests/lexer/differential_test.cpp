// SPDX-License-Identifier: MIT
// Seeded random differential tests of SimpLex.
//
// Two independent models judge the lexer on random patterns and inputs:
// - a brute-force model of the result (at every start position the longest
//   pattern occurring there wins, among identical texts the one added last,
//   else the character passes through), for the output stream;
// - a plain step-by-step lexer that tries every pattern in list order with a
//   stack of pending characters, for the call each output arrives in, the
//   state each output sees and the state after every call.
// Pattern texts now and then hold a NUL inside, which input never matches.
// The runs feed characters one at a time and in chunks of every length,
// scan chunks and finish (every run handed to the sink must lie inside the
// chunk or a record's text), flush, reset, write states as a derived class
// may (indexes near 2^32 among them), add patterns part-way through the
// input one by one and in batches, change the list (announced, as the
// contract asks, when the count stays; often leaving it out of length
// order), remove records and add as many (the count restored), and swap the
// lexer for a copy or an assigned lexer (now and then an assignment that
// fails part-way), which must go on exactly where it was. Output overrides call back into the lexer
// (Input, Flush, Reset, AddPattern, assignment, one that empties the list, a
// written state) or throw, by
// one script that both lexers follow. Input and Flush allocate nothing, but
// for the first call after patterns were added or the lexer copied (which
// builds the engine) and a call whose call backs add a pattern or assign.
#include <algorithm>  // std::min
#include <cstddef>    // std::size_t
#include <cstdint>    // std::uint64_t
#include <memory>     // std::unique_ptr
#include <new>        // std::bad_alloc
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

using lexer_test::Action;
using lexer_test::Event;
using lexer_test::Log;
using lexer_test::PickState;
using lexer_test::PlainLexer;
using lexer_test::ScriptedLexer;
using lexer_test::State;
using lexer_test::Thrown;
using Output = std::pair<bool, int>;  // token?, token or 8-bit character
using PatternList = std::vector<std::pair<std::string, int>>;

std::vector<Output> BruteForce(const PatternList& patternsInAddOrder, const std::string& input) {
  std::vector<Output> outputs;
  std::size_t position = 0;
  while (position < input.size()) {
    int token = 0;
    std::size_t longest = 0;
    for (const auto& p : patternsInAddOrder) {
      const std::size_t length = p.first.size();
      if (p.first.find('\0') != std::string::npos) continue;  // NUL never matches
      if (length != 0 && length >= longest && position + length <= input.size() &&
          input.compare(position, length, p.first) == 0) {
        token = p.second;
        longest = length;
      }
    }
    if (longest != 0) {
      outputs.emplace_back(true, token);
      position += longest;
    } else {
      outputs.emplace_back(false, static_cast<unsigned char>(input[position]));
      ++position;
    }
  }
  return outputs;
}

// Where two event logs part, for a failure message.
std::string FirstDifference(const Log& got, const Log& expected) {
  const auto show = [](const Event& e) {
    return std::string(e.isToken ? "<" + std::to_string(e.value) + ">"
                                 : "'" + std::to_string(e.value) + "'") +
           " in call " + std::to_string(e.call) + " at (" + std::to_string(e.index) + "," +
           std::to_string(e.matched) + ")";
  };
  std::size_t i = 0;
  while (i < got.events.size() && i < expected.events.size() && got.events[i] == expected.events[i]) ++i;
  if (i == got.events.size() && i == expected.events.size()) return "same outputs";
  return "output #" + std::to_string(i) + ": " + (i < got.events.size() ? show(got.events[i]) : "none") +
         ", expected " + (i < expected.events.size() ? show(expected.events[i]) : "none");
}

std::vector<Output> Stream(const Log& log) {
  std::vector<Output> outputs;
  for (const Event& e : log.events) outputs.emplace_back(e.isToken, e.value);
  return outputs;
}

// ---- What Output overrides do ---------------------------------------------------------

// Call backs at random outputs: `percent` of them call back, the action and
// its text chosen by hashing the seed and the output number.
class Script : public lexer_test::ActionSource {
 public:
  Script(std::uint64_t seed, std::string letters, unsigned int percent)
      : mSeed(seed), mLetters(std::move(letters)), mPercent(percent) {}

  Action At(std::uint64_t n) const override {
    std::uint64_t bits = Mix(mSeed + 0x9E3779B97F4A7C15u * (n + 1));
    const auto take = [&bits](std::uint64_t bound) {
      const std::uint64_t value = bits % bound;
      bits = Mix(bits);
      return value;
    };
    Action action;
    if (take(100) >= mPercent) return action;
    static const Action::Kind kKinds[] = {
        Action::kInput,  Action::kInput,      Action::kInputText,  Action::kInputText,  Action::kFlush,
        Action::kReset,  Action::kAddPattern, Action::kAddPattern, Action::kWriteState, Action::kWriteState,
        Action::kAssign, Action::kThrow,      Action::kEmpty,      Action::kChange};
    action.kind = kKinds[take(sizeof kKinds / sizeof kKinds[0])];
    action.length = static_cast<unsigned int>(action.kind == Action::kInput ? 1 : 1 + take(5));
    for (unsigned int i = 0; i < action.length; ++i) action.text[i] = mLetters[take(mLetters.size())];
    action.token = 1000 + static_cast<int>(n);
    action.pick[0] = static_cast<unsigned int>(take(1u << 20));
    action.pick[1] = static_cast<unsigned int>(take(1u << 20));
    return action;
  }

 private:
  static std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15u;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
  }

  std::uint64_t mSeed;
  std::string mLetters;
  unsigned int mPercent;
};

// ---- Random runs ---------------------------------------------------------------------------

// Where the characters of patterns and inputs come from.
struct Alphabet {
  const char* name;
  std::string letters;  // pattern characters; empty: a random palette per run
  bool anyByte;         // inputs also take any byte 0..255, NUL included
};

struct RunOptions {
  bool chunks = false;         // whole buffers as well as single characters
  bool midStream = false;      // AddPattern, Reset, Flush and copies part-way through
  bool writeStates = false;    // states written between calls, as a derived class may
  unsigned int callBacks = 0;  // percent of outputs whose override calls back
  int mostPatterns = 10;
  int longestPattern = 6;
  int hugeCopies = 0;  // records sharing one text of a mebibyte and more, added first
};

class Run {
 public:
  Run(unsigned int seed, const Alphabet& alphabet, RunOptions options)
      : mRandom(seed), mOptions(options), mLog(1u << 14), mPlainLog(1u << 14) {
    if (alphabet.letters.empty()) {
      // A few bytes from the whole range, high-bit ones likely, so that
      // patterns still meet the input often.
      const int size = Between(2, 5);
      for (int i = 0; i < size; ++i) mLetters += static_cast<char>(Between(1, 255));
    } else {
      mLetters = alphabet.letters;
    }
    mAnyByte = alphabet.anyByte;
    mScript.reset(new Script(seed, mLetters, options.callBacks));
    // What assignments from Output overrides take: a lexer with two patterns
    // in a partial match.
    mOtherLexer.reset(new ScriptedLexer(&mScratchLog, nullptr, nullptr));
    mOtherPlain.reset(new PlainLexer(&mScratchLog, nullptr, nullptr));
    const std::string other = std::string(1, mLetters[0]) + mLetters.back() + mLetters[0];
    mOtherLexer->Add(other.c_str(), -1);
    mOtherLexer->Add(other.substr(0, 1).c_str(), -2);
    mOtherPlain->Add(other, -1);
    mOtherPlain->Add(other.substr(0, 1), -2);
    mOtherLexer->Input(mLetters[0]);
    mOtherPlain->Input(mLetters[0]);
    mChanged = options.callBacks != 0;
    mLexer.reset(new ScriptedLexer(&mLog, mScript.get(), mOtherLexer.get()));
    mPlain.reset(new PlainLexer(&mPlainLog, mScript.get(), mOtherPlain.get()));
  }

  // Runs one case; returns false after the first difference (already reported).
  bool Go() {
    if (mOptions.hugeCopies != 0) {
      // Copies share the text: a build over millions of characters, whose
      // records the input follows into deep states.
      const std::string text = std::string(std::size_t{1} << 20, mLetters[0]) + mLetters.back();
      const Tevrin33::KXString shared(text.c_str());
      for (int i = 0; i < mOptions.hugeCopies; ++i) {
        const int token = ++mNextToken;
        mAdded.emplace_back(text, token);
        mLexer->Add(shared, token);
        mPlain->Add(text, token);
      }
      mTrace += " add(a^2^20 b) x" + std::to_string(mOptions.hugeCopies);
    }
    const int patterns = Between(1, mOptions.mostPatterns);
    for (int i = 0; i < patterns; ++i) AddRandomPattern();
    mRuns = Between(0, 3) == 0;
    const int steps = Between(0, 40);
    for (int i = 0; i < steps; ++i) {
      if (!Step()) return false;
    }
    if (!Call(
            "flush", [&] { mLexer->Flush(); }, [&] { mPlain->Flush(); }))
      return false;
    if (!mChanged) {
      EXPECT_EQ(Stream(mLog), BruteForce(mAdded, mInput)) << Describe();
      if (Stream(mLog) != BruteForce(mAdded, mInput)) return false;
    }
    return true;
  }

 private:
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(mRandom); }

  bool Step() {
    const int roll = Between(0, 99);
    if (mOptions.midStream && roll < 4) {
      AddRandomPattern();
      return true;
    }
    if (mOptions.midStream && roll < 7) {
      SwapForCopy();
      return true;
    }
    if (mOptions.midStream && roll < 10) {
      mChanged = true;
      return Call(
          "flush", [&] { mLexer->Flush(); }, [&] { mPlain->Flush(); });
    }
    if (mOptions.midStream && roll < 12) {
      mChanged = true;
      return Call(
          "reset", [&] { mLexer->Reset(); }, [&] { mPlain->Reset(); });
    }
    if (mOptions.midStream && roll < 14) {
      ChangeList();
      return true;
    }
    if (mOptions.writeStates && roll < 17) {
      WriteRandomState();
      return true;
    }
    if (mOptions.chunks && roll < 45) {
      const int length = Between(0, 12);
      std::string chunk;
      for (int i = 0; i < length; ++i) chunk += RandomInputChar();
      if (Between(0, 19) == 0) {
        // A null text does nothing, whatever the length.
        return Call(
            "null[" + std::to_string(length) + "]", [&] { mLexer->Input(nullptr, chunk.size()); }, [] {});
      }
      mInput += chunk;
      return Call(
          "[" + Printable(chunk) + "]", [&] { mLexer->Input(chunk.data(), chunk.size()); },
          [&] {
            for (char ch : chunk) mPlain->Input(ch);
          });
    }
    if (mOptions.midStream && roll >= 97) return RemoveAndAdd();
    if (mOptions.midStream && roll >= 94) {
      AddRandomBatch();
      return true;
    }
    if (mOptions.midStream && roll >= 88) return ScanOrFinish(roll >= 92);
    const char ch = RandomInputChar();
    mInput += ch;
    return Call(
        Printable(std::string(1, ch)), [&] { mLexer->Input(ch); }, [&] { mPlain->Input(ch); });
  }

  // Records removed and deleted (the count tells the lexer) and as many
  // added, by AddPattern or AddPatterns: the count is back where it was, and
  // the list is another.
  bool RemoveAndAdd() {
    if (mPlain->PatternCount() == 0) return true;
    // A character first, so that the lexer has read the list since any
    // change before (an insertion that the removals would undo keeps the
    // count, which only an announcement could tell it).
    const char ch = RandomInputChar();
    mInput += ch;
    if (!Call(
            Printable(std::string(1, ch)), [&] { mLexer->Input(ch); }, [&] { mPlain->Input(ch); }))
      return false;
    const unsigned int count = mPlain->PatternCount();
    if (count == 0) return true;
    mChanged = true;
    mBuildDue = true;
    const unsigned int removed = static_cast<unsigned int>(Between(1, static_cast<int>(std::min(count, 3u))));
    for (unsigned int k = 0; k < removed; ++k) {
      const unsigned int i =
          static_cast<unsigned int>(Between(0, static_cast<int>(mPlain->PatternCount()) - 1));
      mLexer->Remove(i);
      mPlain->Remove(i);
      mTrace += " remove(" + std::to_string(i) + ")";
    }
    // Texts that are not empty, so that each add changes the list: the
    // lexer sees the count it last read only once the list is whole again.
    if (Between(0, 1) == 0) {
      AddRandomBatch(removed, 1);
    } else {
      for (unsigned int k = 0; k < removed; ++k) AddRandomPattern(1);
    }
    return true;
  }

  // A batch by AddPatterns, which the model adds one by one; `size` records,
  // or 0 to 5 when 0, of `shortest` characters or more.
  void AddRandomBatch(unsigned int size = 0, int shortest = 0) {
    if (size == 0) size = static_cast<unsigned int>(Between(0, 5));
    std::vector<SimpLex::Pattern> batch;
    std::vector<std::string> texts;
    for (unsigned int i = 0; i < size; ++i) {
      std::string text;
      const int length = Between(shortest, mOptions.longestPattern);
      for (int k = 0; k < length; ++k)
        text += mLetters[static_cast<std::size_t>(Between(0, static_cast<int>(mLetters.size()) - 1))];
      batch.push_back({tevrin_test::WithBytes(text), ++mNextToken});
      texts.push_back(text);
      mAdded.emplace_back(text, mNextToken);
    }
    if (!mInput.empty()) mChanged = true;
    mBuildDue = true;
    mLexer->AddBatch(batch.data(), batch.size());
    for (std::size_t i = 0; i < batch.size(); ++i) mPlain->Add(texts[i], batch[i].mToken);
    mTrace += " batch(" + std::to_string(size) + ")";
  }

  // Scan of a chunk, or Finish, into a sink whose runs must lie inside the
  // chunk or a record's text; the model gets the characters, or Flush, with
  // its call backs off, as no Output override runs there.
  bool ScanOrFinish(bool finish) {
    std::string chunk;
    const int length = Between(0, Between(0, 3) == 0 ? 300 : 12);
    for (int i = 0; i < length; ++i) chunk += RandomInputChar();
    if (!finish) mInput += chunk;
    const lexer_test::ActionSource* const source = mPlain->Source();
    mPlain->SetSource(nullptr);
    // Made before the call, whose allocations are counted.
    lexer_test::EventSink<ScriptedLexer> sink(&mLog, *mLexer);
    sink.items.reserve(1024);
    bool inBounds = true;
    const bool same = Call(
        finish ? std::string("finish") : "scan[" + Printable(chunk) + "]",
        [&] {
          if (finish) {
            mLexer->Finish(sink);
          } else {
            sink.Given(chunk.data(), chunk.size());
            mLexer->Scan(chunk.data(), chunk.size(), sink);
          }
          inBounds = sink.inBounds;
        },
        [&] {
          if (finish)
            mPlain->Flush();
          else
            mPlain->Input(chunk.data(), chunk.size());
        });
    mPlain->SetSource(source);
    if (finish) mChanged = true;
    EXPECT_TRUE(inBounds) << Describe();
    return same && inBounds;
  }

  char RandomInputChar() {
    if (mAnyByte && Between(0, 6) == 0) return static_cast<char>(Between(0, 255));
    // Runs of the first letter reach deep into the long patterns.
    if (mRuns && Between(0, 9) != 0) return mLetters[0];
    return mLetters[static_cast<std::size_t>(Between(0, static_cast<int>(mLetters.size()) - 1))];
  }

  void AddRandomPattern(int shortest = 0) {
    std::string text;
    if (Between(0, 19) == 0) {
      // A long run: deep states, and mismatches whose re-lexing jumps far.
      text.assign(static_cast<std::size_t>(Between(14, 20)), mLetters[0]);
      text += mLetters.back();
    } else {
      const int length = Between(shortest, mOptions.longestPattern);  // 0: an empty pattern, ignored
      for (int i = 0; i < length; ++i)
        text += mLetters[static_cast<std::size_t>(Between(0, static_cast<int>(mLetters.size()) - 1))];
    }
    // Now and then a NUL inside, as a derived class may write one.
    if (!text.empty() && Between(0, 9) == 0)
      text[static_cast<std::size_t>(Between(0, static_cast<int>(text.size()) - 1))] = '\0';
    const int token = ++mNextToken;
    if (!mInput.empty()) mChanged = true;
    mBuildDue = true;
    mAdded.emplace_back(text, token);
    mLexer->Add(tevrin_test::WithBytes(text), token);
    mPlain->Add(text, token);
    mTrace += " add(" + Printable(text) + "," + std::to_string(token) + ")";
  }

  void WriteRandomState() {
    mChanged = true;
    const unsigned int pick[2] = {static_cast<unsigned int>(Between(0, 1 << 20)),
                                  static_cast<unsigned int>(Between(0, 1 << 20))};
    State state = PickState(pick, static_cast<unsigned int>(mPlain->PatternCount()),
                            [this](unsigned int i) { return mPlain->LengthOf(i); });
    // Now and then an index near 2^32, which the adds move up to 2^32 - 1.
    if (Between(0, 7) == 0) state = {0xFFFFFFFFu - static_cast<unsigned int>(Between(0, 3)), 1 + pick[1] % 4};
    mLexer->Write(state);
    mPlain->Write(state);
    mTrace += " state(" + std::to_string(state.first) + "," + std::to_string(state.second) + ")";
  }

  // A record's text replaced or two records swapped (announced), or a record
  // inserted anywhere, as a derived class may; often out of length order
  // afterwards, which AddPattern must then walk as it is.
  void ChangeList() {
    if (mPlain->PatternCount() == 0) return;
    mChanged = true;
    mBuildDue = true;
    const unsigned int pick[2] = {static_cast<unsigned int>(Between(0, 1 << 20)),
                                  static_cast<unsigned int>(Between(0, 1 << 20))};
    const lexer_test::ListChange change = lexer_test::PickChange(pick, mPlain->PatternCount());
    std::string text;
    const int length = Between(1, mOptions.longestPattern);
    for (int i = 0; i < length; ++i)
      text += mLetters[static_cast<std::size_t>(Between(0, static_cast<int>(mLetters.size()) - 1))];
    mLexer->Change(change, tevrin_test::WithBytes(text));
    mPlain->Change(change, text);
    mTrace +=
        " change(" + std::to_string(change.first) + "," +
        (change.second < lexer_test::ListChange::kInsert ? std::to_string(change.second) : Printable(text)) +
        ")";
  }

  // Replaces the lexer by a copy, or by another lexer assigned from it.
  void SwapForCopy() {
    std::unique_ptr<ScriptedLexer> next;
    if (Between(0, 1) == 0) {
      next.reset(new ScriptedLexer(*mLexer));
      mTrace += " copy";
    } else {
      Log scratch;
      next.reset(new ScriptedLexer(&scratch, nullptr, nullptr));
      next->Add("\x01\x02\x03", -1);
      next->Input('\x01');
      if (tevrin_test::InjectionReachesLibrary() && Between(0, 2) == 0) {
        FailingAssignment(*next);
      } else {
        *next = *mLexer;
        mTrace += " assign";
      }
    }
    next->SetLog(&mLog);
    mLexer = std::move(next);
    mBuildDue = true;  // a copy of an engine not yet built is built by its first call
  }

  // An assignment with one of its allocations failing: the target is then as
  // it was, or idle with a leading part of the source's records, and from
  // there on lexes as a lexer with just those records (the model takes
  // them over).
  void FailingAssignment(ScriptedLexer& target) {
    const std::size_t failing = static_cast<std::size_t>(Between(0, 2 * mPlain->PatternCount() + 8));
    tevrin_test::FailAllocation(failing);
    bool failed = false;
    try {
      target = *mLexer;
    } catch (const std::bad_alloc&) {
      failed = true;
    }
    tevrin_test::StopFailing();
    if (!failed) {
      mTrace += " assign";
      return;
    }
    mChanged = true;
    target.SetSource(mScript.get());
    target.SetOther(mOtherLexer.get());
    PlainLexer::PatternList held;
    for (unsigned int i = 0; i < target.PatternCount(); ++i) {
      const Tevrin33::KXString& text = target.PatternAt(i).mText;
      held.emplace_back(std::string(text.Access(), text.Length()), target.PatternAt(i).mToken);
    }
    mPlain->Reload(held, target.Now());
    mTrace += " failed-assign(" + std::to_string(failing) + "," + std::to_string(held.size()) + ")";
  }

  // Makes one call on both lexers and compares what they did.
  template <class LexerCall, class PlainCall>
  bool Call(const std::string& label, LexerCall lexerCall, PlainCall plainCall) {
    ++mLog.call;
    ++mPlainLog.call;
    mTrace += " " + label;
    mLexer->TakeAllocatingCallBack();
    const std::size_t before = tevrin_test::TotalAllocations();
    bool lexerThrew = false;
    try {
      lexerCall();
    } catch (const Thrown&) {
      lexerThrew = true;
    }
    const std::size_t blocks = tevrin_test::TotalAllocations() - before;
    const bool allocatingCallBack = mLexer->TakeAllocatingCallBack();
    bool plainThrew = false;
    try {
      plainCall();
    } catch (const Thrown&) {
      plainThrew = true;
    }
    if (lexerThrew) mTrace += "(threw)";

    EXPECT_TRUE(mLog.events == mPlainLog.events) << FirstDifference(mLog, mPlainLog) << " " << Describe();
    EXPECT_EQ(mLexer->Now(), mPlain->Now()) << Describe();
    EXPECT_EQ(lexerThrew, plainThrew) << Describe();
    // The first call after patterns change builds the engine; an Output
    // override that adds patterns may make the call build it again.
    const bool allocationsOk =
        mBuildDue || allocatingCallBack || !tevrin_test::InjectionReachesLibrary() || blocks == 0;
    // Built, unless a call back changed the patterns after the build (the
    // next call builds then); a call that reads no character builds nothing.
    if (allocatingCallBack)
      mBuildDue = true;
    else if (blocks != 0)
      mBuildDue = false;
    EXPECT_TRUE(allocationsOk) << blocks << " blocks allocated " << Describe();
    return mLog.events == mPlainLog.events && mLexer->Now() == mPlain->Now() && lexerThrew == plainThrew &&
           allocationsOk;
  }

  static std::string Printable(const std::string& text) {
    std::string out;
    for (char ch : text) {
      const unsigned char byte = static_cast<unsigned char>(ch);
      if (byte >= 0x21 && byte < 0x7F) {
        out += ch;
      } else {
        static const char kHex[] = "0123456789abcdef";
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
      }
    }
    return out;
  }

  std::string Describe() const { return "after" + mTrace + " (input \"" + Printable(mInput) + "\")"; }

  std::mt19937 mRandom;
  RunOptions mOptions;
  std::string mLetters;
  bool mAnyByte = false;
  bool mRuns = false;
  Log mLog;
  Log mPlainLog;
  Log mScratchLog{16};
  std::unique_ptr<Script> mScript;
  std::unique_ptr<ScriptedLexer> mOtherLexer;
  std::unique_ptr<PlainLexer> mOtherPlain;
  std::unique_ptr<ScriptedLexer> mLexer;
  std::unique_ptr<PlainLexer> mPlain;
  PatternList mAdded;  // in the order added
  std::string mInput;
  std::string mTrace;
  int mNextToken = 0;
  bool mChanged = false;   // anything but input since the start: the brute force no longer applies
  bool mBuildDue = false;  // patterns added or the lexer copied since the last call
};

const Alphabet kAlphabets[] = {
    {"two letters", "ab", false},
    {"three letters", "abc", false},
    {"a random palette of bytes, any byte in the input", "", true},
    {"letters, any byte in the input", "xyz", true},
};

void RunMany(unsigned int seeds, RunOptions options) {
  for (const Alphabet& alphabet : kAlphabets) {
    SCOPED_TRACE(alphabet.name);
    for (unsigned int seed = 1; seed <= seeds; ++seed) {
      Run run(seed, alphabet, options);
      if (!run.Go()) {
        ADD_FAILURE() << "first difference with seed " << seed;
        return;
      }
    }
  }
}

TEST(SimpLexDifferentialTest, MatchesBothModelsOnFixedPatternsFedByCharacterAndByBuffer) {
  RunOptions options;
  options.chunks = true;
  RunMany(3000, options);
}

TEST(SimpLexDifferentialTest, MatchesBothModelsOnLargePatternSets) {
  RunOptions options;
  options.chunks = true;
  options.mostPatterns = 120;
  options.longestPattern = 10;
  RunMany(300, options);
}

TEST(SimpLexDifferentialTest, MatchesBothModelsWithRecordsSharingAHugeText) {
  RunOptions options;
  options.chunks = true;
  options.hugeCopies = 4;
  RunMany(1, options);
}

// Sparse alphabets make the engine's table grow during the layout (about one
// random set in eight of these): ~190 patterns of 1 to 12 characters over
// three letters, and the whole alphabet, every byte but NUL, as one more
// pattern, so that few of the many classes follow any node.
TEST(SimpLexDifferentialTest, MatchesBothModelsWhereTheEngineTableGrows) {
  for (unsigned int seed = 1; seed <= 48; ++seed) {
    std::mt19937 random(seed);
    const auto between = [&random](int low, int high) {
      return std::uniform_int_distribution<int>(low, high)(random);
    };
    std::string letters;
    while (letters.size() < 3) {
      const char letter = static_cast<char>(between(1, 255));
      if (letters.find(letter) == std::string::npos) letters += letter;
    }
    PatternList patterns;
    const int count = between(180, 200);
    for (int i = 0; i < count; ++i) {
      std::string text;
      const int length = between(1, 12);
      for (int k = 0; k < length; ++k) text += letters[static_cast<std::size_t>(between(0, 2))];
      patterns.emplace_back(text, i + 1);
    }
    std::string alphabet;
    for (int byte = 1; byte < 256; ++byte) alphabet += static_cast<char>(byte);
    patterns.emplace_back(alphabet, count + 1);
    std::string input;
    for (int i = 0; i < 3000; ++i) input += letters[static_cast<std::size_t>(between(0, 2))];

    Log log;
    lexer_test::RecordingLexer lexer(&log);
    Log plainLog;
    PlainLexer plain(&plainLog, nullptr, nullptr);
    for (const auto& p : patterns) {
      lexer.Add(p.first.c_str(), p.second);
      plain.Add(p.first, p.second);
    }
    lexer.FeedBuffer(input);
    lexer.End();
    plainLog.call = 1;
    plain.Input(input.data(), input.size());
    plainLog.call = 2;
    plain.Flush();
    ASSERT_EQ(Stream(log), BruteForce(patterns, input)) << "seed " << seed;
    ASSERT_TRUE(log.events == plainLog.events) << "seed " << seed << ": " << FirstDifference(log, plainLog);
  }
}

// AddPatterns against one AddPattern per record: random lists (now and then
// left out of length order), pending and written states, batches with
// empty texts, repeated texts and NUL inside; the same list and state, then
// the same outputs.
TEST(SimpLexDifferentialTest, AddPatternsGivesWhatAddPatternForEachRecordGives) {
  for (unsigned int seed = 1; seed <= 3000; ++seed) {
    std::mt19937 random(seed);
    const auto between = [&random](int low, int high) {
      return std::uniform_int_distribution<int>(low, high)(random);
    };
    const std::string letters = seed % 3 == 0 ? "abc" : "ab";
    const auto text = [&] {
      std::string t;
      const int length = between(0, 6);
      for (int i = 0; i < length; ++i) t += letters[static_cast<std::size_t>(between(0, 2)) % letters.size()];
      if (!t.empty() && between(0, 9) == 0)
        t[static_cast<std::size_t>(between(0, static_cast<int>(t.size()) - 1))] = '\0';
      return t;
    };
    Log bulkLog;
    Log oneLog;
    ScriptedLexer bulk(&bulkLog, nullptr, nullptr);
    ScriptedLexer one(&oneLog, nullptr, nullptr);
    Log plainLog;
    PlainLexer plain(&plainLog, nullptr, nullptr);
    std::string trace;
    const int held = between(0, 12);
    for (int i = 0; i < held; ++i) {
      const std::string t = text();
      bulk.Add(tevrin_test::WithBytes(t), i);
      one.Add(tevrin_test::WithBytes(t), i);
      plain.Add(t, i);
      trace += " add(" + t + ")";
    }
    if (one.PatternCount() != 0 && between(0, 2) == 0) {
      const unsigned int pick[2] = {static_cast<unsigned int>(between(0, 1000)),
                                    static_cast<unsigned int>(between(0, 1000))};
      const lexer_test::ListChange change = lexer_test::PickChange(pick, one.PatternCount());
      const std::string t = text() + "a";
      bulk.Change(change, tevrin_test::WithBytes(t));
      one.Change(change, tevrin_test::WithBytes(t));
      plain.Change(change, t);
      trace += " change";
    }
    const int state = between(0, 2);
    if (state == 1) {
      std::string fed;
      for (int i = between(1, 4); i > 0; --i) fed += letters[static_cast<std::size_t>(between(0, 1))];
      bulk.Input(fed.data(), fed.size());
      one.Input(fed.data(), fed.size());
      trace += " fed(" + fed + ")";
    } else if (state == 2 && one.PatternCount() != 0) {
      const unsigned int pick[2] = {static_cast<unsigned int>(between(0, 1 << 20)),
                                    static_cast<unsigned int>(between(0, 1 << 20))};
      const State written = PickState(pick, one.PatternCount(),
                                      [&one](unsigned int i) { return one.PatternAt(i).mText.Length(); });
      bulk.Write(written);
      one.Write(written);
      trace += " state";
    }
    std::vector<SimpLex::Pattern> batch;
    for (int i = between(0, 20); i > 0; --i) batch.push_back({tevrin_test::WithBytes(text()), 100 + i});
    bulk.AddBatch(batch.data(), batch.size());
    for (const SimpLex::Pattern& record : batch) {
      one.Add(record.mText, record.mToken);
      plain.Add(std::string(record.mText.Access(), record.mText.Length()), record.mToken);
    }
    // The plain model's walk gives the same list.
    ASSERT_EQ(plain.PatternCount(), one.PatternCount()) << "seed " << seed << trace;
    for (unsigned int i = 0; i < one.PatternCount(); ++i) {
      ASSERT_TRUE(plain.Patterns()[i].first == std::string(one.PatternAt(i).mText.View()) &&
                  plain.Patterns()[i].second == one.PatternAt(i).mToken)
          << "seed " << seed << " record " << i << trace;
    }

    ASSERT_EQ(bulk.PatternCount(), one.PatternCount()) << "seed " << seed << trace;
    for (unsigned int i = 0; i < one.PatternCount(); ++i) {
      ASSERT_TRUE(bulk.PatternAt(i).mText.View() == one.PatternAt(i).mText.View() &&
                  bulk.PatternAt(i).mToken == one.PatternAt(i).mToken)
          << "seed " << seed << " record " << i << trace;
    }
    ASSERT_EQ(bulk.Now(), one.Now()) << "seed " << seed << trace;
    std::string input;
    for (int i = 0; i < 30; ++i) input += letters[static_cast<std::size_t>(between(0, 2)) % letters.size()];
    ++bulkLog.call;
    ++oneLog.call;
    bulk.Input(input.data(), input.size());
    one.Input(input.data(), input.size());
    bulk.Flush();
    one.Flush();
    ASSERT_TRUE(bulkLog.events == oneLog.events)
        << "seed " << seed << trace << ": " << FirstDifference(bulkLog, oneLog);
  }
}

#if !TEVRIN_TEST_LEXER_CHECKS_CHANGES
// Records given other texts without PatternsChanged() between calls, against
// the contract (a debug build aborts), then Scan and Finish: the results may
// be wrong, but every run handed to the sink lies inside the given text or a
// record's current text. Announced afterwards, the list is matched as the
// plain lexer matches it.
TEST(SimpLexDifferentialTest, ChangesNotAnnouncedKeepScanAndFinishInsideTheTexts) {
  for (unsigned int seed = 1; seed <= 3000; ++seed) {
    std::mt19937 random(seed);
    const auto between = [&random](int low, int high) {
      return std::uniform_int_distribution<int>(low, high)(random);
    };
    const std::string letters = seed % 2 == 0 ? "ab" : "abc";
    const auto text = [&](int shortest, int longest) {
      std::string t;
      // Runs of a: held characters with pending suffixes that other records
      // give back.
      if (between(0, 2) == 0) return std::string(static_cast<std::size_t>(between(1, 30)), 'a') + "b";
      for (int i = between(shortest, longest); i > 0; --i)
        t += letters[static_cast<std::size_t>(between(0, static_cast<int>(letters.size()) - 1))];
      return t;
    };
    Log log(1u << 12);
    ScriptedLexer lexer(&log, nullptr, nullptr);
    for (int i = between(1, 8); i > 0; --i) lexer.Add(text(1, 12).c_str(), i);
    const std::string before =
        between(0, 1) == 0 ? std::string(static_cast<std::size_t>(between(1, 30)), 'a') : text(0, 30);
    lexer.Input(before.data(), before.size());
    for (int k = between(1, 2); k > 0; --k) {
      const unsigned int i =
          static_cast<unsigned int>(between(0, static_cast<int>(lexer.PatternCount()) - 1));
      lexer.SetTextUnannounced(i, between(0, 2) == 0 ? text(1, 14).c_str() : text(1, 2).c_str());
    }
    for (int calls = between(0, 3); calls >= 0; --calls) {
      lexer_test::EventSink<ScriptedLexer> sink(&log, lexer);
      if (calls == 0) {
        lexer.Finish(sink);
      } else {
        const std::string chunk =
            between(0, 3) == 0 ? std::string(static_cast<std::size_t>(between(100, 700)), 'a') : text(0, 40);
        sink.Given(chunk.data(), chunk.size());
        lexer.Scan(chunk.data(), chunk.size(), sink);
      }
      ASSERT_TRUE(sink.inBounds) << "seed " << seed;
    }
    ASSERT_EQ(lexer.Now(), State(0, 0)) << "seed " << seed;
    lexer.PatternsChanged();
    PlainLexer::PatternList now;
    for (unsigned int i = 0; i < lexer.PatternCount(); ++i)
      now.emplace_back(std::string(lexer.PatternAt(i).mText.View()), lexer.PatternAt(i).mToken);
    Log plainLog;
    PlainLexer plain(&plainLog, nullptr, nullptr);
    plain.Reload(now, State(0, 0));
    const std::string after = text(0, 40);
    log.events.clear();
    lexer.Input(after.data(), after.size());
    lexer.Flush();
    plain.Input(after.data(), after.size());
    plain.Flush();
    ASSERT_TRUE(log.events == plainLog.events) << "seed " << seed << ": " << FirstDifference(log, plainLog);
  }
}
#endif

TEST(SimpLexDifferentialTest, MatchesThePlainLexerWithChangesMidStreamAndWrittenStates) {
  RunOptions options;
  options.chunks = true;
  options.midStream = true;
  options.writeStates = true;
  RunMany(3000, options);
}

TEST(SimpLexDifferentialTest, MatchesThePlainLexerWhenOutputOverridesCallBackOrThrow) {
  RunOptions options;
  options.chunks = true;
  options.midStream = true;
  options.writeStates = true;
  options.callBacks = 25;
  RunMany(3000, options);
}

// The families that make a lexer read characters again and again, where the
// buffer form hands the rest of the buffer to its backward pass: held to the
// plain lexer with the text cut into buffers of every size, whole included,
// and with Output overrides that call back into the lexer or throw.
TEST(SimpLexDifferentialTest, MatchesThePlainLexerOnTheWorstCasesWithCallBacks) {
  for (std::size_t l : {3, 8, 21, 70}) {
    for (const lexer_test::WorstCase& worst : lexer_test::WorstCases(l, 900)) {
      for (unsigned int percent : {0u, 2u, 20u}) {
        for (unsigned int seed = 1; seed <= 3; ++seed) {
          SCOPED_TRACE(std::string(worst.name) + ", L " + std::to_string(l) + ", call backs " +
                       std::to_string(percent) + "%, seed " + std::to_string(seed));
          const Script script(seed, "abc", percent);
          Log scratch(64);
          ScriptedLexer otherLexer(&scratch, nullptr, nullptr);
          PlainLexer otherPlain(&scratch, nullptr, nullptr);
          for (const auto& p : std::vector<std::pair<std::string, int>>{{"aab", -1}, {"a", -2}}) {
            otherLexer.Add(p.first.c_str(), p.second);
            otherPlain.Add(p.first, p.second);
          }
          Log log(1u << 14);
          Log plainLog(1u << 14);
          ScriptedLexer lexer(&log, &script, &otherLexer);
          PlainLexer plain(&plainLog, &script, &otherPlain);
          for (const auto& p : worst.patterns) {
            lexer.Add(p.first.c_str(), p.second);
            plain.Add(p.first, p.second);
          }
          std::mt19937 random(seed);
          std::size_t at = 0;
          bool same = true;
          while (same && at <= worst.text.size()) {
            const std::size_t rest = worst.text.size() - at;
            const std::size_t length =
                seed == 1 ? rest
                          : std::min(rest, std::uniform_int_distribution<std::size_t>(0, 3 * l)(random));
            ++log.call;
            ++plainLog.call;
            bool lexerThrew = false;
            bool plainThrew = false;
            try {
              if (at == worst.text.size())
                lexer.Flush();
              else
                lexer.Input(worst.text.data() + at, length);
            } catch (const Thrown&) {
              lexerThrew = true;
            }
            try {
              if (at == worst.text.size())
                plain.Flush();
              else
                plain.Input(worst.text.data() + at, length);
            } catch (const Thrown&) {
              plainThrew = true;
            }
            EXPECT_TRUE(log.events == plainLog.events) << FirstDifference(log, plainLog) << " at " << at;
            EXPECT_EQ(lexer.Now(), plain.Now()) << "at " << at;
            EXPECT_EQ(lexerThrew, plainThrew) << "at " << at;
            same = log.events == plainLog.events && lexer.Now() == plain.Now() && lexerThrew == plainThrew;
            at += at == worst.text.size() ? 1 : length;
          }
          if (!same) return;
        }
      }
    }
  }
}

// The same families through Scan and Finish, with patterns long enough that
// the held characters give many batches of results: the text cut into
// chunks of every size, whole included, and the match ended by Finish, held
// to the plain lexer fed the characters one at a time.
TEST(SimpLexDifferentialTest, ScanAndFinishMatchThePlainLexerWhereHeldCharactersGiveManyBatches) {
  for (std::size_t l : {270, 600}) {
    for (const lexer_test::WorstCase& worst : lexer_test::WorstCases(l, 1300)) {
      for (unsigned int seed = 1; seed <= 2; ++seed) {
        SCOPED_TRACE(std::string(worst.name) + ", L " + std::to_string(l) + ", seed " + std::to_string(seed));
        Log log(1u << 14);
        Log plainLog(1u << 14);
        ScriptedLexer lexer(&log, nullptr, nullptr);
        PlainLexer plain(&plainLog, nullptr, nullptr);
        for (const auto& p : worst.patterns) {
          lexer.Add(p.first.c_str(), p.second);
          plain.Add(p.first, p.second);
        }
        std::mt19937 random(seed);
        for (std::size_t at = 0; at <= worst.text.size();) {
          ++log.call;
          ++plainLog.call;
          lexer_test::EventSink<ScriptedLexer> sink(&log, lexer);
          std::size_t length = 0;
          if (at == worst.text.size()) {
            lexer.Finish(sink);
            plain.Flush();
            ++at;
          } else {
            const std::size_t rest = worst.text.size() - at;
            length = seed == 1 ? rest
                               : std::min(rest, std::uniform_int_distribution<std::size_t>(1, 2 * l)(random));
            sink.Given(worst.text.data() + at, length);
            lexer.Scan(worst.text.data() + at, length, sink);
            plain.Input(worst.text.data() + at, length);
            at += length;
          }
          ASSERT_TRUE(sink.inBounds) << "at " << at;
          ASSERT_TRUE(log.events == plainLog.events) << FirstDifference(log, plainLog) << " at " << at;
          ASSERT_EQ(lexer.Now(), plain.Now()) << "at " << at;
        }
      }
    }
  }
}

}  // namespace
