// Fuzz target for SimpLex: random patterns over a small alphabet drawn from
// the whole 8-bit range (NUL included), random input fed one character at a
// time, Flush, Reset, and copies taken mid-stream, checked against a
// brute-force longest-match model; patterns are also added mid-match. Every
// output is compared, and so is the call in which it arrives: the model gives
// each call the outputs that the characters seen so far settle, and no others.
#include <algorithm>  // std::find
#include <cstddef>    // std::size_t
#include <cstdint>    // std::uint8_t
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tevrin/lexer.h"

namespace {

// One output: a token, or a character passed through (as its 8-bit value).
struct Out {
  bool token;
  int value;
  bool operator==(const Out& other) const { return token == other.token && value == other.value; }
};

// A lexer that records its outputs and opens AddPattern and its state.
class RecordingLexer : public SimpLex {
 public:
  RecordingLexer() = default;
  RecordingLexer(const RecordingLexer& other) : SimpLex(other) {}
  RecordingLexer& operator=(const RecordingLexer& other) {
    SimpLex::operator=(other);
    return *this;
  }

  void Add(const Tevrin33::KXString& text, int token) { AddPattern(text, token); }
  std::vector<Out> Take() {
    std::vector<Out> outputs;
    outputs.swap(mOutputs);
    return outputs;
  }

  unsigned int PatternCount() const { return mPatterns.Count(); }
  const Pattern& PatternAt(unsigned int i) const { return *static_cast<const Pattern*>(mPatterns.Get(i)); }
  unsigned int Index() const { return mPatternIndex; }
  unsigned int Matched() const { return mMatched; }

 protected:
  void Output(int token) override { mOutputs.push_back(Out{true, token}); }
  void Output(char ch) override { mOutputs.push_back(Out{false, static_cast<unsigned char>(ch)}); }

 private:
  std::vector<Out> mOutputs;
};

struct PatternModel {
  std::string text;
  int token;
  int id;  // tells records with equal texts apart
};

// What a lexer should hold: its patterns in list order, the characters from
// the current start position on that nothing has settled yet, and the
// patterns added while those were pending in front of the one being tried,
// which this start position never tries (the lexer keeps to its record).
struct LexerModel {
  std::vector<PatternModel> patterns;
  std::string pending;
  std::vector<int> passedOver;
  int nextId = 0;

  bool PassedOver(const PatternModel& p) const {
    return std::find(passedOver.begin(), passedOver.end(), p.id) != passedOver.end();
  }

  // The pattern being tried at the current start position: the first one
  // still tried there that the pending characters begin without ending.
  std::size_t Current() const {
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      const PatternModel& p = patterns[i];
      if (!PassedOver(p) && p.text.size() > pending.size() && p.text.compare(0, pending.size(), pending) == 0)
        return i;
    }
    return patterns.size();
  }

  void Add(const std::string& text, int token) {
    if (text.empty()) return;
    std::size_t at = 0;
    while (at < patterns.size() && text.size() < patterns[at].text.size()) ++at;
    if (!pending.empty() && at <= Current()) passedOver.push_back(nextId);
    patterns.insert(patterns.begin() + static_cast<std::ptrdiff_t>(at), PatternModel{text, token, nextId++});
  }

  void Drop() {
    pending.clear();
    passedOver.clear();
  }

  // Settles what the pending characters decide. At each start position the
  // patterns are tried in list order: one whose whole text follows wins, one
  // that differs somewhere fails, and one that runs past the characters seen
  // leaves everything from here on pending, unless this is the end of the
  // input, where it fails too. When all fail, the character passes through.
  std::vector<Out> Settle(bool atEnd) {
    std::vector<Out> outputs;
    std::size_t start = 0;
    while (start < pending.size()) {
      bool settled = false;
      for (const PatternModel& p : patterns) {
        if (start == 0 && PassedOver(p)) continue;
        std::size_t k = 0;
        while (k < p.text.size() && start + k < pending.size() &&
               static_cast<unsigned char>(pending[start + k]) == static_cast<unsigned char>(p.text[k]))
          ++k;
        if (k == p.text.size()) {
          outputs.push_back(Out{true, p.token});
          start += k;
          settled = true;
          break;
        }
        if (start + k < pending.size() || atEnd) continue;
        if (start > 0) passedOver.clear();
        pending.erase(0, start);
        return outputs;
      }
      if (!settled) {
        outputs.push_back(Out{false, static_cast<unsigned char>(pending[start])});
        ++start;
      }
    }
    Drop();
    return outputs;
  }
};

class LexerFuzz {
 public:
  explicit LexerFuzz(tevrin_fuzz::OpReader& in) : mIn(in) {
    // The alphabet: a few characters from the whole 8-bit range.
    const unsigned int size = 2 + mIn.Below(3);
    for (unsigned int i = 0; i < size; ++i) mAlphabet.push_back(static_cast<char>(mIn.Byte()));
    for (auto& lexer : mLexers) lexer.emplace();
  }

  void Run() {
    while (mIn.More()) {
      Step();
      Check();
    }
  }

 private:
  static constexpr unsigned int kLexers = 2;
  static constexpr std::size_t kMostPatterns = 24;

  char Character() {
    const std::uint8_t b = mIn.Byte();
    // Now and then a character from outside the alphabet.
    return (b & 0xF0) == 0xF0 ? static_cast<char>(mIn.Byte()) : mAlphabet[b % mAlphabet.size()];
  }

  void Compare(unsigned int l, const std::vector<Out>& expected) {
    const std::vector<Out> got = mLexers[l]->Take();
    FUZZ_CHECK(got.size() == expected.size());
    for (std::size_t k = 0; k < got.size(); ++k) FUZZ_CHECK(got[k] == expected[k]);
  }

  void Step() {
    const unsigned int op = mIn.Below(16);
    const unsigned int l = mIn.Below(kLexers);
    RecordingLexer& lexer = *mLexers[l];
    LexerModel& model = mModels[l];
    switch (op) {
      case 0: {  // AddPattern, also mid-match; the text may hold a NUL, which ends it
        if (model.patterns.size() >= kMostPatterns) break;
        std::string text;
        const unsigned int length = mIn.Below(6);
        for (unsigned int k = 0; k < length; ++k) text.push_back(Character());
        const int token = static_cast<int>(mIn.Below(64)) - 8;
        lexer.Add(Tevrin33::KXString(text.c_str()), token);
        model.Add(text.c_str(), token);
        break;
      }
      case 1:  // Flush, idle or not
        lexer.Flush();
        Compare(l, model.Settle(true));
        break;
      case 2:  // Reset drops what is held back
        lexer.Reset();
        model.Drop();
        Compare(l, {});
        break;
      case 3: {  // a copy constructed mid-stream
        const unsigned int from = mIn.Below(kLexers);
        if (from == l) break;
        mLexers[l].emplace(*mLexers[from]);
        model = mModels[from];
        break;
      }
      case 4: {  // assignment mid-stream, to itself included
        const unsigned int from = mIn.Below(kLexers);
        lexer = *mLexers[from];
        model = LexerModel(mModels[from]);
        Compare(l, {});
        break;
      }
      case 5:  // a lexer destroyed mid-stream, and a new one
        mLexers[l].reset();
        mLexers[l].emplace();
        model = LexerModel{};
        break;
      default: {  // Input, one character at a time
        const char ch = Character();
        lexer.Input(ch);
        model.pending.push_back(ch);
        Compare(l, model.Settle(false));
        break;
      }
    }
  }

  // The state between calls is the pair (pattern index, matched): idle, or
  // the pending characters as the start of the pattern being tried.
  void Check() {
    for (unsigned int l = 0; l < kLexers; ++l) {
      const RecordingLexer& lexer = *mLexers[l];
      const LexerModel& model = mModels[l];
      FUZZ_CHECK(lexer.PatternCount() == model.patterns.size());
      for (unsigned int i = 0; i < model.patterns.size(); ++i) {
        const SimpLex::Pattern& p = lexer.PatternAt(i);
        FUZZ_CHECK(p.mToken == model.patterns[i].token);
        FUZZ_CHECK(p.mText == model.patterns[i].text.c_str());
      }
      FUZZ_CHECK(lexer.Matched() == model.pending.size());
      if (model.pending.empty()) {
        FUZZ_CHECK(lexer.Index() == 0);
      } else {
        FUZZ_CHECK(lexer.Index() == model.Current());
        FUZZ_CHECK(lexer.Index() < model.patterns.size());
      }
    }
  }

  tevrin_fuzz::OpReader& mIn;
  std::string mAlphabet;
  std::optional<RecordingLexer> mLexers[kLexers];
  LexerModel mModels[kLexers];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tevrin_fuzz::OpReader in(data, size);
  LexerFuzz fuzz(in);
  fuzz.Run();
  return 0;
}
