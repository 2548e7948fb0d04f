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
//   kIdleWalk      from idle over given characters the scan walks one start
//                  position at a time (RunIdleItems), and goes idle after
//                  each mismatch's output (Items);
//   kBackwardPass  reading too much again hands the text to the backward
//                  pass (all but Dry);
//   kSilent        no result and no state is written, and the scan stops
//                  after each result (Dry).
// and, as member functions the loops call where they differ:
//   StopAfter      after an output (a token or a character): whether the
//                  scan leaves its loop there (Outputs: the engine no longer
//                  serves the lexer; Items: the batch is full; Dry: always);
//   PassThrough    a character that begins no pattern: whether it was an
//                  output of its own (Items: no, it joins the open run);
//   EndRun,        before a token and at the end: the open run written;
//   OpenRun        after a token: the next run opened (Items only; the
//                  others keep no run, so that the scan's run stays unused).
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
  static constexpr bool kIdleWalk = false;
  static constexpr bool kBackwardPass = true;
  static constexpr bool kSilent = false;
  explicit Outputs(SimpLex& lexer) : mLexer(lexer) {}

  // Whether, after an output, `engine` (numbered `generation`, built for
  // `count` records) no longer serves the lexer: an inner call replaced it,
  // or the list was changed without it. One branch for the usual answer: the
  // lexer's own fields are always readable, the engine's generation only
  // while the lexer still points at it (it may have been freed otherwise).
  static bool Outdated(const SimpLex& lexer, Engine* engine, std::uint64_t generation, std::uint32_t count) {
    CheckUnchanged(lexer);
    const bool same = (lexer.mEngine == engine) & (lexer.mPatterns.Count() == count);
    return !same || engine->generation != generation;
  }

  // The hooks (see above): after an output the scan stops once the engine no
  // longer serves the lexer; a character that passes through is its own
  // output, and there are no runs to close.
  bool StopAfter(const SimpLex& lexer, Engine* engine, std::uint64_t generation, std::uint32_t count) const {
    return Outdated(lexer, engine, generation, count);
  }
  bool PassThrough(std::uint32_t count, const unsigned char* at) {
    Char(count, at);
    return true;
  }
  void EndRun(const unsigned char*, const unsigned char*) {}
  void OpenRun(const unsigned char*&, const unsigned char*) {}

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
  static constexpr bool kIdleWalk = true;
  static constexpr bool kBackwardPass = true;
  static constexpr bool kSilent = false;
  static constexpr std::size_t kRoom = 3;  // two runs and a token
  Items(const CVArray& patterns, ScanItem* items) : mPatterns(patterns), mItems(items) {}

  // The hooks (see above): after an output the scan stops once the batch is
  // full; a character that passes through joins the scan's open run, which
  // is written when a token or the end closes it (EndRun) and opened anew
  // after the token (OpenRun).
  bool StopAfter(const SimpLex&, Engine*, std::uint64_t, std::uint32_t) const { return mFull; }
  bool PassThrough(std::uint32_t, const unsigned char*) { return false; }
  void EndRun(const unsigned char* run, const unsigned char* at) {
    if (run != at) Chars(run, static_cast<std::size_t>(at - run));
  }
  void OpenRun(const unsigned char*& run, const unsigned char* at) { run = at; }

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
  static constexpr bool kIdleWalk = false;
  static constexpr bool kBackwardPass = false;
  static constexpr bool kSilent = true;
  // The hooks (see above): the scan stops after every output, and a
  // character that passes through counts as one.
  bool StopAfter(const SimpLex&, Engine*, std::uint64_t, std::uint32_t) const { return true; }
  bool PassThrough(std::uint32_t, const unsigned char*) { return true; }
  void EndRun(const unsigned char*, const unsigned char*) {}
  void OpenRun(const unsigned char*&, const unsigned char*) {}
  void Token(std::uint32_t, std::uint32_t) {}
  void Char(std::uint32_t, const unsigned char*) {}
};

#endif  // TEVRIN_LEXER_EMITTERS_H
