// SPDX-License-Identifier: MIT
// recording_lexer.h - a lexer for the tests that records every output with
// the call it arrived in and the state the lexer showed at that moment.
#ifndef TEVRIN_TESTS_RECORDING_LEXER_H
#define TEVRIN_TESTS_RECORDING_LEXER_H

#include <cstddef>  // std::size_t
#include <string>
#include <utility>  // std::pair
#include <vector>

#include "string_probe.h"
#include "tevrin/lexer.h"

// Whether the library checks for changes of the list that were not
// announced (debug builds, unless built with TEVRIN_LEXER_CHECKS_CHANGES=0,
// which the tests are then compiled with too).
#if defined(NDEBUG) || (defined(TEVRIN_LEXER_CHECKS_CHANGES) && !TEVRIN_LEXER_CHECKS_CHANGES)
#define TEVRIN_TEST_LEXER_CHECKS_CHANGES 0
#else
#define TEVRIN_TEST_LEXER_CHECKS_CHANGES 1
#endif

namespace lexer_test {

// One output: a token or a character, the number of the Input/Flush call it
// came from, and mPatternIndex/mMatched as the output override saw them.
struct Event {
  bool isToken;
  int value;  // the token, or the character's 8-bit value
  unsigned int call;
  unsigned int index;
  unsigned int matched;

  bool operator==(const Event& other) const {
    return isToken == other.isToken && value == other.value && call == other.call && index == other.index &&
           matched == other.matched;
  }
};

// Where a lexer and its copies write their events. Room is reserved up front
// so that recording makes no allocation of its own while a call is counted.
struct Log {
  explicit Log(std::size_t room = 4096) { events.reserve(room); }
  std::vector<Event> events;
  unsigned int call = 0;  // number of the call in progress

  // The outputs of call `n` as text: characters as they are, tokens as <t>.
  std::string During(unsigned int n) const {
    std::string text;
    for (const Event& e : events) {
      if (e.call != n) continue;
      if (e.isToken)
        text += "<" + std::to_string(e.value) + ">";
      else
        text += static_cast<char>(e.value);
    }
    return text;
  }
  // Every output as text, in order.
  std::string All() const {
    std::string text;
    for (const Event& e : events) {
      if (e.isToken)
        text += "<" + std::to_string(e.value) + ">";
      else
        text += static_cast<char>(e.value);
    }
    return text;
  }
};

// A SimpLex that writes to a Log and opens its protected side to the tests.
class RecordingLexer : public SimpLex {
 public:
  explicit RecordingLexer(Log* log) : mLog(log) {}

  void Add(const Tevrin33::KXString& text, int token) { AddPattern(text, token); }
  void AddBatch(const Pattern* records, std::size_t count) { AddPatterns(records, count); }
  // Input, counted as one call of the log.
  void Feed(char ch) {
    ++mLog->call;
    Input(ch);
  }
  void Feed(const std::string& text) {
    for (char ch : text) Feed(ch);
  }
  // Input of a whole buffer, counted as one call of the log.
  void FeedBuffer(const std::string& text) {
    ++mLog->call;
    Input(text.data(), text.size());
  }
  // Flush, counted as one call of the log.
  void End() {
    ++mLog->call;
    Flush();
  }

  std::pair<unsigned int, unsigned int> State() const { return {mPatternIndex, mMatched}; }
  void SetState(std::pair<unsigned int, unsigned int> state) {
    mPatternIndex = state.first;
    mMatched = state.second;
  }
  const CVArray& Patterns() const { return mPatterns; }
  const Pattern* Record(unsigned int i) const { return static_cast<const Pattern*>(mPatterns.Get(i)); }
  void SetLog(Log* log) { mLog = log; }

 protected:
  void Output(int token) override {
    mLog->events.push_back({true, token, mLog->call, mPatternIndex, mMatched});
    AfterOutput(true);
  }
  void Output(char ch) override {
    mLog->events.push_back({false, static_cast<unsigned char>(ch), mLog->call, mPatternIndex, mMatched});
    AfterOutput(false);
  }
  // Called once an output is logged, with what it was: where a test lexer
  // calls back into the lexer from its output.
  virtual void AfterOutput(bool /*token*/) {}

 private:
  Log* mLog;
};

// Changes its list as a derived class may: a record's text replaced, two
// records swapped, each announced with PatternsChanged() or not; a record
// deleted and a new one with another text put in its place.
class ChangingLexer : public RecordingLexer {
 public:
  using RecordingLexer::RecordingLexer;
  using SimpLex::PatternsChanged;
  void ReplaceText(unsigned int i, const char* text, bool announce) {
    static_cast<Pattern*>(mPatterns.Get(i))->mText = text;
    if (announce) PatternsChanged();
  }
  void Swap(unsigned int i, unsigned int j, bool announce) {
    void* first = mPatterns.Get(i);
    mPatterns.Set(i, mPatterns.Get(j));
    mPatterns.Set(j, first);
    if (announce) PatternsChanged();
  }
  void Replace(unsigned int i, const char* text) {
    Pattern* old = static_cast<Pattern*>(mPatterns.Get(i));
    mPatterns.Set(i, new Pattern{text, old->mToken});
    delete old;
  }
};

}  // namespace lexer_test

#endif  // TEVRIN_TESTS_RECORDING_LEXER_H
