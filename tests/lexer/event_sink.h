// SPDX-License-Identifier: MIT
// event_sink.h - a sink for SimpLex::Scan and Finish that writes what it is
// handed into a Log as the events the Output operations would have made, so
// that the match interface is held to the same logs as Input and Flush.
#ifndef TEVRIN_TESTS_EVENT_SINK_H
#define TEVRIN_TESTS_EVENT_SINK_H

#include <cstddef>     // std::size_t
#include <functional>  // std::less_equal, addresses compared across blocks
#include <utility>     // std::make_pair
#include <vector>

#include "recording_lexer.h"
#include "tevrin/lexer.h"

namespace lexer_test {

// One item a sink was handed: a token's record, or a run of characters.
struct SinkItem {
  const SimpLex::Pattern* record;  // null for a run
  const char* chars;
  std::size_t count;
};

// Writes a token as the event Output(int) makes (the state it shows is the
// record's index in `Lexer`'s list and its length) and each character of a
// run as the event Output(char) makes (the state shows the number of
// patterns and 0, or without patterns the lexer's state, which no input
// changes then), and keeps the items themselves.
template <class Lexer>
class EventSink {
 public:
  static constexpr unsigned int kNotInList = 0xFFFFFFFFu;

  EventSink(Log* log, const Lexer& lexer) : mLog(log), mLexer(lexer) {}

  void Token(const SimpLex::Pattern& record) {
    unsigned int index = kNotInList;
    for (unsigned int i = 0; i < mLexer.PatternCount(); ++i)
      if (&mLexer.PatternAt(i) == &record) index = i;
    mLog->events.push_back({true, record.mToken, mLog->call, index, record.mText.Length()});
    items.push_back({&record, nullptr, 0});
  }
  // The text of the Scan call in progress: every run must lie inside it or
  // inside a record's current text (`inBounds` says whether all did).
  void Given(const char* text, std::size_t length) {
    mGiven = text;
    mGivenLength = length;
  }
  void Text(const char* chars, std::size_t count) {
    inBounds = inBounds && (Inside(chars, count, mGiven, mGivenLength) || InAText(chars, count));
    const auto state = mLexer.PatternCount() == 0 ? mLexer.Now() : std::make_pair(mLexer.PatternCount(), 0u);
    for (std::size_t i = 0; i < count; ++i)
      mLog->events.push_back(
          {false, static_cast<unsigned char>(chars[i]), mLog->call, state.first, state.second});
    items.push_back({nullptr, chars, count});
  }

  std::vector<SinkItem> items;
  bool inBounds = true;

 private:
  // Compared as addresses: the run may come from any block.
  static bool Inside(const char* chars, std::size_t count, const char* text, std::size_t length) {
    const std::less_equal<const char*> notAfter;
    return text != nullptr && notAfter(text, chars) && notAfter(chars + count, text + length) &&
           notAfter(chars, chars + count);
  }
  bool InAText(const char* chars, std::size_t count) const {
    for (unsigned int i = 0; i < mLexer.PatternCount(); ++i) {
      const Tevrin33::KXString& text = mLexer.PatternAt(i).mText;
      if (Inside(chars, count, text.Access(), text.Length())) return true;
    }
    return false;
  }

  Log* mLog;
  const Lexer& mLexer;
  const char* mGiven = nullptr;
  std::size_t mGivenLength = 0;
};

}  // namespace lexer_test

#endif  // TEVRIN_TESTS_EVENT_SINK_H
