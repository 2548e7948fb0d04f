// SPDX-License-Identifier: MIT
// Fuzz target for SimpLex: random patterns over a small alphabet drawn from
// the whole 8-bit range (NUL included, inside texts too), input fed one
// character at a time and in buffers, Flush, Reset, states written as a
// derived class may write them, patterns added mid-match, lists changed
// keeping their count (announced), batches added with AddPatterns (which
// the model adds one by one), copies and assignments mid-stream, and Output
// overrides that call back into the lexer (Input, Flush, Reset,
// AddPattern, assignment, one that empties the list, a change of the list, a
// written state) or throw; records removed and as many added (the count
// restored), written indexes near 2^32, a long pattern whose held characters
// give many batches, and a text changed without PatternsChanged() followed
// by Scan and Finish, whose runs must stay inside the texts. Every call is compared with the plain
// step-by-step lexer, which follows the same call backs: each output, the
// call it arrives in and the state it sees, the state after the call,
// whether the call threw, and the pattern list. The match interface (Scan
// and Finish, in buffers of any length, mixed with the rest on the same
// stream) is held to the model fed the same characters one at a time with
// its call backs off, as no Output override runs there.
#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint8_t, std::uint64_t
#include <cstring>  // std::memcmp
#include <optional>
#include <string>
#include <vector>

#include "event_sink.h"  // Scan and Finish results as the model's events
#include "fuzz_support.h"
#include "plain_lexer.h"  // the step-by-step lexer of the lexer tests, the model
#include "tevrin/lexer.h"

namespace {

using lexer_test::Action;
using lexer_test::Log;
using lexer_test::PlainLexer;
using lexer_test::ScriptedLexer;
using lexer_test::State;
using lexer_test::Thrown;

// The call backs of a run: a table read from the input, one entry for every
// `every`-th output, taken in turn.
class TableSource : public lexer_test::ActionSource {
 public:
  void Add(const Action& action) { mActions.push_back(action); }
  void SetEvery(unsigned int every) { mEvery = every; }

  // None past the first kActingOutputs outputs: a cycle of call backs that
  // each leave a partial match (assigning a lexer in one, after another
  // emptied the list) would otherwise keep a Flush settling for ever, in the
  // model as in the lexer.
  Action At(std::uint64_t n) const override {
    if (mActions.empty() || n % mEvery != 0 || n >= kActingOutputs) return Action();
    return mActions[(n / mEvery) % mActions.size()];
  }

 private:
  static constexpr std::uint64_t kActingOutputs = 2048;
  std::vector<Action> mActions;
  unsigned int mEvery = 1;
};

// The lexer and its model, with a log each.
struct Pair {
  Log lexerLog{1 << 12};
  Log plainLog{1 << 12};
  std::optional<ScriptedLexer> lexer;
  std::optional<PlainLexer> plain;
  std::size_t checked = 0;  // events already compared
  bool longAdded = false;   // AddLong's one pattern
};

class LexerFuzz {
 public:
  enum class Op {
    InputChar,
    AddPattern,  // mid-match too
    InputBuffer,
    Flush,
    Reset,
    WriteState,   // as a derived class may write it
    Copy,         // a copy constructed mid-stream
    Assign,       // mid-stream, to itself included
    Recreate,     // a lexer destroyed and a new one in its place
    ChangeList,   // a text replaced or records swapped (announced), or one inserted
    AddPatterns,  // a batch, which the model adds one by one
    ScanBuffer,   // the match interface
    Finish,
    RemoveAndAdd,  // records removed and as many added: the count restored
    AddLong,       // a pattern of hundreds of characters: many batches of held ones
    NotAnnounced,  // a text replaced without PatternsChanged(), then Scan and Finish
    Count
  };
  static constexpr tevrin_fuzz::Weighted<Op> kOperations[] = {
      {Op::InputChar, 7}, {Op::AddPattern, 1},   {Op::InputBuffer, 1}, {Op::Flush, 1},
      {Op::Reset, 1},     {Op::WriteState, 1},   {Op::Copy, 1},        {Op::Assign, 1},
      {Op::Recreate, 1},  {Op::ChangeList, 1},   {Op::AddPatterns, 1}, {Op::ScanBuffer, 3},
      {Op::Finish, 1},    {Op::RemoveAndAdd, 1}, {Op::AddLong, 1},     {Op::NotAnnounced, 1},
  };

  explicit LexerFuzz(tevrin_fuzz::OpReader& in) : mIn(in) {
    // The alphabet: a few characters from the whole 8-bit range.
    const unsigned int size = 2 + mIn.Below(3);
    for (unsigned int i = 0; i < size; ++i) mAlphabet.push_back(static_cast<char>(mIn.Byte()));
    // The call backs: none, or a few actions at every n-th output.
    const unsigned int actions = mIn.Below(5);
    mSource.SetEvery(1 + mIn.Below(4));
    for (unsigned int i = 0; i < actions; ++i) mSource.Add(ReadAction());
    for (unsigned int l = 0; l < kLexers; ++l) Recreate(l);
  }

  // Every operation names one of the lexers.
  void Apply(Op op) {
    const unsigned int l = mIn.Below(kLexers);
    switch (op) {
      case Op::InputChar:
        return InputChar(l);
      case Op::AddPattern:
        return AddPattern(l);
      case Op::InputBuffer:
        return InputBuffer(l);
      case Op::Flush:
        return Call(
            l, [](ScriptedLexer& lexer) { lexer.Flush(); }, [](PlainLexer& plain) { plain.Flush(); });
      case Op::Reset:
        return Call(
            l, [](ScriptedLexer& lexer) { lexer.Reset(); }, [](PlainLexer& plain) { plain.Reset(); });
      case Op::WriteState:
        return WriteState(l);
      case Op::Copy:
        return Copy(l);
      case Op::Assign:
        return Assign(l);
      case Op::ChangeList:
        return ChangeList(l);
      case Op::AddPatterns:
        return AddPatterns(l);
      case Op::ScanBuffer:
        return ScanBuffer(l);
      case Op::Finish:
        return Finish(l);
      case Op::RemoveAndAdd:
        return RemoveAndAdd(l);
      case Op::AddLong:
        return AddLong(l);
      case Op::NotAnnounced:
        return NotAnnounced(l);
      case Op::Recreate:
      case Op::Count:
        return Recreate(l);
    }
  }

  // Both lexers against their models: outputs, state and patterns.
  void Check() {
    for (unsigned int l = 0; l < kLexers; ++l) Check(l);
  }

 private:
  static constexpr unsigned int kLexers = 2;
  static constexpr unsigned int kMostPatterns = 24;

  char Character() {
    const std::uint8_t b = mIn.Byte();
    // Now and then a character from outside the alphabet.
    return (b & 0xF0) == 0xF0 ? static_cast<char>(mIn.Byte()) : mAlphabet[b % mAlphabet.size()];
  }

  Action ReadAction() {
    Action action;
    action.kind = static_cast<Action::Kind>(1 + mIn.Below(Action::kChange));
    action.length = 1 + mIn.Below(5);
    for (unsigned int k = 0; k < action.length; ++k) action.text[k] = Character();
    action.token = 100 + static_cast<int>(mIn.Below(50));
    action.pick[0] = mIn.Byte();
    action.pick[1] = mIn.Byte();
    return action;
  }

  // A lexer destroyed, mid-stream or not, and a new one in its place.
  void Recreate(unsigned int l) {
    Pair& pair = mPairs[l];
    pair.lexer.emplace(&pair.lexerLog, &mSource, nullptr);
    pair.plain.emplace(&pair.plainLog, &mSource, nullptr);
    pair.longAdded = false;
    Relink();
  }
  // Each lexer assigns from the other one in its call backs.
  void Relink() {
    for (unsigned int l = 0; l < kLexers; ++l) {
      Pair& pair = mPairs[l];
      Pair& other = mPairs[1 - l];
      if (!pair.lexer || !other.lexer) continue;
      pair.lexer->SetLog(&pair.lexerLog);
      pair.lexer->SetOther(&*other.lexer);
      pair.plain->SetLog(&pair.plainLog);
      pair.plain->SetOther(&*other.plain);
    }
  }

  // One call on lexer `l` and its model, compared.
  template <class LexerCall, class PlainCall>
  void Call(unsigned int l, LexerCall lexerCall, PlainCall plainCall) {
    Pair& pair = mPairs[l];
    ++pair.lexerLog.call;
    ++pair.plainLog.call;
    bool lexerThrew = false;
    bool plainThrew = false;
    try {
      lexerCall(*pair.lexer);
    } catch (const Thrown&) {
      lexerThrew = true;
    }
    try {
      plainCall(*pair.plain);
    } catch (const Thrown&) {
      plainThrew = true;
    }
    FUZZ_CHECK(lexerThrew == plainThrew);
    Check(l);
  }

  void Check(unsigned int l) {
    Pair& pair = mPairs[l];
    FUZZ_CHECK(pair.lexerLog.events.size() == pair.plainLog.events.size());
    for (std::size_t k = pair.checked; k < pair.lexerLog.events.size(); ++k)
      FUZZ_CHECK(pair.lexerLog.events[k] == pair.plainLog.events[k]);
    pair.checked = pair.lexerLog.events.size();
    FUZZ_CHECK(pair.lexer->Now() == pair.plain->Now());
    FUZZ_CHECK(pair.lexer->PatternCount() == pair.plain->PatternCount());
    for (unsigned int i = 0; i < pair.plain->PatternCount(); ++i) {
      const SimpLex::Pattern& p = pair.lexer->PatternAt(i);
      FUZZ_CHECK(p.mToken == pair.plain->Patterns()[i].second);
      const std::string& text = pair.plain->Patterns()[i].first;
      FUZZ_CHECK(p.mText.Length() == text.size() &&
                 std::memcmp(p.mText.Access(), text.data(), text.size()) == 0);
    }
  }

  // AddPattern, also mid-match. A NUL in the text ends it, or, as a derived
  // class may write it, stays inside it.
  void AddPattern(unsigned int l) {
    Pair& pair = mPairs[l];
    if (pair.plain->PatternCount() >= kMostPatterns) return;
    std::string text;
    const unsigned int code = mIn.Below(14);
    const unsigned int length = code % 7;
    for (unsigned int k = 0; k < length; ++k) text.push_back(Character());
    if (code < 7) text = text.c_str();
    const int token = static_cast<int>(mIn.Below(64)) - 8;
    pair.lexer->Add(tevrin_test::WithBytes(text), token);
    pair.plain->Add(text, token);
    Check(l);
  }

  // A batch of up to 8 texts (empty ones and NULs inside among them), also
  // mid-match; the model adds them one by one.
  void AddPatterns(unsigned int l) {
    Pair& pair = mPairs[l];
    const unsigned int size = mIn.Below(9);
    std::vector<SimpLex::Pattern> batch;
    std::vector<std::string> texts;
    for (unsigned int i = 0; i < size; ++i) {
      std::string text;
      const unsigned int length = mIn.Below(7);
      for (unsigned int k = 0; k < length; ++k) text.push_back(Character());
      batch.push_back({tevrin_test::WithBytes(text), static_cast<int>(mIn.Below(64)) - 8});
      texts.push_back(text);
    }
    if (pair.plain->PatternCount() + size > kMostPatterns) return;
    pair.lexer->AddBatch(batch.data(), batch.size());
    for (std::size_t i = 0; i < batch.size(); ++i) pair.plain->Add(texts[i], batch[i].mToken);
    Check(l);
  }

  void InputChar(unsigned int l) {
    const char ch = Character();
    Call(
        l, [ch](ScriptedLexer& lexer) { lexer.Input(ch); }, [ch](PlainLexer& plain) { plain.Input(ch); });
  }

  // A whole buffer, NUL included; now and then a null one.
  void InputBuffer(unsigned int l) {
    std::string text;
    const unsigned int length = mIn.Below(17);
    for (unsigned int k = 0; k < length; ++k) text.push_back(Character());
    const char* data = mIn.Below(16) == 0 ? nullptr : text.data();
    Call(
        l, [&](ScriptedLexer& lexer) { lexer.Input(data, text.size()); },
        [&](PlainLexer& plain) { plain.Input(data, text.size()); });
  }

  // Scan of a buffer of any length, NUL included, against the model fed its
  // characters one at a time without call backs.
  void ScanBuffer(unsigned int l) {
    std::string text;
    const unsigned int length = mIn.Below(4) == 0 ? mIn.Below(400) : mIn.Below(17);
    // Now and then a run of one character, which reaches deep into a long
    // pattern.
    const bool run = mIn.Below(4) == 0;
    const char first = Character();
    for (unsigned int k = 0; k < length; ++k) text.push_back(run ? first : Character());
    const char* data = mIn.Below(16) == 0 ? nullptr : text.data();
    Matched(
        l,
        [&](ScriptedLexer& lexer, Sink& sink) {
          sink.Given(data, text.size());
          lexer.Scan(data, text.size(), sink);
        },
        [&](PlainLexer& plain) { plain.Input(data, text.size()); });
  }
  void Finish(unsigned int l) {
    Matched(
        l, [](ScriptedLexer& lexer, Sink& sink) { lexer.Finish(sink); },
        [](PlainLexer& plain) { plain.Flush(); });
  }
  using Sink = lexer_test::EventSink<ScriptedLexer>;
  template <class LexerCall, class PlainCall>
  void Matched(unsigned int l, LexerCall lexerCall, PlainCall plainCall) {
    Pair& pair = mPairs[l];
    const lexer_test::ActionSource* const source = pair.plain->Source();
    pair.plain->SetSource(nullptr);
    Call(
        l,
        [&](ScriptedLexer& lexer) {
          Sink sink(&pair.lexerLog, lexer);
          lexerCall(lexer, sink);
          FUZZ_CHECK(sink.inBounds);
        },
        plainCall);
    pair.plain->SetSource(source);
  }

  // A state as a derived class may write it, in range or not.
  void WriteState(unsigned int l) {
    Pair& pair = mPairs[l];
    const unsigned int pick[2] = {mIn.Byte(), mIn.Byte()};
    State state = lexer_test::PickState(pick, pair.plain->PatternCount(),
                                        [&](unsigned int i) { return pair.plain->LengthOf(i); });
    // Now and then an index near 2^32, which the adds move up to 2^32 - 1.
    if (mIn.Below(4) == 0) state = {0xFFFFFFFFu - mIn.Below(4), 1 + pick[1] % 4};
    pair.lexer->Write(state);
    pair.plain->Write(state);
  }

  // The list changed as a derived class may (announced when the count
  // stays); often out of length order afterwards.
  void ChangeList(unsigned int l) {
    Pair& pair = mPairs[l];
    const unsigned int pick[2] = {mIn.Byte(), mIn.Byte()};
    std::string text;
    const unsigned int length = 1 + mIn.Below(6);
    for (unsigned int k = 0; k < length; ++k) text.push_back(Character());
    if (pair.plain->PatternCount() == 0) return;
    const lexer_test::ListChange change = lexer_test::PickChange(pick, pair.plain->PatternCount());
    pair.lexer->Change(change, tevrin_test::WithBytes(text));
    pair.plain->Change(change, text);
    Check(l);
  }

  // Up to three records removed and deleted (the count tells the lexer),
  // then as many added by AddPattern or in one AddPatterns batch: the count
  // is back where it was, the list another.
  void RemoveAndAdd(unsigned int l) {
    Pair& pair = mPairs[l];
    if (pair.plain->PatternCount() == 0) return;
    // A character first, so that the lexer has read the list since any
    // change before (an insertion that the removals would undo keeps the
    // count, which only an announcement could tell it).
    InputChar(l);
    const unsigned int count = pair.plain->PatternCount();
    if (count == 0) return;
    const unsigned int removed = 1 + mIn.Below(count < 3 ? count : 3);
    for (unsigned int k = 0; k < removed; ++k) {
      const unsigned int i = mIn.Below(pair.plain->PatternCount());
      pair.lexer->Remove(i);
      pair.plain->Remove(i);
    }
    const bool batch = mIn.Below(2) == 0;
    std::vector<SimpLex::Pattern> records;
    std::vector<std::string> texts;
    for (unsigned int k = 0; k < removed; ++k) {
      std::string text;
      for (unsigned int n = 1 + mIn.Below(6); n > 0; --n) text.push_back(Character());
      const int token = static_cast<int>(mIn.Below(64)) - 8;
      if (batch) {
        records.push_back({tevrin_test::WithBytes(text), token});
        texts.push_back(text);
      } else {
        pair.lexer->Add(tevrin_test::WithBytes(text), token);
        pair.plain->Add(text, token);
      }
    }
    if (batch) {
      pair.lexer->AddBatch(records.data(), records.size());
      for (std::size_t i = 0; i < records.size(); ++i) pair.plain->Add(texts[i], records[i].mToken);
    }
    Check(l);
  }

  // One pattern of 100 to 500 characters, a run of one character and another
  // after it: held, its characters give Scan and Finish many batches.
  void AddLong(unsigned int l) {
    Pair& pair = mPairs[l];
    if (pair.plain->PatternCount() >= kMostPatterns || pair.longAdded) return;
    pair.longAdded = true;
    std::string text(100 + mIn.Below(401), Character());
    text.push_back(Character());
    const int token = static_cast<int>(mIn.Below(64)) - 8;
    pair.lexer->Add(tevrin_test::WithBytes(text), token);
    pair.plain->Add(text, token);
    Check(l);
  }

  // A record given another text without PatternsChanged(), against the
  // contract, then Scan and Finish: the results may be wrong, but every run
  // handed to the sink lies inside the given text or a record's current
  // text. Then the change is announced and the lexer reset, and the model
  // takes the same list and state. (Debug builds would abort instead.)
  void NotAnnounced(unsigned int l) {
    Pair& pair = mPairs[l];
    const unsigned int count = pair.plain->PatternCount();
    std::string text;
    for (unsigned int n = 1 + mIn.Below(8); n > 0; --n) text.push_back(Character());
    std::string given;
    const bool run = mIn.Below(2) == 0;
    const char first = Character();
    for (unsigned int n = mIn.Below(4) == 0 ? mIn.Below(600) : mIn.Below(17); n > 0; --n)
      given.push_back(run ? first : Character());
    if (count == 0 || TEVRIN_TEST_LEXER_CHECKS_CHANGES) return;
    const unsigned int i = mIn.Below(count);
    const Tevrin33::KXString changed = tevrin_test::WithBytes(text);
    pair.lexer->SetTextUnannounced(i, changed);
    Log scratch(16);
    Sink sink(&scratch, *pair.lexer);
    sink.Given(given.data(), given.size());
    pair.lexer->Scan(given.data(), given.size(), sink);
    sink.Given(nullptr, 0);
    pair.lexer->Finish(sink);
    FUZZ_CHECK(sink.inBounds);
    pair.lexer->PatternsChanged();
    pair.lexer->Reset();
    pair.plain->Change({i, lexer_test::ListChange::kNoSwap}, text);
    pair.plain->Reset();
    Check(l);
  }

  // A copy constructed mid-stream takes the place of lexer l.
  void Copy(unsigned int l) {
    const unsigned int from = mIn.Below(kLexers);
    if (from == l) return;
    mPairs[l].lexer.emplace(*mPairs[from].lexer);
    mPairs[l].plain.emplace(*mPairs[from].plain);
    Relink();
    Check(l);
  }

  // Assignment mid-stream, to itself included.
  void Assign(unsigned int l) {
    const unsigned int from = mIn.Below(kLexers);
    *mPairs[l].lexer = *mPairs[from].lexer;
    mPairs[l].plain->AssignFrom(*mPairs[from].plain);
    Relink();
    Check(l);
  }

  tevrin_fuzz::OpReader& mIn;
  std::string mAlphabet;
  TableSource mSource;
  Pair mPairs[kLexers];
};

}  // namespace

TEVRIN_FUZZ_TARGET(LexerFuzz)
