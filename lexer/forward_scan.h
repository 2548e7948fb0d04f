// SPDX-License-Identifier: MIT
// lexer/forward_scan.h - SimpLex's scanner: one call's work through its characters.
//
// Private to the lexer's sources; included by simplex.cpp alone, with
// backward_pass.h and settle.h, which define the members named there. The
// class template ForwardScan below is one Input, Flush, Scan or Finish working
// through its characters; its emitter (emitters.h) says where the results
// go. The automaton it runs on (automaton.h, built in automaton.cpp) is fixed
// once built; the scan holds its own state in members and locals and writes
// the lexer's members only before an output and at its end.
//
// Glossary
//   idle            no character held: the root node, mMatched 0.
//   held            characters of a candidate kept back, a prefix of a
//                   record's text; a call sees them before its given ones.
//   given           the characters the call was handed.
//   pending         a state with characters held at a trie node that has
//                   children; the state input alone reaches from idle.
//   plain procedure the patterns tried one by one in list order, the held
//                   characters given back on a mismatch: for states input
//                   alone does not reach (RunPlain), and the tests' model.
//   jump            where lexing the rest of the held characters again from
//                   idle gets without an output (Node::jump); a mismatch is
//                   one output and one jump.
//   frontier        the first position whose Input(char) call has not
//                   begun: what the outputs so far have read.
//   stale           an output after which the scan must leave its loop: the
//                   engine no longer serves the lexer (an Output override
//                   changed it), or with Items the batch is full.
//   credit          the characters a forward loop may still read again
//                   (kAgainFactor per character moved past, kAgainAllowed at
//                   first); spent, the backward pass takes the next window.
//   backward pass   a window of the text read right to left with the
//                   reversed texts' automaton: the longest pattern at each
//                   position (FillWindow), then one walk left to right.
//   pending suffix  a suffix of the text that a longer pattern may still
//                   continue: where a scan from idle would end the call
//                   pending (FirstPending, NextPending).
//   decided         positions whose outputs the backward pass has found
//                   (RunDecided over given characters, RunDecidedHeld over
//                   held ones).
//   dry             a silent run again over characters already lexed, to
//                   learn how far Input(char) calls would have read by an
//                   output (the Dry emitter, DryReached).
//   pinned          an engine kept alive across outputs by a scan that will
//                   run on it again (Pin, Unpin, Engine::Retire).
//   settle          Flush's and Finish's lexing of the held characters at
//                   the end of the input.
//
// Behaviour                                  Function                   File
//   Input(char), the usual step              SimpLex::Input             simplex.cpp
//   Input(char) after a mismatch             Mismatch, Rescan, FeedOne  forward_scan.h
//   Input(text, length)                      Feed -> Lex -> Run         forward_scan.h
//   Input(text, length), no patterns         Feed -> OutputWhileEmpty   forward_scan.h
//   Scan's batches                           Engine::ScanItems -> Lex   simplex.cpp
//   Finish's batches                         Engine::FinishItems,       simplex.cpp
//                                            SettleDecided              settle.h
//   Flush                                    SimpLex::Flush,            simplex.cpp
//                                            Settle, Handover,          settle.h
//                                            PassFrontier, FlushCall
//   how far a Flush pass or a scan had read  PassFrontier, DryReached   settle.h, forward_scan.h
//   choosing the loop for a position         Run -> RunNext             forward_scan.h
//   engine, start among held characters      RunEngine                  forward_scan.h
//   engine, given characters, outputs        RunGiven                   forward_scan.h
//   engine, idle, Scan's items               RunIdleItems               forward_scan.h
//   leaving a loop, going idle               Leave, Close, GoIdle       forward_scan.h, engine_cache.h
//   backward pass: the window                FillWindow                 backward_pass.h
//   backward pass: pending suffixes          FirstPending, NextPending  backward_pass.h
//   backward pass: following its answers     WalkAnswers                backward_pass.h
//   backward pass over given characters      RunDecided                 backward_pass.h
//   backward pass over held characters       RunDecidedHeld,            backward_pass.h
//                                            FillHeldWindow
//   states input alone does not reach        RunPlain                   forward_scan.h
//   an output's result, batch items          Outputs, Items, Dry        emitters.h
//   what differs between them                StopAfter, PassThrough,    emitters.h
//                                            EndRun, OpenRun
//   bytes that can begin a pattern           StartSearch                start_search.h
//   the transition step                      Automaton::Follow          automaton.h
//   the automaton and its build              Automaton                  automaton.h, automaton.cpp
//   the automaton's limits                   Automaton::kMost*          automaton.h
//   an engine: automaton, scratch, list      Engine                     engine_cache.h, engine_cache.cpp
//   the per-call scratch                     Engine::Scratch            engine_cache.h
//   which engine serves a list, staleness    ForList, Rebuild,          engine_cache.h, engine_cache.cpp
//                                            NoteCount, Retire
//   the debug check of unannounced changes   CheckUnchanged             engine_cache.h, engine_cache.cpp

#ifndef TEVRIN_LEXER_FORWARD_SCAN_H
#define TEVRIN_LEXER_FORWARD_SCAN_H

#include <algorithm>  // std::max, std::min
#include <cstddef>    // std::size_t, std::ptrdiff_t
#include <cstdint>    // std::uint32_t, std::uint64_t
#include <optional>   // std::optional, a held text kept without a default KXString's allocation

#include "emitters.h"
#include "engine_cache.h"
#include "records.h"
#include "start_search.h"

using Tevrin33::KXString;

// The characters a call works through, by position: first the held ones (a
// prefix of a record's text, kept alive by the caller), then the given ones.
// Positions move back when held characters are lexed again, but never before
// the current start position.
struct Text {
  const char* held;
  std::size_t heldLength;
  const char* given;
  std::size_t givenLength;

  std::size_t Size() const { return heldLength + givenLength; }
  const unsigned char* Address(std::size_t at) const {
    return reinterpret_cast<const unsigned char*>(at < heldLength ? held + at : given + (at - heldLength));
  }
  unsigned char At(std::size_t at) const { return *Address(at); }
};

// One Input, one settling step of Flush, or one batch of Scan or Finish. It
// runs on the engine from every state that input alone reaches from idle,
// and by the plain procedure (each pattern in list order, the held
// characters given back on a mismatch) from any other, until an output
// leaves it idle with an engine that describes the list. With Outputs, after
// every output it checks that no inner call replaced the engine; if one did,
// it goes on from idle with what is there. The lexer's members are written
// only before an output and at the end: in between the state lives in the
// scan, and whatever an Output override left in the members is overwritten,
// as the output's own state change would. With Items it stops after a token
// once the batch is full, idle, and the caller goes on from there.
template <class Emit>
class SimpLex::Engine::ForwardScan {
 public:
  ForwardScan(SimpLex& lexer, Emit& emit, const Text& text, std::size_t frontier)
      : mLexer(lexer), mEmit(emit), mText(text), mFrontier(frontier) {}
  ForwardScan(const ForwardScan&) = delete;
  ForwardScan& operator=(const ForwardScan&) = delete;
  ~ForwardScan() { Unpin(); }

  void StartEngine(Engine* engine, std::uint32_t node, std::size_t start, std::size_t position) {
    mUseEngine = true;
    mEngine = engine;
    mGeneration = engine->generation;
    mCount = engine->count;
    mNode = node;
    mStart = start;
    mPos = position;
  }
  void StartPlain(std::uint32_t index, std::uint32_t matched, std::size_t position) {
    mUseEngine = false;
    mIndex = index;
    mMatched = matched;
    mPos = position;
  }

  // Works through the text; returns the position where it stopped: the end,
  // the start of a character's call that found the pattern list empty (an
  // Output override emptied it), which the caller feeds as such a call, or
  // with Items the position after the token that filled the batch.
  std::size_t Run() {
    for (;;) {
      const Step step = RunNext();
      if (step == Step::kDone) return mText.Size();
      if (step == Step::kNoPatterns || step == Step::kStopped) return mPos;
    }
  }

  // Scans from the lexer's state as Input(char) for each given character of
  // `text` would, after its held ones: on entry the characters to lex again
  // from idle (none while a match is pending), replaced here by the pending
  // match's held characters when there is one. Returns the position where
  // the scan stopped (see Run). Requires: the lexer has patterns.
  static std::size_t Lex(SimpLex& lexer, Emit& emit, Text& text) {
    const std::uint32_t count = lexer.mPatterns.Count();
    std::uint32_t index = lexer.mPatternIndex;
    std::uint32_t matched = lexer.mMatched;
    // Only a partial match, or a start position part-way down the list (Flush
    // feeding characters back), is carried on; anything else (left by an
    // Output override calling back in) starts afresh.
    if (matched == 0 ? index >= count : !IsPartialMatch(lexer.mPatterns, index, matched)) {
      index = 0;
      matched = 0;
    }
    std::optional<KXString> held;  // an Output override may free the record, not its text
    if (matched != 0) {
      held.emplace(RecordAt(lexer.mPatterns, index)->mText);
      text.held = held->Access();
      text.heldLength = matched;
    }
    ForwardScan scan(lexer, emit, text, text.heldLength + 1);
    Engine* engine = ForList(lexer);
    std::uint32_t node = kNone;
    if (engine != nullptr) {
      if (matched == 0)
        node = index == 0 ? kRoot : kNone;
      else if (matched < engine->Length(index))
        node = engine->Canonical(index, matched);
    }
    if (node != kNone)
      scan.StartEngine(engine, node, 0, matched);
    else
      scan.StartPlain(index, matched, matched);
    return scan.Run();
  }

  // The output of a mismatch at a pending node: the record that completes
  // there, or the first held character (`lead`, as a value or its address).
  // Reads the node before the output, which may free the engine.
  template <class Lead>
  static void EmitMismatch(Emit& emit, const Node& info, std::uint32_t count, Lead lead) {
    if (info.failRecord != kNone)
      emit.Token(info.failRecord, info.failLength);
    else
      emit.Char(count, lead);
  }

  // Feeds `length` characters as that many Input(char) calls would.
  static void Feed(SimpLex& lexer, const char* text, std::size_t length) {
    Outputs emit(lexer);
    std::size_t at = 0;
    while (at < length) {
      if (lexer.mPatterns.Count() == 0) {
        // Noted once for each run of calls that find the list empty.
        NoteCount(lexer);
        at = OutputWhileEmpty(lexer, text, at, length);
        continue;
      }
      Text given{nullptr, 0, text + at, length - at};
      at += Lex(lexer, emit, given) - given.heldLength;
    }
  }

  // Feed's characters from `at` while the list stays empty, each one
  // output; returns where the list became not empty, or `length`. Out of
  // line and aligned to a cache line, so that where its loop falls does
  // not move with the code around it: inlined, this floor of Input(text,
  // length) measured 0.76 to 1.0 of itself as unrelated code changed.
  TEVRIN_LEXER_ALIGNED static std::size_t OutputWhileEmpty(SimpLex& lexer, const char* text, std::size_t at,
                                                           std::size_t length) {
    do lexer.Output(text[at++]);
    while (at < length && lexer.mPatterns.Count() == 0);
    return at;
  }

  // Input(ch) at the pending `node` for (index, matched), where `ch`
  // continues no pattern. The mismatches whose re-lexing uses all the held
  // characters are followed here; a re-lexing that must read held
  // characters again, or an engine replaced by an output, goes to a scan.
  // Only the fields it needs are read from each node, before the output
  // (which may free the engine), so that the usual step stays short.
  [[gnu::noinline]] static void Mismatch(SimpLex& lexer, Engine* engine, std::uint32_t node,
                                         std::uint32_t index, std::uint32_t matched, char ch) {
    const KXString held(RecordAt(lexer.mPatterns, index)->mText);  // an Output override may free the record
    if (matched >= held.Length()) {
      // The record's text is no longer the one the engine knew (a change
      // that was not announced): the state is no partial match of it.
      FeedOne(lexer, ch);
      return;
    }
    const Slot* const slots = engine->Slots().data();
    const Node* const nodes = engine->Nodes().data();
    const std::uint32_t count = engine->count;
    const std::uint64_t generation = engine->generation;
    const std::uint8_t byteClass = engine->ClassOf()[static_cast<unsigned char>(ch)];
    Outputs emit(lexer);
    std::uint32_t start = 0;
    for (;;) {
      const Node& info = nodes[node];
      const std::uint32_t failLength = info.failLength;
      const std::uint32_t jump = info.jump;
      const std::uint32_t jumpDepth = info.jumpDepth;
      const std::int32_t jumpBase = slots[jump].base;
      EmitMismatch(emit, info, count, static_cast<unsigned char>(held.Access()[start]));
      start += failLength;
      const bool outdated = Outputs::Outdated(lexer, engine, generation, count);
      if (outdated || start + jumpDepth != matched) {
        Rescan(lexer, outdated ? nullptr : engine, held, matched, ch, jump, start, start + jumpDepth);
        return;
      }
      // At `jump` with only `ch` left, as Input(char) was.
      node = jump;
      const auto [next, slot] = Follow(slots, jumpBase, byteClass);
      if (slot.check == node) {
        if (slot.base >= 0) {
          lexer.mPatternIndex = engine->FirstOf()[next];
          lexer.mMatched = jumpDepth + 1;
          engine->Remember(lexer.mPatternIndex, jumpDepth + 1, next, slot.base);
          return;
        }
        emit.Token(static_cast<std::uint32_t>(~slot.base), jumpDepth + 1);
      } else if (node == kRoot) {
        emit.Char(count, static_cast<unsigned char>(ch));
      } else {
        continue;
      }
      GoIdle(lexer);
      NoteCount(lexer);
      return;
    }
  }
  // Mismatch's rarer ends, with the held characters then `ch`: after an
  // output that left `engine` (null) outdated, idle at `start`; otherwise on
  // `engine` at `node`, its start position `start` and next one `position`.
  [[gnu::noinline]] static void Rescan(SimpLex& lexer, Engine* engine, const KXString& held,
                                       std::uint32_t matched, char ch, std::uint32_t node, std::size_t start,
                                       std::size_t position) {
    const Text text{held.Access(), matched, &ch, 1};
    Outputs emit(lexer);
    ForwardScan scan(lexer, emit, text, std::size_t{matched} + 1);
    if (engine == nullptr)
      scan.Resume(start);
    else
      scan.StartEngine(engine, node, start, position);
    scan.Run();
  }
  // Input(ch) from any state.
  [[gnu::noinline]] static void FeedOne(SimpLex& lexer, char ch) { Feed(lexer, &ch, 1); }

  // Settles the pending state at `node` as Flush's passes would, to the end
  // of the held text, `matched` characters at `held` (kept alive by the
  // caller): each pass makes the output of the mismatch at its pending node
  // and lexes the rest again, ending where what is left is a proper prefix
  // of a longer pattern, which the next pass settles. One backward pass
  // over the held text gives all of it (as in SettleDecided), so that the
  // work is linear in the held characters. After an output that leaves the
  // engine outdated, or whose call back used the window, the pass goes on
  // as Flush's passes do from there (Handover).
  static void Settle(SimpLex& lexer, Engine* engine, std::uint32_t node, const char* held,
                     std::uint32_t matched);
  // Settle's way back to Flush's passes, idle at `resume` in the pass of
  // `length` characters at `pass`, whose calls have read up to `frontier`:
  // on `engine`, or (null) on what the lexer now has. The characters from
  // the call that an emptied pattern list stops at are fed in calls of
  // their own.
  static void Handover(SimpLex& lexer, Engine* engine, const char* pass, std::size_t length,
                       std::size_t frontier, std::size_t resume);
  // How far the calls of a Flush pass have read by the output that ends at
  // `target` (the pass's `length` characters at `pass`, its first output
  // made at `info` in call `call`): the forward engine run again silently
  // from after that output, on `engine` (pinned), as DryReached does.
  static std::size_t PassFrontier(SimpLex& lexer, Engine* engine, const Node& info, const char* pass,
                                  std::size_t length, std::size_t call, std::size_t target);
  // Keeps an engine alive while held, as a scan's pin does.
  class Pinned {
   public:
    explicit Pinned(Engine* engine) : mEngine(engine) { ++engine->scratch.pins.count; }
    Pinned(const Pinned&) = delete;
    Pinned& operator=(const Pinned&) = delete;
    ~Pinned() {
      if (--mEngine->scratch.pins.count == 0 && mEngine->scratch.pins.retired) delete mEngine;
    }

   private:
    Engine* mEngine;
  };

  // Finish's rest of the held characters, `length` of them at `held`, from
  // idle, as Flush's passes settle them: the longest pattern that starts at
  // each position and ends by the end, or its character, in one pass
  // (FillWindow; the held characters are fewer than the window's
  // positions). Where what is left from a position is a proper prefix of a
  // longer pattern, a pass of Flush would end holding it and the next one
  // give it back from that pattern's text (FirstPending finds those
  // positions): the characters from there come from that text, and a batch
  // short of room for such a pass stops before it. Moves `cursor`, whose
  // held characters these are, past what it settled: all, or those up to
  // where the batch filled, the window and the suffixes kept in the engine
  // for the next batch.
  static void SettleDecided(SimpLex& lexer, Engine& engine, Emit& emit, ScanCursor& cursor);
  // How many held characters Flush's passes have fed, each in an Input call
  // of its own, when the first mismatch at pending `node` makes its output.
  // The last pass starts after the last record that the held text is a
  // proper prefix of (its index is the node's lastThrough); every record
  // after that one and before the one that completes is longer than the
  // output, and one that shares d characters with the held text fails in
  // the call of character d + 1. So the call is the output's length or, past
  // it, one more than the depth of the deepest node on the path that such a
  // record passes through: the deepest whose lastThrough is larger.
  // (`matched` is the node's depth; each step to a parent is one less.)
  static std::size_t FlushCall(Engine* engine, std::uint32_t node, const Node& info, std::uint32_t matched);

 private:
  enum class Step { kDone, kSwitched, kNoPatterns, kStopped };

  // The loop for the scan's place. Only Items walk from idle one start
  // position at a time (RunIdleItems), so only their scan names that loop.
  TEVRIN_ALWAYS_INLINE Step RunNext() {
    if (!mUseEngine) return RunPlain();
    if constexpr (Emit::kIdleWalk) {
      if (mNode == kRoot && mStart >= mText.heldLength) return RunIdleItems();
    }
    if (mStart >= mText.heldLength) return RunGiven();
    if (Emit::kBatch && mNode == kRoot && HeldWindowReady(mStart))
      return RunDecidedHeld(mStart);  // the batch before stopped in the backward pass: go on in it
    return RunEngine();
  }

  // After an output: whether the scan must leave its loop (the emitter's
  // StopAfter: Outputs, the engine no longer serves the lexer; Items, the
  // batch is full; Dry, always).
  bool Stale() const { return mEmit.StopAfter(mLexer, mEngine, mGeneration, mCount); }
  // Idle at `position` after an output: on the lexer's engine when it
  // describes the list, else by the plain procedure.
  // An engine left stale by the output is built again here; should that
  // fail, the exception leaves the lexer idle.
  Step Resume(std::size_t position) {
    mStart = position;
    mPos = position;
    mIndex = 0;
    mMatched = 0;
    mUseEngine = false;
    GoIdle(mLexer);
    if (Engine* engine = ForList(mLexer)) StartEngine(engine, kRoot, position, position);
    return Step::kSwitched;
  }
  void Reached(std::size_t position) { mFrontier = std::max(mFrontier, position); }
  // After an output that Stale answered: with Outputs, every character
  // before `reached` has been read, and the scan goes on from idle at
  // `resume`; with Items the batch ends there, idle.
  Step Replaced(std::size_t reached, std::size_t resume) {
    TEVRIN_LEXER_READ_AGAIN(reached > resume ? reached - resume : 0);
    if constexpr (Emit::kBatch) {
      Resume(resume);
      return Step::kStopped;
    } else if constexpr (Emit::kSilent) {
      Reached(reached);
      mPos = resume;
      if (resume == mDryTarget) return Step::kStopped;
      StartEngine(mEngine, kRoot, resume, resume);
      return Step::kSwitched;
    } else {
      Reached(mDecidedFrom == kNoPosition ? reached : std::max(reached, DryReached(resume)));
      mDecidedFrom = kNoPosition;
      return Resume(resume);
    }
  }

  // With Outputs, after an output that Stale answered once the backward pass
  // has settled outputs of this scan: how far Input(char) for each character
  // would have read by that output (the one that ends at `resume`), which the
  // pass does not learn. The scan runs again, silently, from where the pass
  // began on the engine it used, which it keeps alive until then (an output
  // may have replaced it). Only this rare path pays for it.
  std::size_t DryReached(std::size_t resume) {
    Dry dry;
    ForwardScan<Dry> scan(mLexer, dry, mText, mFrontierAtDecided);
    scan.mDryTarget = resume;
    TEVRIN_LEXER_READ_AGAIN(resume - mDecidedFrom);
    scan.StartEngine(mPinned, kRoot, mDecidedFrom, mDecidedFrom);
    scan.Run();
    return scan.mFrontier;
  }

  // Leaves the loop it is called from with the scan's place (the node, the
  // start position, the next position) kept for the loop Run picks next, or
  // for the caller: the one way out of a forward loop.
  Step Leave(Step why, std::uint32_t node, std::size_t start, std::size_t pos) {
    mNode = node;
    mStart = start;
    mPos = pos;
    return why;
  }
  // Leave for a scan whose characters end at `pos`: the lexer's state
  // written first, pending at `node` with [start, pos) held, or idle.
  Step Close(Step why, std::uint32_t node, std::size_t start, std::size_t pos) {
    WriteEngineState(node, pos - start);
    return Leave(why, node, start, pos);
  }

  void WriteEngineState(std::uint32_t node, std::size_t matched) {
    if constexpr (Emit::kSilent) return;
    if (node == kRoot) {
      GoIdle(mLexer);
    } else {
      mLexer.mPatternIndex = mEngine->FirstOf()[node];
      mLexer.mMatched = static_cast<unsigned int>(matched);
      mEngine->Remember(mLexer.mPatternIndex, mLexer.mMatched, node, mEngine->Slots()[node].base);
    }
  }

  // The engine over any positions, while the start position is among the
  // held characters.
  Step RunEngine() {
    const Slot* const slots = mEngine->Slots().data();
    const Node* const nodes = mEngine->Nodes().data();
    const std::uint8_t* const classOf = &mEngine->ClassOf()[0];
    const std::uint32_t count = mEngine->count;
    const std::size_t size = mText.Size();
    std::uint32_t node = mNode;
    std::size_t start = mStart;
    std::size_t pos = mPos;
    std::ptrdiff_t credit = kAgainAllowed;  // see kAgainFactor
    while (pos < size) {
      if (start >= mText.heldLength) return Leave(Step::kSwitched, node, start, pos);
      const auto [next, slot] = Follow(slots, slots[node].base, classOf[mText.At(pos)]);
      if (slot.check == node) {
        ++pos;
        if (slot.base >= 0) {
          node = next;
          continue;
        }
        mEmit.Token(static_cast<std::uint32_t>(~slot.base), static_cast<std::uint32_t>(pos - start));
        if (Stale()) return Replaced(pos, pos);
        start = pos;
        node = kRoot;
        continue;
      }
      Reached(pos + 1);
      const Node info = nodes[node];
      EmitMismatch(mEmit, info, count, mText.Address(start));
      start += info.failLength;
      if (Stale()) {
        if constexpr (Emit::kBatch) return StopAfterMismatch(info, start);
        return Replaced(pos + 1, start);
      }
      node = info.jump;
      if constexpr (Emit::kBackwardPass) {
        // As in RunGiven: reading too much again hands the rest of the held
        // characters to the backward pass.
        credit += kAgainFactor * static_cast<std::ptrdiff_t>(info.failLength) -
                  static_cast<std::ptrdiff_t>(pos - (start + info.jumpDepth));
        if (TEVRIN_UNLIKELY(credit < 0) && start < mText.heldLength) return RunDecidedHeld(start);
      }
      TEVRIN_LEXER_READ_AGAIN(pos - (start + info.jumpDepth));
      pos = start + info.jumpDepth;
    }
    return Close(Step::kDone, node, start, pos);
  }

  // The backward pass's first step: right to left over the positions
  // [from, stop) of a text, where `read(i)` is the character at i, with the
  // engine's reversed automaton, whose state after a position stands for the
  // longest end of a text that the characters from there on begin. Stores
  // in window[i - from], for each i in [from, until), the record of the
  // longest pattern that starts at i and ends by `stop`, or kNone.
  template <class Read>
  static void FillWindow(Engine& engine, const Read& read, std::size_t from, std::size_t until,
                         std::size_t stop);

  // The pending suffix of the text [from, size) that begins nearest `from`,
  // where `read(i)` is the character at i: the forward trie with its failure
  // links, run over the last longest - 1 characters, ends in the node of the
  // longest suffix that is a node, and its chain of links gives the shorter
  // ones (NextPending). Linear in that many characters.
  template <class Read>
  static PendingSuffix FirstPending(Engine& engine, const Read& read, std::size_t from, std::size_t size);
  // The next shorter pending suffix. A leaf on the chain completes a
  // pattern rather than holding one.
  static void NextPending(Engine& engine, PendingSuffix& suffix, std::size_t size);

  // The backward pass, for one window of positions from idle at `p`, a
  // given character: each position's output is the longest pattern that
  // starts there, or its character, unless what is left of the text from
  // there is a proper prefix of a longer pattern, where the call ends
  // pending (`pending` is then that node; kRoot otherwise). FillWindow gives
  // every position its pattern, FirstPending the pending suffixes, and a
  // walk from left to right follows the answers. The window is at least the
  // longest text's length, so that its pass reads at most twice its own
  // characters, and the suffixes cost one pass over the last longest - 1:
  // the work per character is bounded whatever the patterns.
  // Items: the characters that pass through join the open run [run, p).
  // Returns the position where it stopped, idle there unless pending: the
  // first one past the window, or (`stopped`) the one after an output that
  // Stale answered. Out of line: the forward loops stay small around it.
  // Long for speed: the walk keeps the window, the suffix and the run in
  // registers across its outputs (backward_pass.h).
  // RunDecidedHeld takes the same steps over the held characters.
  [[gnu::noinline]] const unsigned char* RunDecided(const unsigned char* p, const unsigned char* end,
                                                    const unsigned char*& run, bool& stopped,
                                                    std::uint32_t& pending);

  // How a walk over the backward pass's answers ended: past its last
  // position, at a pending suffix where its caller stops, or after an output
  // where its caller stops.
  enum class Walked { kEnd, kPending, kStopped };
  // The walk that follows the backward pass's answers, which RunDecided,
  // RunDecidedHeld, Settle and SettleDecided share: left to right over the
  // window's positions from `at` to `limit` (offsets into the window, as is
  // `suffix`, a pending suffix of a text of `size` positions), each
  // position's output is the token of its record (window[at]) or its
  // character. At a pending suffix it asks `atPending(at)` whether to stop
  // there; after a character's output or a token's it asks
  // `afterChar(at)` or `afterToken(start, record, length)` whether to stop.
  // Leaves `at` where the walk ended. Always inlined: each caller keeps its
  // own state in registers across the outputs.
  template <class AtPending, class AfterChar, class AfterToken>
  static Walked WalkAnswers(Engine& engine, PendingSuffix& suffix, std::size_t size, std::size_t& at,
                            std::size_t limit, const AtPending& atPending, const AfterChar& afterChar,
                            const AfterToken& afterToken);

  // RunDecided's steps over the held characters, from idle at `from`, one
  // of them, on positions rather than pointers (the held characters and the
  // given ones lie apart): the outputs of the positions up to the first
  // that ends past the held characters, or the end of the call pending.
  // The window holds fewer than `longest` positions, and its pass reads at
  // most `longest` - 1 further. Returns as Run's steps do, idle where it
  // stops unless pending.
  [[gnu::noinline]] Step RunDecidedHeld(std::size_t from);

  // The backward pass's window over the held characters from `from`, idle
  // there, with the pending suffix of the text if the pass reaches its end
  // (else the end): addressed by the held text, so that the next batch takes
  // it on (HeldWindowReady).
  PendingSuffix FillHeldWindow(std::size_t from);

  // Items: the batch is full after the output of a mismatch among the held
  // characters, whose rest from `start` (the new start position) re-lexes to
  // `info.jump`. Stopping idle at `start` would have the next batch read
  // those characters again, as many as the longest pattern per batch, so it
  // stops where the next one goes on without that: pending at the jump when
  // its characters reach past the held ones (they are then its pattern's, as
  // a state of the lexer holds them), else idle at `start` with the held
  // characters' backward pass ready for the next batch.
  Step StopAfterMismatch(const Node& info, std::size_t start) {
    const std::size_t reached = start + info.jumpDepth;
    if (info.jump != kRoot && reached >= mText.heldLength) {
      WriteEngineState(info.jump, info.jumpDepth);
      mNode = info.jump;
      mStart = start;
      mPos = reached;
      return Step::kStopped;
    }
    if (info.jump != kRoot) {
      const PendingSuffix suffix = FillHeldWindow(start);
      mEngine->scratch.windowPending = PendingSuffix{suffix.node, suffix.at - start};
    }
    return Replaced(reached, start);
  }

  // Whether the window holds the positions of this text's held characters
  // from `from` on, filled by the batch before.
  bool HeldWindowReady(std::size_t from) const;

  // Keeps `engine` alive for DryReached: the lexer retires rather than
  // frees an engine that a scan holds (Engine::Retire), and the last scan to
  // let go frees it.
  [[gnu::noinline]] void Pin(Engine* engine) {
    if (mPinned == engine) return;
    Unpin();
    ++engine->scratch.pins.count;
    mPinned = engine;
  }
  void Unpin() {
    if (mPinned == nullptr) return;
    Engine* const engine = mPinned;
    mPinned = nullptr;
    if (--engine->scratch.pins.count == 0 && engine->scratch.pins.retired) delete engine;
  }

  // Items from idle over the given characters, one start position at a
  // time: the walk from the root as far as the text continues a pattern,
  // then the longest pattern completed on the way (the node's failRecord),
  // or else the character at the start, which joins the open run. Without
  // outputs that could change the lexer, reading a few characters again is
  // cheaper here than the mismatch's jump, and a run is written only when a
  // token or the end closes it.
  // Its steps (WalkFromRoot, DecideItems) are always inlined: one loop
  // whose state lives in registers, which a call per step would spill.
  TEVRIN_LEXER_ALIGNED Step RunIdleItems() {
    Items& emit = mEmit;
    Engine* const engine = mEngine;
    const Slot* const slots = engine->Slots().data();
    const Node* const nodes = engine->Nodes().data();
    const std::uint8_t* const classOf = &engine->ClassOf()[0];
    const unsigned char* const end = reinterpret_cast<const unsigned char*>(mText.given) + mText.givenLength;
    const unsigned char* p = GivenAt(mPos);
    const unsigned char* run = p;  // the open run is [run, p)
    const StartSearch search(*engine);
    std::ptrdiff_t credit = kAgainAllowed;  // see kAgainFactor
    Step step;
    if (engine->scratch.windowEnd == end && engine->scratch.windowFrom <= p &&
        p < engine->scratch.windowUntil) {
      // The batch before ended in the backward pass: go on in its window.
      if (DecideItems(p, end, run, false, step)) return step;
    }
    for (;;) {
      p = search.Next(p, end);
      if (p == end) break;
      // p begins a pattern: walk on from its child of the root, which is
      // the slot of its class.
      std::uint32_t node = classOf[*p];
      const std::int32_t base = slots[node].base;
      const unsigned char* q = p + 1;
      std::uint32_t record;
      std::uint32_t length;
      if (base < 0) {
        record = static_cast<std::uint32_t>(~base);
        length = 1;
      } else if (!WalkFromRoot(slots, nodes, classOf, p, q, end, node, base, record, length)) {
        // A match pending at the end: the call ends holding it.
        emit.EndRun(run, p);
        return Close(Step::kDone, node, PositionOf(p), PositionOf(q));
      }
      // The walk read up to q, never short of where the output ends; the
      // rest is read again. Weighed without a branch, which reading again
      // now and then would make hard to predict.
      TEVRIN_LEXER_READ_AGAIN(q - (p + length));
      credit += kAgainFactor * static_cast<std::ptrdiff_t>(length) - (q - (p + length));
      if (TEVRIN_UNLIKELY(credit < 0)) {
        // Reading too much again: the backward pass takes over.
        bool stopped = false;
        if (record != kNone) {
          emit.EndRun(run, p);
          emit.Token(record, length);
          run = p + length;
          stopped = emit.Full();
        }
        p += length;
        if (DecideItems(p, end, run, stopped, step)) return step;
        credit = kAgainAllowed;
        continue;
      }
      if (record == kNone) {
        ++p;  // the character at the start passes: the run goes on
        continue;
      }
      emit.EndRun(run, p);
      emit.Token(record, length);
      p += length;
      run = p;
      if (emit.Full()) {
        return Close(Step::kStopped, kRoot, PositionOf(p), PositionOf(p));
      }
    }
    emit.EndRun(run, p);
    return Close(Step::kDone, kRoot, PositionOf(p), PositionOf(p));
  }
  // RunIdleItems's walk from the root's child `node` (with children, its
  // base `base`) for the pattern at p, reading from q, on the engine's
  // tables as the loop holds them: true with the longest record completed
  // on the way and its length (kNone and 1: the character passes), q past
  // what it read; false when the text ends while a longer pattern may still
  // match, at `node`.
  TEVRIN_ALWAYS_INLINE static bool WalkFromRoot(const Slot* slots, const Node* nodes,
                                                const std::uint8_t* classOf, const unsigned char* p,
                                                const unsigned char*& q, const unsigned char* end,
                                                std::uint32_t& node, std::int32_t base, std::uint32_t& record,
                                                std::uint32_t& length) {
    for (;;) {
      if (TEVRIN_UNLIKELY(q == end)) return false;
      const auto [child, slot] = Follow(slots, base, classOf[*q]);
      if (slot.check != node) {
        const Node& info = nodes[node];
        record = info.failRecord;
        length = info.failLength;
        return true;
      }
      ++q;
      if (slot.base < 0) {
        record = static_cast<std::uint32_t>(~slot.base);
        length = static_cast<std::uint32_t>(q - p);
        return true;
      }
      node = child;
      base = slot.base;
    }
  }
  // RunIdleItems's hand-over to the backward pass from idle at p (unless
  // the batch is already `stopped`): true when the scan leaves with `step`
  // (the call ends pending, or the batch is full), false when the forward
  // walk goes on from p.
  TEVRIN_ALWAYS_INLINE bool DecideItems(const unsigned char*& p, const unsigned char* end,
                                        const unsigned char*& run, bool stopped, Step& step) {
    std::uint32_t pending = kRoot;
    if (!stopped) p = RunDecided(p, end, run, stopped, pending);
    if (pending != kRoot) {
      step = EndPending(pending, p, end, run);
      return true;
    }
    if (stopped) {
      step = Close(Step::kStopped, kRoot, PositionOf(p), PositionOf(p));
      return true;
    }
    return false;
  }

  // The engine once every position left is among the given characters: the
  // loop that runs many characters between outputs on locals alone, so that
  // nothing but the outputs and the check after each touches memory that an
  // Output override could change.
  // Long for speed: that loop's locals are its registers across every
  // output, which a split into calls would put back in memory.
  TEVRIN_LEXER_ALIGNED Step RunGiven() {
    SimpLex& lexer = mLexer;
    Engine* const engine = mEngine;
    const std::uint64_t generation = mGeneration;
    const std::uint32_t count = engine->count;
    // The emitter in a local where it holds no state of its own, so that
    // nothing an Output override could reach is read again after it.
    decltype(auto) emit = LocalEmitter(mEmit, lexer);
    const auto stale = [&] { return emit.StopAfter(lexer, engine, generation, count); };
    const Slot* const slots = engine->Slots().data();
    const Node* const nodes = engine->Nodes().data();
    const std::uint8_t* const classOf = &engine->ClassOf()[0];
    const unsigned char* const end = reinterpret_cast<const unsigned char*>(mText.given) + mText.givenLength;
    const unsigned char* p = GivenAt(mPos);
    const unsigned char* first = GivenAt(mStart);  // the start position
    const unsigned char* furthest = p;             // past every character a mismatch has read
    std::ptrdiff_t credit = kAgainAllowed;         // see kAgainFactor
    std::uint32_t node = mNode;

    for (;;) {
      if (node == kRoot) {
        if constexpr (Emit::kIdleWalk) {
          // Idle: Items go on with the walk per start position, which skips
          // at the speed of a memory search and weighs what it reads again.
          return Leave(Step::kSwitched, kRoot, PositionOf(p), PositionOf(p));
        }
        // Idle: characters that begin no pattern pass straight through. The
        // root's children are at its base 0, so a byte's class is its slot.
        Slot slot;
        for (;;) {
          if (p == end) {
            Reached(PositionOf(furthest));
            return Close(Step::kDone, kRoot, PositionOf(p), PositionOf(p));
          }
          slot = slots[classOf[*p]];
          if (slot.check == kRoot) break;
          emit.Char(count, p);
          ++p;
          if (stale()) return Replaced(PositionOf(std::max(furthest, p)), PositionOf(p));
        }
        first = p;
        node = classOf[*p];
        ++p;
        if (slot.base < 0) {
          emit.Token(static_cast<std::uint32_t>(~slot.base), 1);
          if (stale()) return Replaced(PositionOf(std::max(furthest, p)), PositionOf(p));
          node = kRoot;
          continue;
        }
      }
      // Pending at `node`, which has children.
      std::int32_t base = slots[node].base;
      bool mismatch = false;
      while (p != end) {
        const auto [next, slot] = Follow(slots, base, classOf[*p]);
        if (slot.check != node) {
          mismatch = true;
          break;
        }
        ++p;
        if (slot.base < 0) {
          emit.Token(static_cast<std::uint32_t>(~slot.base), static_cast<std::uint32_t>(p - first));
          if (stale()) return Replaced(PositionOf(std::max(furthest, p)), PositionOf(p));
          node = kRoot;
          break;
        }
        node = next;
        base = slot.base;
      }
      if (node == kRoot) continue;
      if (!mismatch) {
        Reached(PositionOf(furthest));
        return Close(Step::kDone, node, PositionOf(first), PositionOf(p));
      }
      furthest = std::max(furthest, p + 1);
      const Node& info = nodes[node];
      const std::uint32_t failLength = info.failLength;  // read before the output: it may free the engine
      const std::uint32_t jump = info.jump;
      const std::uint32_t jumpDepth = info.jumpDepth;
      // Where the scan goes on, and the credit, worked out before the
      // output: across the call they wait in the stack frame, whereas
      // worked out after it they would be read back from it at once.
      const unsigned char* const lead = first;
      first += failLength;
      const unsigned char* const resume = first + jumpDepth;
      if constexpr (Emit::kCallsOut) {
        // Weighed without a branch, which reading again now and then would
        // make hard to predict. Only what mismatches move past is credited
        // here: the rule holds all the more.
        credit += kAgainFactor * static_cast<std::ptrdiff_t>(failLength) - (p - resume);
      }
      EmitMismatch(emit, info, count, lead);
      if (stale()) return Replaced(PositionOf(furthest), PositionOf(first));
      if constexpr (Emit::kIdleWalk) {
        p = first;  // idle there, where RunIdleItems goes on
        node = kRoot;
        continue;
      }
      node = jump;
      if constexpr (Emit::kCallsOut) {
        if (TEVRIN_UNLIKELY(credit < 0)) {
          // Reading too much again: the backward pass takes over, from idle.
          if (mDecidedFrom == kNoPosition) {
            mDecidedFrom = PositionOf(first);
            mFrontierAtDecided = std::max(mFrontier, PositionOf(furthest));
          }
          Pin(engine);
          const unsigned char* run = nullptr;
          bool stopped = false;
          std::uint32_t pending;
          p = RunDecided(first, end, run, stopped, pending);
          if (pending != kRoot) return EndPending(pending, p, end, run);
          if (stopped) return Replaced(PositionOf(furthest), PositionOf(p));
          first = p;
          credit = kAgainAllowed;
          node = kRoot;
          continue;
        }
      }
      TEVRIN_LEXER_READ_AGAIN(p - resume);
      p = resume;
    }
  }
  // RunGiven's emitter: Items by reference (it fills the caller's batch);
  // Outputs made anew on `lexer`, so that the compiler sees one lexer both
  // called and checked after each output (a copy of mEmit would hold a
  // second pointer to it, one more register to keep across every call).
  static Items& LocalEmitter(Items& emit, SimpLex&) { return emit; }
  static Outputs LocalEmitter(Outputs&, SimpLex& lexer) { return Outputs(lexer); }
  static Dry LocalEmitter(Dry&, SimpLex&) { return Dry(); }
  // Ends the call pending at `node` for the given characters [p, end), as
  // the backward pass found: Items close the open run [run, p) first.
  Step EndPending(std::uint32_t node, const unsigned char* p, const unsigned char* end,
                  const unsigned char* run) {
    mEmit.EndRun(run, p);
    return Close(Step::kDone, node, PositionOf(p), PositionOf(end));
  }
  const unsigned char* GivenAt(std::size_t position) const {
    return reinterpret_cast<const unsigned char*>(mText.given) + (position - mText.heldLength);
  }
  std::size_t PositionOf(const unsigned char* at) const {
    return mText.heldLength +
           static_cast<std::size_t>(at - reinterpret_cast<const unsigned char*>(mText.given));
  }

  // The plain procedure: the patterns in list order from mIndex, mMatched
  // characters matched, the held characters given back on a mismatch.
  Step RunPlain() {
    const std::size_t size = mText.Size();
    while (mPos < size) {
      if (mPos == mFrontier) {
        // The next character's own call: with no patterns it passes through
        // without a state change, which the caller does.
        if (mLexer.mPatterns.Count() == 0) {
          GoIdle(mLexer);
          return Step::kNoPatterns;
        }
        ++mFrontier;
      }
      const unsigned char top = mText.At(mPos);
      const std::uint32_t count = mLexer.mPatterns.Count();
      if (mMatched == 0) {
        // Patterns that begin with another character fail here giving back
        // nothing; NUL begins none.
        while (mIndex < count && !Continues(RecordAt(mLexer.mPatterns, mIndex)->mText, 0, top)) ++mIndex;
        if (mIndex == count) {
          mEmit.Char(count, mText.Address(mPos));
          ++mPos;
          if (AfterPlainOutput()) return mStopped ? Step::kStopped : Step::kSwitched;
          continue;
        }
      }
      const Pattern* const record = RecordAt(mLexer.mPatterns, mIndex);
      if (Continues(record->mText, mMatched, top)) {
        ++mPos;
        if (++mMatched == record->mText.Length()) {
          mEmit.Token(mIndex, mMatched);
          if (AfterPlainOutput()) return mStopped ? Step::kStopped : Step::kSwitched;
        }
        continue;
      }
      // The pattern fails at this start position: its held characters are
      // lexed again, from the next pattern on.
      mPos -= mMatched;
      mMatched = 0;
      if (++mIndex == count) {
        mEmit.Char(count, mText.Address(mPos));
        ++mPos;
        if (AfterPlainOutput()) return mStopped ? Step::kStopped : Step::kSwitched;
      }
    }
    mLexer.mPatternIndex = mIndex;
    mLexer.mMatched = mMatched;
    return Step::kDone;
  }
  // After an output: idle; true when it goes on with the engine, or (Items)
  // when the batch ends here.
  bool AfterPlainOutput() {
    Resume(mPos);
    if constexpr (Emit::kBatch) mStopped = mEmit.Full();
    return mUseEngine || mStopped;
  }

  template <class>
  friend class ForwardScan;
  static constexpr std::size_t kNoPosition = ~std::size_t{0};
  // How many characters a scan may read again, beyond kAgainFactor for each
  // character it moves past, before the backward pass takes over for a
  // window: the forward engine's work stays within about kAgainFactor + 1
  // steps per character plus this. A scan keeps the difference as its
  // `credit`, and the pass takes over once it is spent. The backward pass costs more per
  // character than the forward engine on text that is read again a little
  // (each step of it may miss the cache, and it takes failure links), so it
  // is kept for text read again much.
  static constexpr std::ptrdiff_t kAgainFactor = 16;
  static constexpr std::ptrdiff_t kAgainAllowed = 64;

  SimpLex& mLexer;
  Emit& mEmit;
  const Text mText;
  std::size_t mFrontier;  // the first position whose character's call has not begun
  // The backward pass: the engine it used, kept alive for DryReached, where
  // it began since the last stale output and the frontier then; Dry: the
  // output it runs to.
  Engine* mPinned = nullptr;
  std::size_t mDecidedFrom = kNoPosition;
  std::size_t mFrontierAtDecided = 0;
  std::size_t mDryTarget = kNoPosition;

  bool mUseEngine = false;
  bool mStopped = false;  // Items: the batch ended after a token
  // On the engine: the node, the start position and the next position.
  Engine* mEngine = nullptr;
  std::uint64_t mGeneration = 0;
  std::uint32_t mCount = 0;
  std::uint32_t mNode = kRoot;
  std::size_t mStart = 0;
  std::size_t mPos = 0;
  // By the plain procedure: the state (mStart is then mPos - mMatched).
  std::uint32_t mIndex = 0;
  std::uint32_t mMatched = 0;
};

#endif  // TEVRIN_LEXER_FORWARD_SCAN_H
