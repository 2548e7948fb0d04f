// SPDX-License-Identifier: MIT
// plain_lexer.h - the lexer's behaviour as a plain step-by-step model, and a
// SimpLex whose Output overrides call back into it by the same script.
//
// PlainLexer tries every pattern in list order with a stack of pending
// characters per call, and after every output makes a state change that
// drops whatever a call back left: the reference the differential test and
// the lexer fuzz target hold SimpLex to. ScriptedLexer and PlainLexer take
// their call backs (Input, Flush, Reset, AddPattern, assignment, a written
// state, a throw) from one ActionSource, by output number, so that both do
// the same thing at the same output as long as their outputs agree.
#ifndef TEVRIN_TESTS_PLAIN_LEXER_H
#define TEVRIN_TESTS_PLAIN_LEXER_H

#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint64_t
#include <memory>   // std::unique_ptr
#include <stdexcept>
#include <string>
#include <utility>  // std::pair, std::swap
#include <vector>

#include "recording_lexer.h"
#include "tevrin/lexer.h"

namespace lexer_test {

using State = std::pair<unsigned int, unsigned int>;

// One call back from an Output override. The text is kept inline, so that
// choosing an action allocates nothing while a call's allocations are counted.
struct Action {
  // kEmpty assigns a lexer without patterns: the list empties mid-call.
  // kChange replaces a record's text or swaps two records, and announces it.
  enum Kind {
    kNothing,
    kInput,
    kInputText,
    kFlush,
    kReset,
    kAddPattern,
    kWriteState,
    kAssign,
    kThrow,
    kEmpty,
    kChange
  };
  Kind kind = kNothing;
  char text[64] = {};
  unsigned int length = 0;  // of text, 1 to 64: enough for an inner input the backward pass takes
  int token = 0;
  unsigned int pick[2] = {};  // raw numbers a written state is made from
};

// What the Output overrides do at output number n (counting every output of
// a lexer's log, those of inner calls too).
class ActionSource {
 public:
  virtual ~ActionSource() = default;
  virtual Action At(std::uint64_t n) const = 0;
};

// The exception a kThrow action throws.
struct Thrown : std::runtime_error {
  Thrown() : std::runtime_error("thrown by an Output override") {}
};

// A state as a derived class might write it, from two raw numbers and the
// pattern lengths: mostly partial matches (of any record, so often not the
// one input would have reached), now and then idle, a start part-way down
// the list, or out of range.
template <class LengthOf>
State PickState(const unsigned int pick[2], unsigned int count, LengthOf lengthOf) {
  const unsigned int index = pick[0] % (count + 2);
  if (pick[1] % 8 == 0) return {index, 0};
  if (index >= count || pick[1] % 8 == 1) return {index, pick[1] % 9};
  const unsigned int length = lengthOf(index);
  return {index, length < 2 ? 1 : 1 + pick[1] % (length - 1)};
}

// A change of a list of `count` records (count > 0) as a derived class may
// make it, from two raw numbers: record `first` gets a new text, or, when
// `second` is an index, trades places with record `second` (both announced
// with PatternsChanged, since the count stays); or, when `second` is
// kInsert, a new record (token kInsertedToken) goes in at `first`, which the
// count tells the lexer without a word.
struct ListChange {
  static constexpr unsigned int kNoSwap = ~0u;
  static constexpr unsigned int kInsert = ~0u - 1;
  static constexpr int kInsertedToken = 77;
  unsigned int first;
  unsigned int second;
};
inline ListChange PickChange(const unsigned int pick[2], unsigned int count) {
  if (pick[1] % 3 == 2) return {pick[0] % (count + 1), ListChange::kInsert};
  const unsigned int first = pick[0] % count;
  if (count < 2 || pick[1] % 3 == 0) return {first, ListChange::kNoSwap};
  return {first, (first + 1 + (pick[1] / 3) % (count - 1)) % count};
}

// A SimpLex whose Output overrides log each output and then do what the
// source says (never from inside a call back, so that nothing recurses
// without end). Assignments take `other`, and only when it has patterns;
// kEmpty assigns a lexer without any.
class ScriptedLexer : public SimpLex {
 public:
  ScriptedLexer(Log* log, const ActionSource* source, const ScriptedLexer* other)
      : mLog(log), mSource(source), mOther(other) {}
  ScriptedLexer(const ScriptedLexer& other) = default;
  ScriptedLexer& operator=(const ScriptedLexer& other) = default;

  void Add(const Tevrin33::KXString& text, int token) { AddPattern(text, token); }
  void AddBatch(const Pattern* records, std::size_t count) { AddPatterns(records, count); }
  State Now() const { return {mPatternIndex, mMatched}; }
  void Write(State state) {
    mPatternIndex = state.first;
    mMatched = state.second;
  }
  // Changes the list as a derived class may, announcing what keeps the count.
  void Change(ListChange change, const Tevrin33::KXString& text) {
    if (change.second == ListChange::kInsert) {
      std::unique_ptr<Pattern> record(new Pattern{text, ListChange::kInsertedToken});
      if (mPatterns.Insert(change.first, record.get())) record.release();
      return;
    }
    if (change.second == ListChange::kNoSwap) {
      static_cast<Pattern*>(mPatterns.Get(change.first))->mText = text;
    } else {
      void* record = mPatterns.Get(change.first);
      mPatterns.Set(change.first, mPatterns.Get(change.second));
      mPatterns.Set(change.second, record);
    }
    PatternsChanged();
  }
  // Removes and deletes record `i`, as a derived class may: the count tells
  // the lexer, without a word.
  void Remove(unsigned int i) {
    delete static_cast<Pattern*>(mPatterns.Get(i));
    mPatterns.Remove(i);
  }
  // Gives record `i` another text without PatternsChanged(): the contract
  // broken, as a release build must survive.
  void SetTextUnannounced(unsigned int i, const Tevrin33::KXString& text) {
    static_cast<Pattern*>(mPatterns.Get(i))->mText = text;
  }
  using SimpLex::PatternsChanged;
  unsigned int PatternCount() const { return mPatterns.Count(); }
  const Pattern& PatternAt(unsigned int i) const { return *static_cast<const Pattern*>(mPatterns.Get(i)); }
  void SetLog(Log* log) { mLog = log; }
  void SetSource(const ActionSource* source) { mSource = source; }
  void SetOther(const ScriptedLexer* other) { mOther = other; }
  // Whether a call back since the last ask allocated (AddPattern, assignment,
  // the exception thrown).
  bool TakeAllocatingCallBack() {
    const bool any = mAllocating;
    mAllocating = false;
    return any;
  }

 protected:
  void Output(int token) override {
    mLog->events.push_back({true, token, mLog->call, mPatternIndex, mMatched});
    Act();
  }
  void Output(char ch) override {
    mLog->events.push_back({false, static_cast<unsigned char>(ch), mLog->call, mPatternIndex, mMatched});
    Act();
  }

 private:
  void Act() {
    if (mSource == nullptr || mInside) return;
    const Action action = mSource->At(mLog->events.size() - 1);
    mInside = true;
    struct Leave {
      bool& inside;
      ~Leave() { inside = false; }
    } leave{mInside};
    switch (action.kind) {
      case Action::kNothing:
        break;
      case Action::kInput:
        Input(action.text[0]);
        break;
      case Action::kInputText:
        Input(action.text, action.length);
        break;
      case Action::kFlush:
        Flush();
        break;
      case Action::kReset:
        Reset();
        break;
      case Action::kAddPattern:
        mAllocating = true;
        AddPattern(Tevrin33::KXString(action.text, action.length), action.token);
        break;
      case Action::kWriteState:
        // A derived class writes states of its own pattern list.
        if (mPatterns.Count() != 0)
          Write(PickState(action.pick, mPatterns.Count(),
                          [this](unsigned int i) { return PatternAt(i).mText.Length(); }));
        break;
      case Action::kAssign:
        if (mOther == nullptr || mOther == this || mOther->PatternCount() == 0) break;
        mAllocating = true;
        SimpLex::operator=(*mOther);
        break;
      case Action::kThrow:
        mAllocating = true;  // the exception's message
        throw Thrown();
      case Action::kEmpty: {
        mAllocating = true;
        const SimpLex empty;
        SimpLex::operator=(empty);
        break;
      }
      case Action::kChange:
        if (mPatterns.Count() == 0) break;
        mAllocating = true;
        Change(PickChange(action.pick, mPatterns.Count()),
               tevrin_test::WithBytes(std::string(action.text, action.length)));
        break;
    }
  }

  Log* mLog;
  const ActionSource* mSource;
  const ScriptedLexer* mOther;
  bool mInside = false;
  bool mAllocating = false;
};

// The lexer's steps one pattern at a time, without any shortcut.
class PlainLexer {
 public:
  using PatternList = std::vector<std::pair<std::string, int>>;

  PlainLexer(Log* log, const ActionSource* source, const PlainLexer* other)
      : mLog(log), mSource(source), mOther(other) {}

  void Add(const std::string& text, int token) {
    if (text.empty()) return;
    std::size_t position = 0;
    while (position < mPatterns.size() && text.size() < mPatterns[position].first.size()) ++position;
    mPatterns.insert(mPatterns.begin() + static_cast<std::ptrdiff_t>(position), {text, token});
    // A 32-bit index; one that names no record stops at 2^32 - 1.
    if (mMatched > 0 && position <= mIndex && mIndex < 0xFFFFFFFFu) ++mIndex;
  }

  void Input(char ch) {
    if (mPatterns.empty()) {
      Emit(false, static_cast<unsigned char>(ch));
      return;
    }
    // Only a partial match, or a start part-way down the list, goes on.
    if (mMatched == 0 ? mIndex >= mPatterns.size() : !IsPartialMatch()) mIndex = mMatched = 0;
    std::string stack(1, ch);  // the top at the back
    while (!stack.empty()) {
      const unsigned char top = static_cast<unsigned char>(stack.back());
      if (mIndex == mPatterns.size()) {  // a call back emptied the list
        stack.pop_back();
        Emit(false, top);
        mIndex = mMatched = 0;
        continue;
      }
      const std::string& text = mPatterns[mIndex].first;
      if (top != 0 && static_cast<unsigned char>(text[mMatched]) == top) {  // NUL never matches
        stack.pop_back();
        if (++mMatched == text.size()) {
          Emit(true, mPatterns[mIndex].second);
          mIndex = mMatched = 0;
        }
        continue;
      }
      while (mMatched > 0) stack.push_back(text[--mMatched]);
      if (++mIndex == mPatterns.size()) {
        const unsigned char first = static_cast<unsigned char>(stack.back());
        stack.pop_back();
        Emit(false, first);
        mIndex = mMatched = 0;
      }
    }
  }
  void Input(const char* text, std::size_t length) {
    if (text == nullptr) return;
    for (std::size_t i = 0; i < length; ++i) Input(text[i]);
  }

  void Flush() {
    while (IsPartialMatch()) {
      const std::string held = mPatterns[mIndex].first.substr(0, mMatched);
      mMatched = 0;
      std::size_t from = 0;
      if (++mIndex == mPatterns.size()) {
        Emit(false, static_cast<unsigned char>(held[0]));
        mIndex = mMatched = 0;
        from = 1;
      }
      for (std::size_t i = from; i < held.size(); ++i) Input(held[i]);
    }
    mIndex = mMatched = 0;
  }

  void Reset() { mIndex = mMatched = 0; }
  void Write(State state) {
    mIndex = state.first;
    mMatched = state.second;
  }
  void AssignFrom(const PlainLexer& other) {
    if (&other == this) return;
    mPatterns = other.mPatterns;
    mIndex = other.mIndex;
    mMatched = other.mMatched;
  }
  // Takes over a list (in list order) and a state, as a lexer left so holds them.
  void Reload(const PatternList& patterns, State state) {
    mPatterns = patterns;
    Write(state);
  }
  void Remove(unsigned int i) { mPatterns.erase(mPatterns.begin() + i); }
  void Change(ListChange change, const std::string& text) {
    if (change.second == ListChange::kInsert)
      mPatterns.insert(mPatterns.begin() + change.first, {text, ListChange::kInsertedToken});
    else if (change.second == ListChange::kNoSwap)
      mPatterns[change.first].first = text;
    else
      std::swap(mPatterns[change.first], mPatterns[change.second]);
  }
  void SetLog(Log* log) { mLog = log; }
  void SetOther(const PlainLexer* other) { mOther = other; }
  // The model of a Scan or Finish call, where no Output override runs: the
  // call backs are off until the source is set again.
  void SetSource(const ActionSource* source) { mSource = source; }
  const ActionSource* Source() const { return mSource; }

  State Now() const { return {static_cast<unsigned int>(mIndex), static_cast<unsigned int>(mMatched)}; }
  const PatternList& Patterns() const { return mPatterns; }
  unsigned int PatternCount() const { return static_cast<unsigned int>(mPatterns.size()); }
  unsigned int LengthOf(unsigned int index) const {
    return static_cast<unsigned int>(mPatterns[index].first.size());
  }

 private:
  bool IsPartialMatch() const {
    return mMatched > 0 && mIndex < mPatterns.size() && mMatched < mPatterns[mIndex].first.size();
  }

  void Emit(bool isToken, int value) {
    mLog->events.push_back(
        {isToken, value, mLog->call, static_cast<unsigned int>(mIndex), static_cast<unsigned int>(mMatched)});
    if (mSource == nullptr || mInside) return;
    const Action action = mSource->At(mLog->events.size() - 1);
    mInside = true;
    struct Leave {
      bool& inside;
      ~Leave() { inside = false; }
    } leave{mInside};
    switch (action.kind) {
      case Action::kNothing:
        break;
      case Action::kInput:
        Input(action.text[0]);
        break;
      case Action::kInputText:
        Input(action.text, action.length);
        break;
      case Action::kFlush:
        Flush();
        break;
      case Action::kReset:
        Reset();
        break;
      case Action::kAddPattern:
        // As a KXString of the text would hold it: up to a NUL.
        Add(std::string(action.text, action.length).c_str(), action.token);
        break;
      case Action::kWriteState:
        if (!mPatterns.empty())
          Write(PickState(action.pick, PatternCount(), [this](unsigned int i) { return LengthOf(i); }));
        break;
      case Action::kAssign:
        if (mOther == nullptr || mOther == this || mOther->mPatterns.empty()) break;
        AssignFrom(*mOther);
        break;
      case Action::kThrow:
        throw Thrown();
      case Action::kEmpty:
        mPatterns.clear();
        mIndex = mMatched = 0;
        break;
      case Action::kChange:
        if (mPatterns.empty()) break;
        Change(PickChange(action.pick, PatternCount()), std::string(action.text, action.length));
        break;
    }
  }

  Log* mLog;
  const ActionSource* mSource;
  const PlainLexer* mOther;
  PatternList mPatterns;  // in list order
  std::size_t mIndex = 0;
  std::size_t mMatched = 0;
  bool mInside = false;
};

}  // namespace lexer_test

#endif  // TEVRIN_TESTS_PLAIN_LEXER_H
