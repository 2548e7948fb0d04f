// SPDX-License-Identifier: MIT
// lexer/emitters.h - where a scan's results go.
//
// Private to the lexer's sources (simplex.cpp and the scanner it includes).
#ifndef TEVRIN_LEXER_EMITTERS_H
#define TEVRIN_LEXER_EMITTERS_H

#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint32_t

#include "engine_cache.h"
#include "records.h"

// What differs between the emitters, as the scanner asks it (each a
// constant, so that a loop keeps only its emitter's branches):
//   kCallsOut      each result is a call that may change the lexer: after
//                  it the scan checks its engine (Outdated), pins an engine
//                  it will run on again, and weighs reading again in every
//                  loop (Outputs);
//   kBatch         results fill a batch: the scan stops after a token once
//                  it is full, and the next batch takes the backward pass's
//                  window on where this one stopped (Items);
//   kRuns          pass-through characters are grouped into runs (Items);
//   kIdleWalk      from idle over given characters the scan walks one start
//                  position at a time (RunIdleItems), and goes idle after
//                  each mismatch's output (Items);
//   kBackwardPass  reading too much again hands the text to the backward
//                  pass (all but Dry);
//   kSilent        no result and no state is written, and the scan stops
//                  after each result (Dry).
//
// Where a scan's results go: the lexer's Output operations, or a batch of
// items for Scan's sink. Both take the results in stream order; a scan asks
// after each result whether it must stop or look again at the lexer
// (`Stale`).
//
// Outputs: each result is an Output call, made after the state change that
// the plain procedure makes before it. An override may change the lexer, so
// after every output the scan checks whether its engine still serves it.
class SimpLex::Engine::Outputs {
 public:
  static constexpr bool kCallsOut = true;
  static constexpr bool kBatch = false;
  static constexpr bool kRuns = false;
  static constexpr bool kIdleWalk = false;
  static constexpr bool kBackwardPass = true;
  static constexpr bool kSilent = false;
  explicit Outputs(SimpLex& lexer) : mLexer(lexer) {}

  void Token(std::uint32_t record, std::uint32_t length) {
    mLexer.mPatternIndex = record;
    mLexer.mMatched = length;
    mLexer.Output(RecordAt(mLexer.mPatterns, record)->mToken);
  }
  void Char(std::uint32_t count, const unsigned char* at) { Char(count, *at); }
  void Char(std::uint32_t count, unsigned char ch) {
    mLexer.mPatternIndex = count;
    mLexer.mMatched = 0;
    mLexer.Output(static_cast<char>(ch));
  }

 private:
  SimpLex& mLexer;
};

// Items: each result is written into the caller's batch, pass-through
// characters as runs that grow while they stay contiguous. Nothing outside
// the lexer runs during the scan, so the engine never goes stale; `Stale`
// instead says that the batch is full, and only after a token, so that a
// stop never splits a run: between two tokens come at most two runs (held
// characters, then given ones), which the room kept free holds.
class SimpLex::Engine::Items {
 public:
  static constexpr bool kCallsOut = false;
  static constexpr bool kBatch = true;
  static constexpr bool kRuns = true;
  static constexpr bool kIdleWalk = true;
  static constexpr bool kBackwardPass = true;
  static constexpr bool kSilent = false;
  static constexpr std::size_t kRoom = 3;  // two runs and a token
  Items(const CVArray& patterns, ScanItem* items) : mPatterns(patterns), mItems(items) {}

  void Token(std::uint32_t record, std::uint32_t) {
    mItems[mCount++] = ScanItem{RecordAt(mPatterns, record), 0};
    mRunEnd = nullptr;
    mFull = mCount + kRoom > kScanBatch;
  }
  void Char(std::uint32_t, const unsigned char* at) { Chars(at, 1); }
  void Chars(const unsigned char* at, std::size_t count) {
    if (at == mRunEnd) {
      mItems[mCount - 1].count += count;
    } else {
      mItems[mCount++] = ScanItem{at, count};
    }
    mRunEnd = at + count;
  }
  bool Full() const { return mFull; }
  // Whether a result that may be a token still fits without a stop.
  bool HasRoom() const { return mCount + kRoom + 1 <= kScanBatch; }
  std::size_t Count() const { return mCount; }

 private:
  const CVArray& mPatterns;
  ScanItem* mItems;
  std::size_t mCount = 0;
  const unsigned char* mRunEnd = nullptr;  // past the last run; null after a token
  bool mFull = false;
};

// Dry: no result goes anywhere, and the scan stops after each (see
// Scan::DryReached): a run again over characters already lexed, on an engine
// that an output may since have replaced, to learn how far Input(char) for
// each character would have read by a given output.
class SimpLex::Engine::Dry {
 public:
  static constexpr bool kCallsOut = false;
  static constexpr bool kBatch = false;
  static constexpr bool kRuns = false;
  static constexpr bool kIdleWalk = false;
  static constexpr bool kBackwardPass = false;
  static constexpr bool kSilent = true;
  void Token(std::uint32_t, std::uint32_t) {}
  void Char(std::uint32_t, const unsigned char*) {}
};

#endif  // TEVRIN_LEXER_EMITTERS_H
