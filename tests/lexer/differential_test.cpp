// Seeded random differential tests of SimpLex.
//
// Two independent models judge the lexer on random patterns and inputs:
// - a brute-force model of the result (at every start position the longest
//   pattern occurring there wins, among identical texts the one added last,
//   else the character passes through), for the output stream;
// - a plain step-by-step lexer that tries every pattern in list order, for
//   the call each output arrives in, the state each output sees, the state
//   after every call and the blocks each call allocates.
// The runs also add patterns part-way through the input and swap the lexer for
// a copy or an assigned lexer, which must go on exactly where it was.
#include <cstddef>  // std::size_t
#include <cstdint>  // std::uintptr_t
#include <memory>   // std::unique_ptr
#include <random>
#include <string>
#include <utility>  // std::pair
#include <vector>

#include <gtest/gtest.h>

#include "alloc_failure.h"
#include "recording_lexer.h"
#include "tevrin/arrays.h"

namespace {

using lexer_test::Event;
using lexer_test::Log;
using lexer_test::RecordingLexer;
using State = std::pair<unsigned int, unsigned int>;
using Output = std::pair<bool, int>;  // token?, token or 8-bit character
using PatternList = std::vector<std::pair<std::string, int>>;

// ---- The models -------------------------------------------------------------------

std::vector<Output> BruteForce(const PatternList& patternsInAddOrder, const std::string& input) {
  std::vector<Output> outputs;
  std::size_t position = 0;
  while (position < input.size()) {
    int token = 0;
    std::size_t longest = 0;
    for (const auto& p : patternsInAddOrder) {
      const std::size_t length = p.first.size();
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

// The lexer's steps one pattern at a time, without any shortcut. Its stack is
// a granularity-16 CVArray with the top at index 0, like the lexer's.
class PlainLexer {
 public:
  explicit PlainLexer(Log* log) : mLog(log) {}

  void Add(const std::string& text, int token) {
    if (text.empty()) return;
    std::size_t position = 0;
    while (position < mPatterns.size() && text.size() < mPatterns[position].first.size()) ++position;
    mPatterns.insert(mPatterns.begin() + static_cast<std::ptrdiff_t>(position), {text, token});
    if (mMatched > 0 && position <= mIndex) ++mIndex;
  }

  void Input(char ch) {
    if (mPatterns.empty()) {
      Emit(false, static_cast<unsigned char>(ch));
      return;
    }
    CVArray stack(16);
    Push(stack, static_cast<unsigned char>(ch));
    while (stack.Count() != 0) {
      const std::string& text = mPatterns[mIndex].first;
      const int token = mPatterns[mIndex].second;
      if (static_cast<unsigned char>(text[mMatched]) == Top(stack)) {
        Pop(stack);
        if (++mMatched == text.size()) {
          Emit(true, token);
          mIndex = 0;
          mMatched = 0;
        }
      } else {
        while (mMatched > 0) Push(stack, static_cast<unsigned char>(text[--mMatched]));
        if (++mIndex == mPatterns.size()) {
          Emit(false, Pop(stack));
          mIndex = 0;
        }
      }
    }
  }

  void Flush() {
    if (mPatterns.empty() || mMatched == 0) return;
    do {
      CVArray stack(16);
      const std::string& text = mPatterns[mIndex].first;
      while (mMatched > 0) Push(stack, static_cast<unsigned char>(text[--mMatched]));
      if (++mIndex == mPatterns.size()) {
        Emit(false, Pop(stack));
        mIndex = 0;
      }
      while (stack.Count() != 0) Input(static_cast<char>(Pop(stack)));
    } while (mMatched > 0);
  }

  State Now() const { return {static_cast<unsigned int>(mIndex), static_cast<unsigned int>(mMatched)}; }

 private:
  static void Push(CVArray& stack, unsigned char ch) {
    stack.Insert(0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(ch)));
  }
  static unsigned char Top(const CVArray& stack) {
    return static_cast<unsigned char>(reinterpret_cast<std::uintptr_t>(stack.Get(0)));
  }
  static unsigned char Pop(CVArray& stack) {
    const unsigned char top = Top(stack);
    stack.Remove(0);
    return top;
  }
  void Emit(bool isToken, int value) {
    mLog->events.push_back(
        {isToken, value, mLog->call, static_cast<unsigned int>(mIndex), static_cast<unsigned int>(mMatched)});
  }

  Log* mLog;
  PatternList mPatterns;  // in list order
  std::size_t mIndex = 0;
  std::size_t mMatched = 0;
};

std::vector<Output> Stream(const Log& log) {
  std::vector<Output> outputs;
  for (const Event& e : log.events) outputs.emplace_back(e.isToken, e.value);
  return outputs;
}

// ---- Random runs ----------------------------------------------------------------

// Where the characters of patterns and inputs come from.
struct Alphabet {
  const char* name;
  std::string letters;  // pattern characters; empty: a random palette per run
  bool anyByte;         // inputs also take any byte 0..255, NUL included
};

struct RunOptions {
  bool addMidStream = false;
  bool swapForCopies = false;
  bool countAllocations = false;
};

class Run {
 public:
  Run(unsigned int seed, const Alphabet& alphabet, RunOptions options)
      : mRandom(seed), mOptions(options), mLexer(new RecordingLexer(&mLog)), mPlain(&mPlainLog) {
    if (alphabet.letters.empty()) {
      // A few bytes from the whole range, high-bit ones likely, so that
      // patterns still meet the input often.
      const int size = Between(2, 5);
      for (int i = 0; i < size; ++i) mLetters += static_cast<char>(Between(1, 255));
    } else {
      mLetters = alphabet.letters;
    }
    mAnyByte = alphabet.anyByte;
  }

  // Runs one case; returns false after the first difference (already reported).
  bool Go() {
    const int patterns = Between(1, 10);
    for (int i = 0; i < patterns; ++i) AddRandomPattern();
    mRuns = Between(0, 3) == 0;
    const int length = Between(0, 40);
    for (int i = 0; i < length; ++i) {
      if (mOptions.addMidStream && Between(0, 9) == 0) AddRandomPattern();
      if (mOptions.swapForCopies && Between(0, 9) == 0) SwapForCopy();
      const char ch = RandomInputChar();
      mInput += ch;
      if (!Call(
              Printable(std::string(1, ch)), [&] { mLexer->Feed(ch); }, [&] { mPlain.Input(ch); }))
        return false;
    }
    if (!Call(
            "flush", [&] { mLexer->End(); }, [&] { mPlain.Flush(); }))
      return false;
    if (!mAddedMidStream) {
      EXPECT_EQ(Stream(mLog), BruteForce(mAdded, mInput)) << Describe();
      if (Stream(mLog) != BruteForce(mAdded, mInput)) return false;
    }
    return true;
  }

 private:
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(mRandom); }

  char RandomInputChar() {
    if (mAnyByte && Between(0, 6) == 0) return static_cast<char>(Between(0, 255));
    // Runs of the first letter reach deep into the long patterns.
    if (mRuns && Between(0, 9) != 0) return mLetters[0];
    return mLetters[static_cast<std::size_t>(Between(0, static_cast<int>(mLetters.size()) - 1))];
  }

  void AddRandomPattern() {
    std::string text;
    if (Between(0, 19) == 0) {
      // Longer than a stack block: giving it back grows the stack.
      text.assign(static_cast<std::size_t>(Between(14, 20)), mLetters[0]);
      text += mLetters.back();
    } else {
      const int length = Between(0, 6);  // 0: an empty pattern, ignored
      for (int i = 0; i < length; ++i)
        text += mLetters[static_cast<std::size_t>(Between(0, static_cast<int>(mLetters.size()) - 1))];
    }
    const int token = ++mNextToken;
    if (!mInput.empty()) mAddedMidStream = true;
    mAdded.emplace_back(text, token);
    mLexer->Add(text.c_str(), token);
    mPlain.Add(text, token);
    mTrace += " add(" + Printable(text) + "," + std::to_string(token) + ")";
  }

  // Replaces the lexer by a copy, or by another lexer assigned from it.
  void SwapForCopy() {
    std::unique_ptr<RecordingLexer> next;
    if (Between(0, 1) == 0) {
      next.reset(new RecordingLexer(*mLexer));
      mTrace += " copy";
    } else {
      Log scratch;
      next.reset(new RecordingLexer(&scratch));
      next->Add("\x01\x02\x03", -1);
      next->Feed('\x01');
      *next = *mLexer;
      next->SetLog(&mLog);
      mTrace += " assign";
    }
    mLexer = std::move(next);
  }

  template <class LexerCall, class PlainCall>
  bool Call(const std::string& label, LexerCall lexerCall, PlainCall plainCall) {
    ++mPlainLog.call;  // the lexer's Feed/End count their own calls
    const std::size_t beforeLexer = tevrin_test::TotalAllocations();
    lexerCall();
    const std::size_t lexerBlocks = tevrin_test::TotalAllocations() - beforeLexer;
    const std::size_t beforePlain = tevrin_test::TotalAllocations();
    plainCall();
    const std::size_t plainBlocks = tevrin_test::TotalAllocations() - beforePlain;
    mTrace += " " + label;

    EXPECT_EQ(mLog.events, mPlainLog.events) << Describe();
    EXPECT_EQ(mLexer->State(), mPlain.Now()) << Describe();
    if (mOptions.countAllocations) {
      EXPECT_EQ(lexerBlocks, plainBlocks) << Describe();
    }
    return mLog.events == mPlainLog.events && mLexer->State() == mPlain.Now() &&
           (!mOptions.countAllocations || lexerBlocks == plainBlocks);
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
  Log mLog{256};
  Log mPlainLog{256};
  std::unique_ptr<RecordingLexer> mLexer;
  PlainLexer mPlain;
  PatternList mAdded;  // in the order added
  std::string mInput;
  std::string mTrace;
  int mNextToken = 0;
  bool mAddedMidStream = false;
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

TEST(SimpLexDifferentialTest, MatchesBothModelsOnFixedPatterns) { RunMany(3000, {}); }

TEST(SimpLexDifferentialTest, MatchesThePlainLexerWithPatternsAddedMidStreamAndCopies) {
  RunOptions options;
  options.addMidStream = true;
  options.swapForCopies = true;
  RunMany(3000, options);
}

TEST(SimpLexDifferentialTest, EachCallAllocatesWhatThePlainLexerAllocates) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  RunOptions options;
  options.addMidStream = true;
  options.countAllocations = true;
  RunMany(1000, options);
}

}  // namespace
