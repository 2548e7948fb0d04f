// SPDX-License-Identifier: MIT
// lexer/settle.h - Flush's and Finish's settling of the held characters at
// the end of the input, and Flush's way back to its passes after an output
// that changed the lexer.
//
// Private to the lexer's sources; the members of ForwardScan declared in
// forward_scan.h, which says what each does.
#ifndef TEVRIN_LEXER_SETTLE_H
#define TEVRIN_LEXER_SETTLE_H

#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint32_t, std::uint64_t

#include "forward_scan.h"

template <class Emit>
inline auto SimpLex::Engine::ForwardScan<Emit>::Settle(SimpLex& lexer, Engine* engine, std::uint32_t node,
                                                       const char* held, std::uint32_t matched) -> void {
  const Pinned pinned(engine);  // a silent run after an output may still need it
  const std::uint64_t generation = engine->generation;
  const std::uint32_t count = engine->count;
  const auto read = [held](std::size_t at) { return static_cast<unsigned char>(held[at]); };
  FillWindow(*engine, read, 0, matched, matched);
  engine->scratch.windowEnd = engine->scratch.windowHeldEnd =
      nullptr;  // the window no longer holds a batch's positions
  const std::uint64_t fill = engine->scratch.windowFills;
  PendingSuffix suffix = FirstPending(*engine, read, 0, matched);
  Outputs emit(lexer);
  // After an output: whether the pass hands over, its engine outdated or the
  // window used by a call back.
  bool outdated = false;
  const auto after = [&] {
    outdated = Outputs::Outdated(lexer, engine, generation, count);
    return outdated || engine->scratch.windowFills != fill;
  };
  for (std::size_t start = 0;;) {
    // One pass, from `start`: the held characters [start, matched) wait
    // at `node`.
    const Node info = engine->Nodes()[node];
    const char* const pass = held + start;
    const std::size_t length = matched - start;
    // The call of the pass that makes its first output: read up the trie,
    // so only for a hand-over (once per pass it would cost the longest
    // pattern's length each).
    const auto call = [&] { return FlushCall(engine, node, info, static_cast<std::uint32_t>(length)); };
    EmitMismatch(emit, info, count, static_cast<unsigned char>(pass[0]));
    GoIdle(lexer);
    if (after()) {
      Handover(lexer, outdated ? nullptr : engine, pass, length, call(), info.failLength);
      return;
    }
    std::size_t p = start + info.failLength;
    const Walked walked = WalkAnswers(
        *engine, suffix, matched, p, matched, [](std::size_t) { return true; },  // the next pass
        [&](std::size_t passed) {
          emit.Char(count, static_cast<unsigned char>(held[passed]));
          return after();
        },
        [&](std::size_t, std::uint32_t record, std::uint32_t tokenLength) {
          emit.Token(record, tokenLength);
          return after();
        });
    if (walked == Walked::kEnd) {
      // All settled: idle, whatever an override wrote.
      GoIdle(lexer);
      return;
    }
    if (walked == Walked::kStopped) {
      const std::size_t frontier = PassFrontier(lexer, engine, info, pass, length, call(), p - start);
      Handover(lexer, outdated ? nullptr : engine, pass, length, frontier, p - start);
      return;
    }
    node = suffix.node;
    start = p;
  }
}

template <class Emit>
inline auto SimpLex::Engine::ForwardScan<Emit>::Handover(SimpLex& lexer, Engine* engine, const char* pass,
                                                         std::size_t length, std::size_t frontier,
                                                         std::size_t resume) -> void {
  Outputs emit(lexer);
  ForwardScan scan(lexer, emit, Text{nullptr, 0, pass, length}, frontier);
  if (engine == nullptr)
    scan.Resume(resume);
  else
    scan.StartEngine(engine, kRoot, resume, resume);
  const std::size_t stop = scan.Run();
  Feed(lexer, pass + stop, length - stop);
}

template <class Emit>
inline auto SimpLex::Engine::ForwardScan<Emit>::PassFrontier(SimpLex& lexer, Engine* engine, const Node& info,
                                                             const char* pass, std::size_t length,
                                                             std::size_t call, std::size_t target)
    -> std::size_t {
  Dry dry;
  ForwardScan<Dry> scan(lexer, dry, Text{nullptr, 0, pass, length}, call);
  scan.mDryTarget = target;
  scan.StartEngine(engine, info.jump, info.failLength, info.failLength + info.jumpDepth);
  scan.Run();
  return scan.mFrontier;
}

template <class Emit>
inline auto SimpLex::Engine::ForwardScan<Emit>::FlushCall(Engine* engine, std::uint32_t node,
                                                          const Node& info, std::uint32_t matched)
    -> std::size_t {
  const std::uint32_t last = engine->LastThrough()[node];
  std::uint32_t depth = matched;
  for (std::uint32_t up = engine->Slots()[node].check; up != kRoot; up = engine->Slots()[up].check) {
    --depth;
    if (depth < info.failLength) break;
    if (engine->LastThrough()[up] > last) return std::size_t{depth} + 1;
  }
  return info.failLength;
}

template <class Emit>
inline auto SimpLex::Engine::ForwardScan<Emit>::SettleDecided(SimpLex& lexer, Engine& engine, Emit& emit,
                                                              ScanCursor& cursor) -> void {
  const char* const held = cursor.held;
  const std::size_t length = cursor.heldLength;
  std::size_t total = length;  // the positions settled, the held ones from p on
  std::size_t p = 0;
  PendingSuffix suffix;
  if (engine.scratch.settleEnd == held + length && engine.scratch.settleFills == engine.scratch.windowFills &&
      length <= engine.scratch.settleLength) {
    // The batch before stopped here: its window and suffixes go on, so
    // that the settling stays linear in the held characters whatever the
    // number of batches.
    total = engine.scratch.settleLength;
    p = total - length;
    suffix = engine.scratch.settlePending;
  } else {
    const auto read = [held](std::size_t at) { return static_cast<unsigned char>(held[at]); };
    FillWindow(engine, read, 0, length, length);
    suffix = FirstPending(engine, read, 0, length);
  }
  engine.scratch.windowEnd = engine.scratch.windowHeldEnd =
      nullptr;  // the window no longer holds a batch's positions
  engine.scratch.settleEnd = nullptr;
  const char* source = held;  // the characters from sourceFrom on are source[0], ...
  std::size_t sourceFrom = p;
  WalkAnswers(
      engine, suffix, total, p, total,
      [&](std::size_t at) {
        // A pass of Flush begins here: with no room for it the batch ends
        // before it, and the next one goes on here.
        if (!emit.HasRoom()) return true;
        // A text shorter than the characters left (changed without
        // PatternsChanged()) is not read: the held ones, the same
        // characters while the list is unchanged, are read on instead.
        const KXString& text = RecordAt(lexer.mPatterns, engine.FirstOf()[suffix.node])->mText;
        if (text.Length() >= total - at) {
          source = text.Access();
          sourceFrom = at;
        }
        return false;
      },
      [&](std::size_t at) {
        emit.Char(engine.count, reinterpret_cast<const unsigned char*>(source + (at - sourceFrom)));
        return false;
      },
      [&](std::size_t, std::uint32_t record, std::uint32_t matched) {
        emit.Token(record, matched);
        return emit.Full();
      });
  // Idle; when the batch ends inside the held characters, the rest lies in
  // the text they are read from, and the next batch goes on here.
  cursor.held = p < total ? source + (p - sourceFrom) : nullptr;
  cursor.heldLength = total - p;
  cursor.more = p < total;
  if (cursor.more) {
    engine.scratch.settleEnd = cursor.held + cursor.heldLength;
    engine.scratch.settleLength = total;
    engine.scratch.settlePending = suffix;
    engine.scratch.settleFills = engine.scratch.windowFills;
  }
}

#endif  // TEVRIN_LEXER_SETTLE_H
