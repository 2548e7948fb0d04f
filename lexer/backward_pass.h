// SPDX-License-Identifier: MIT
// lexer/backward_pass.h - the scanner's backward pass: a window of the text
// read from right to left for the longest pattern at each position, the
// pending suffixes, and the one walk that follows those answers
// (WalkAnswers), over the given characters (RunDecided), the held ones
// (RunDecidedHeld) and Flush's and Finish's settling (settle.h).
//
// Private to the lexer's sources; the members of ForwardScan declared in
// forward_scan.h, which says what each does.
#ifndef TEVRIN_LEXER_BACKWARD_PASS_H
#define TEVRIN_LEXER_BACKWARD_PASS_H

#include <algorithm>  // std::max, std::min
#include <cstddef>    // std::size_t
#include <cstdint>    // std::uint32_t

#include "forward_scan.h"

template <class Emit>
template <class Read>
inline auto SimpLex::Engine::ForwardScan<Emit>::FillWindow(Engine& engine, const Read& read, std::size_t from,
                                                           std::size_t until, std::size_t stop) -> void {
  const std::uint8_t* const classOf = &engine.ClassOf()[0];
  const Slot* const reversed = engine.Reversed().slots.data();
  const std::uint32_t* const fail = engine.Reversed().fail.data();
  const std::uint32_t* const best = engine.Reversed().best.data();
  std::uint32_t* const window = engine.scratch.window.data();
  std::uint32_t state = kRoot;
  for (std::size_t at = stop; at != from;) {
    const std::uint8_t byteClass = classOf[read(--at)];
    for (;;) {
      const auto [child, slot] = Follow(reversed, reversed[state].base, byteClass);
      if (slot.check == state) {
        state = child;
        break;
      }
      if (state == kRoot) break;
      state = fail[state];
    }
    if (at < until) window[at - from] = best[state];
  }
  TEVRIN_LEXER_READ_AGAIN(stop - from);
  ++engine.scratch.windowFills;
}

template <class Emit>
template <class Read>
inline auto SimpLex::Engine::ForwardScan<Emit>::FirstPending(Engine& engine, const Read& read,
                                                             std::size_t from, std::size_t size)
    -> PendingSuffix {
  const Slot* const slots = engine.Slots().data();
  const Suffix* const suffixes = engine.Suffixes().data();
  std::uint32_t state = kRoot;
  const std::size_t reach = std::max<std::uint32_t>(engine.Longest(), 1) - 1;  // a pending suffix is shorter
  for (std::size_t at = size - std::min(size - from, reach); at < size; ++at) {
    const std::uint8_t byteClass = engine.ClassOf()[read(at)];
    for (;;) {
      const std::uint32_t child = ChildOf(engine.Slots(), state, byteClass);
      if (child != kNone) {
        state = child;
        break;
      }
      if (state == kRoot) break;
      state = suffixes[state].fail;
    }
  }
  PendingSuffix suffix{state, size - suffixes[state].depth};
  if (state != kRoot && slots[state].base < 0) NextPending(engine, suffix, size);
  return suffix;
}

template <class Emit>
inline auto SimpLex::Engine::ForwardScan<Emit>::NextPending(Engine& engine, PendingSuffix& suffix,
                                                            std::size_t size) -> void {
  std::uint32_t node = suffix.node;
  do node = engine.Suffixes()[node].fail;
  while (node != kRoot && engine.Slots()[node].base < 0);
  suffix.node = node;
  suffix.at = size - engine.Suffixes()[node].depth;
}

template <class Emit>
template <class AtPending, class AfterChar, class AfterToken>
TEVRIN_ALWAYS_INLINE auto SimpLex::Engine::ForwardScan<Emit>::WalkAnswers(
    Engine& engine, PendingSuffix& suffix, std::size_t size, std::size_t& at, std::size_t limit,
    const AtPending& atPending, const AfterChar& afterChar, const AfterToken& afterToken) -> Walked {
  const std::uint32_t* const window = engine.scratch.window.data();
  while (at < limit) {
    if (TEVRIN_UNLIKELY(at >= suffix.at)) {
      while (suffix.at < at) NextPending(engine, suffix, size);
      if (suffix.at == at && atPending(at)) return Walked::kPending;
    }
    const std::uint32_t record = window[at];
    if (record == kNone) {
      const bool stop = afterChar(at);
      ++at;  // after the output, so that `at` alone waits across it
      if (stop) return Walked::kStopped;
    } else {
      const std::uint32_t length = engine.Length(record);  // before the output frees it
      at += length;
      if (afterToken(at - length, record, length)) return Walked::kStopped;
    }
  }
  return Walked::kEnd;
}

template <class Emit>
auto SimpLex::Engine::ForwardScan<Emit>::RunDecided(const unsigned char* p, const unsigned char* end,
                                                    const unsigned char*& run, bool& stopped,
                                                    std::uint32_t& pending) -> const unsigned char* {
  Engine* const engine = mEngine;
  const std::size_t longest = engine->Longest();
  const std::size_t windowSize = engine->scratch.window.size();
  const std::uint32_t count = engine->count;
  const std::uint64_t generation = engine->generation;
  pending = kRoot;
  if (p == end) return p;
  const unsigned char* from = p;
  const unsigned char* until = from + std::min(windowSize, static_cast<std::size_t>(end - from));
  PendingSuffix suffix{kRoot, static_cast<std::size_t>(end - from)};  // as an offset from `from`
  bool filled = false;
  if constexpr (Emit::kBatch) {
    // The window of the batch before, in the same call: still good.
    if (engine->scratch.windowEnd == end && engine->scratch.windowFrom <= p &&
        p < engine->scratch.windowUntil) {
      from = engine->scratch.windowFrom;
      until = engine->scratch.windowUntil;
      suffix = engine->scratch.windowPending;
      filled = true;
    }
  }
  const auto read = [from](std::size_t at) { return from[at]; };
  const std::size_t size = static_cast<std::size_t>(end - from);
  if (!filled) {
    const std::size_t stop =
        std::min(size, static_cast<std::size_t>(until - from) + std::max<std::size_t>(longest, 1) - 1);
    FillWindow(*engine, read, 0, static_cast<std::size_t>(until - from), stop);
    // The window's pass reached the end: its last positions may be
    // within the longest pattern's length of it, where the call may end
    // pending.
    if (stop == size) suffix = FirstPending(*engine, read, 0, size);
    engine->scratch.windowFrom = from;
    engine->scratch.windowUntil = until;
    engine->scratch.windowEnd = end;
    engine->scratch.windowHeldEnd = nullptr;
  }
  const std::uint64_t fill = engine->scratch.windowFills;
  // After an output: leave the walk when it must stop, or (Outputs) when a
  // call back used the window: the forward engine goes on.
  const auto after = [&] {
    if (mEmit.StopAfter(mLexer, engine, generation, count)) return stopped = true;
    return Emit::kCallsOut && engine->scratch.windowFills != fill;
  };
  std::size_t at = static_cast<std::size_t>(p - from);
  const Walked walked = WalkAnswers(
      *engine, suffix, size, at, static_cast<std::size_t>(until - from), [](std::size_t) { return true; },
      [&](std::size_t passed) { return mEmit.PassThrough(count, from + passed) && after(); },
      [&](std::size_t start, std::uint32_t record, std::uint32_t length) {
        mEmit.EndRun(run, from + start);
        mEmit.Token(record, length);
        mEmit.OpenRun(run, from + start + length);
        return after();
      });
  if (walked == Walked::kPending) pending = suffix.node;
  if constexpr (Emit::kBatch) engine->scratch.windowPending = suffix;
  return from + at;
}

template <class Emit>
auto SimpLex::Engine::ForwardScan<Emit>::RunDecidedHeld(std::size_t from) -> Step {
  Engine* const engine = mEngine;
  const std::size_t size = mText.Size();
  const std::uint32_t count = engine->count;
  if constexpr (Emit::kCallsOut) {
    if (mDecidedFrom == kNoPosition) {
      mDecidedFrom = from;
      mFrontierAtDecided = mFrontier;
    }
    Pin(engine);
  }
  // The window in held-text addresses, so that Scan's next batch, whose
  // positions start further on in the same held text, takes it on; the walk
  // and the suffix in offsets from the window's first position.
  std::size_t windowStart = from;
  PendingSuffix suffix;
  if (Emit::kBatch && HeldWindowReady(from)) {
    windowStart = from - static_cast<std::size_t>(mText.Address(from) - engine->scratch.windowHeldFrom);
    suffix = engine->scratch.windowPending;
  } else {
    suffix = FillHeldWindow(from);
    suffix.at -= from;
  }
  const std::uint64_t fill = engine->scratch.windowFills;
  bool replaced = false;
  // After an output: leave the walk when it must stop, or (Outputs) when a
  // call back used the window: the forward engine goes on.
  const auto after = [&] {
    if (Stale()) return replaced = true;
    return Emit::kCallsOut && engine->scratch.windowFills != fill;
  };
  std::size_t at = from - windowStart;
  const Walked walked = WalkAnswers(
      *engine, suffix, size - windowStart, at, mText.heldLength - windowStart,
      [](std::size_t) { return true; },
      [&](std::size_t passed) {
        mEmit.Char(count, mText.Address(windowStart + passed));
        return after();
      },
      [&](std::size_t, std::uint32_t record, std::uint32_t length) {
        mEmit.Token(record, length);
        return after();
      });
  const std::size_t p = windowStart + at;
  if (walked == Walked::kPending) return Close(Step::kDone, suffix.node, p, size);
  if (replaced) {
    if constexpr (Emit::kBatch) engine->scratch.windowPending = suffix;
    return Replaced(p, p);
  }
  return Leave(Step::kSwitched, kRoot, p, p);
}

template <class Emit>
inline auto SimpLex::Engine::ForwardScan<Emit>::FillHeldWindow(std::size_t from) -> PendingSuffix {
  Engine* const engine = mEngine;
  const std::size_t size = mText.Size();
  const std::size_t held = mText.heldLength;
  const std::size_t reach = std::max<std::size_t>(engine->Longest(), 1) - 1;
  const auto read = [this](std::size_t at) { return mText.At(at); };
  PendingSuffix suffix{kRoot, size};
  FillWindow(*engine, read, from, held, std::min(size, held + reach));
  if (size <= held + reach) suffix = FirstPending(*engine, read, from, size);
  engine->scratch.windowHeldFrom = mText.Address(from);
  engine->scratch.windowHeldEnd = mText.Address(0) + held;
  engine->scratch.windowEnd = reinterpret_cast<const unsigned char*>(mText.given) + mText.givenLength;
  engine->scratch.windowFrom = engine->scratch.windowUntil = nullptr;  // no given positions
  return suffix;
}

template <class Emit>
inline auto SimpLex::Engine::ForwardScan<Emit>::HeldWindowReady(std::size_t from) const -> bool {
  const unsigned char* const heldEnd = mText.Address(0) + mText.heldLength;
  const unsigned char* const givenEnd =
      reinterpret_cast<const unsigned char*>(mText.given) + mText.givenLength;
  return mEngine->scratch.windowHeldEnd == heldEnd && mEngine->scratch.windowEnd == givenEnd &&
         mEngine->scratch.windowHeldFrom <= mText.Address(from) && mText.Address(from) < heldEnd;
}

#endif  // TEVRIN_LEXER_BACKWARD_PASS_H
