// SPDX-License-Identifier: MIT
// lexer/engine_cache.h - which engine serves SimpLex's pattern list.
//
// Private to the lexer's sources. The lexer holds one engine (mEngine): an
// automaton for its list as it was at the build (automaton.h), the scratch
// that the calls on it write, and what says whether it still serves the
// list. The first Input or Flush after the list changes builds another and
// retires the old one, which a scan that pins it keeps alive until it is
// done; generations tell an outer call that an inner one replaced the
// engine. A debug build checks that the list still holds what the engine
// was built from.
#ifndef TEVRIN_LEXER_ENGINE_CACHE_H
#define TEVRIN_LEXER_ENGINE_CACHE_H

#include <cstddef>  // std::size_t
#include <cstdint>  // std::int32_t, std::uint32_t, std::uint64_t

#include <vector>

#include "automaton.h"
#include "tevrin/lexer.h"

// Debug builds record what each engine was built from and check that the
// list still holds it while the engine counts as current (CheckUnchanged):
// a change a derived class did not announce with PatternsChanged() aborts
// with a message. Defined as 0 beforehand (the CMake option
// TEVRIN_LEXER_CHECK_CHANGES=OFF), the check is compiled out of a debug
// build too.
#ifndef TEVRIN_LEXER_CHECKS_CHANGES
#ifdef NDEBUG
#define TEVRIN_LEXER_CHECKS_CHANGES 0
#else
#define TEVRIN_LEXER_CHECKS_CHANGES 1
#endif
#endif

// An internal test build of these sources (never the library) defines
// TEVRIN_LEXER_COUNT_READS to count the characters that the scans read more
// than once: the forward engine's reads again after a mismatch, the backward
// pass's windows and the silent runs again; the test that bounds them reads
// the counter. Otherwise the macro is nothing.
#ifdef TEVRIN_LEXER_COUNT_READS
inline std::uint64_t gTevrinLexerReadAgain = 0;
#define TEVRIN_LEXER_READ_AGAIN(count) (gTevrinLexerReadAgain += static_cast<std::uint64_t>(count))
#else
#define TEVRIN_LEXER_READ_AGAIN(count) static_cast<void>(0)
#endif

namespace TevrinDetail {

/// Which list an engine serves: Engine's first base, so that these fields
/// stay ahead of the tables, where they were while the tables were the
/// engine's own members. The scans read them after every output; behind
/// the tables their loads took longer displacements, which grew the
/// scanner's code and moved its hot loops (see Engine's copy constructor).
struct TEVRIN_NO_EXPORT EngineServes {
  EngineServes(std::uint64_t generationNumber, std::uint32_t records)
      : generation(generationNumber), count(records) {}

  /// Distinguishes this engine from every earlier engine of the same lexer,
  /// even one that had the same address: an outer Input or Flush compares it
  /// after each Output to learn whether an inner call replaced the engine.
  std::uint64_t generation;
  /// The number of records described; the engine serves a lexer only while
  /// its list has exactly this many. kNone once it describes no list, and
  /// for a verdict.
  std::uint32_t count;
  /// For a verdict, the number of records of the list found out of length
  /// order; kNone for an engine with tables.
  std::uint32_t outOfOrder = Automaton::kNone;
  /// The list's count when it was last known to be in length order (at the
  /// build, or as AddPattern and AddPatterns keep it), kNone when not known.
  /// While it is still the count, only they have changed the list (a
  /// change that keeps the count is announced, which clears it), so
  /// AddPattern finds its position by binary search.
  std::uint32_t ordered = Automaton::kNone;
};

}  // namespace TevrinDetail

// One engine: which list it serves (EngineServes), the automaton (the
// tables, written by its build only, and the names the scans use for its
// parts), and the scratch that the calls on it write. A copy of the engine
// copies the automaton and starts its scratch as a copy of this one,
// without the pins. So the scans take the engine without const: they
// write its scratch, never its tables.
class TEVRIN_NO_EXPORT SimpLex::Engine : public TevrinDetail::EngineServes, public TevrinDetail::Automaton {
 public:
  /// Builds the engine for the records of `patterns` in list order, which
  /// must be ordered by non-increasing text length (Automaton's build). On
  /// an allocation failure the exception reaches the caller and nothing
  /// leaks.
  Engine(const CVArray& patterns, std::uint64_t generation);
  /// No tables, only the verdict that a list of `records` records is out of
  /// length order: ForList serves it by the plain procedure, without looking
  /// at the list again, until the list changes.
  struct OutOfOrder {
    std::uint32_t records;
  };
  Engine(OutOfOrder verdict, std::uint64_t generation);
  /// No tables, only the knowledge that the list of `records` records is in
  /// length order (see `ordered`): made by AddPattern for a lexer that has
  /// had no engine yet.
  struct InOrder {
    std::uint32_t records;
  };
  Engine(InOrder known, std::uint64_t generation);
  // One function out of line, as it was while the tables were the engine's
  // own members. Inlined into SimpLex's copy operations it grew the
  // sections of simplex.cpp that come before the scanner's, which moved
  // the scanner's hot loops to other 64-byte boundaries: with that and the
  // tables ahead of EngineServes' fields, Lexer.Worst's near-miss/4096 ran
  // at 0.89 of before.
  TEVRIN_NOINLINE Engine(const Engine&) = default;
  Engine& operator=(const Engine&) = delete;

  /// The engine that describes `lexer`'s pattern list, built first (and the
  /// lexer's previous one released) when the list has changed since the last
  /// build: the one allocation Input and Flush make. Null when the lexer has
  /// no patterns, or a list that a derived class left out of length order,
  /// which the plain procedure serves (the verdict kept until the list
  /// changes). On an allocation failure the exception reaches the caller and
  /// the lexer is unchanged.
  static Engine* ForList(SimpLex& lexer) {
    Engine* engine = lexer.mEngine;
    const std::uint32_t count = lexer.mPatterns.Count();
    CheckUnchanged(lexer);
    // An empty list has no engine: its characters pass through without a
    // state change, which only the plain procedure's caller makes right.
    if (engine != nullptr && count != 0) {
      if (engine->count == count) return engine;
      if (engine->outOfOrder == count) return nullptr;
    }
    return Rebuild(lexer);
  }
  /// ForList's build, out of line.
  static Engine* Rebuild(SimpLex& lexer);
  /// In a debug build, aborts with a message when the lexer's engine counts
  /// as current (its count is the list's) but a record no longer holds the
  /// text it was built from: a change PatternsChanged() did not announce.
  /// Nothing otherwise. Every call is a check point (every Input(char),
  /// every buffer the scans take up, every output, every batch of Scan and
  /// Finish): in a list of at most kCheckedWhole records each compares them
  /// all, so that a change is found at the first one; in a longer list
  /// every kCheckEvery-th compares one record, in turn from where the last
  /// one stopped, so that the cost stays a small constant whatever the list
  /// (a debug build's calls are not inlined, and a record compared is two
  /// loads that miss the cache in a long list), and a change is found
  /// within kCheckEvery * count check points of it. (Records
  /// that trade places with the same text change nothing the engine gives:
  /// it reads tokens from the list as it is. Copies of a lexer share their
  /// records' texts, so an engine copied with them still passes.)
  static void CheckUnchanged(const SimpLex& lexer) {
    if (TEVRIN_LEXER_CHECKS_CHANGES) {
      Engine* const engine = lexer.mEngine;
      if (engine != nullptr && engine->scratch.checkWait != 0) {
        --engine->scratch.checkWait;
        return;
      }
      CheckRecords(lexer, false);
    }
  }
  /// CheckUnchanged for Flush and Finish, the end of an input: every record
  /// once at least as many comparisons as records have passed since all
  /// were last compared (so that the cost per check point stays constant),
  /// else one record.
  static void CheckUnchangedAtEnd(const SimpLex& lexer) {
    if (TEVRIN_LEXER_CHECKS_CHANGES) CheckRecords(lexer, true);
  }
  static void CheckRecords(const SimpLex& lexer, bool atEnd);
  static constexpr std::uint32_t kCheckedWhole = 2;
  static constexpr std::uint32_t kCheckEvery = 16;
  /// Makes the engine describe no list, so that the next Input or Flush
  /// builds another, and numbers it anew, so that an outer call holding it
  /// sees the change: a change announced by a derived class.
  void Invalidate() {
    Outdate();
    ordered = kNone;
  }
  /// As Invalidate, for a change the lexer makes itself (AddPattern,
  /// AddPatterns), which keeps `ordered` up to date: whatever the count
  /// becomes (a derived class may have removed records before), the engine
  /// is never taken for current again.
  void Outdate() {
    count = kNone;
    outOfOrder = kNone;
    ++generation;
  }
  /// Where the lexer reads the list without building for it (a call that
  /// finds it empty or settles nothing, the return of an output that does
  /// not end the call on a check): a count that is not the engine's ends
  /// the engine's claims for good (Invalidate), and one that is not the
  /// count known in length order ends that knowledge, so that a later change
  /// of the count that brings it back leaves neither standing.
  static void NoteCount(const SimpLex& lexer) {
    Engine* const engine = lexer.mEngine;
    if (engine == nullptr) return;
    const std::uint32_t records = lexer.mPatterns.Count();
    if (engine->count != kNone && engine->count != records)
      engine->Invalidate();
    else if (engine->ordered != kNone && engine->ordered != records)
      engine->ordered = kNone;
  }
  /// Leaves `lexer` idle: no partial match, the first pattern next.
  static void GoIdle(SimpLex& lexer) {
    lexer.mPatternIndex = 0;
    lexer.mMatched = 0;
  }
  /// After AddPattern or AddPatterns made the list `records` long: `engine`
  /// (may be null) no longer describes it, and knows it in length order
  /// only when it was so before.
  static void NoteAdded(Engine* engine, bool ordered, std::uint32_t records) {
    if (engine == nullptr) return;
    engine->Outdate();
    engine->ordered = ordered ? records : kNone;
  }

  /// Where a scan's results go (emitters.h): the lexer's Output operations,
  /// a batch of items for Scan's sink, or nowhere (a silent run that only
  /// learns how far a scan read).
  class Outputs;
  class Items;
  class Dry;
  /// One Input, Flush, Scan or Finish working through its characters
  /// (forward_scan.h), sending its results to an Outputs, an Items or a Dry.
  template <class Emit>
  class ForwardScan;
  using OutputForwardScan = ForwardScan<Outputs>;
  /// SimpLex::ScanBatch and SimpLex::FinishBatch (simplex.cpp).
  static std::size_t ScanItems(SimpLex& lexer, const char* text, std::size_t length, ScanCursor& cursor,
                               ScanItem* items);
  static std::size_t FinishItems(SimpLex& lexer, ScanCursor& cursor, ScanItem* items);
  static void Advance(ScanCursor& cursor, const char* held, std::size_t heldLength, std::size_t stop,
                      std::size_t length);

  /// Finds, from idle, the next position where a pattern may begin
  /// (start_search.h).
  class StartSearch;

  /// In a debug build, the text of each record when the engine was built:
  /// CheckRecords compares. Empty otherwise.
  struct Built {
    const char* text;
    std::uint32_t length;
  };
  std::vector<Built> built;
  /// The backward pass's window: at least the longest text's length of
  /// positions (kWindow, or that length when it is more).
  static constexpr std::size_t kWindow = 4096;
  /// Where a scan from idle would end a call pending: node `node` for the
  /// characters [at, size) of a text of `size` positions, which are a
  /// proper prefix of a longer pattern. (kRoot, size) when no suffix is.
  /// Scratch::windowPending keeps the next one of the window's text for
  /// Scan's batches, as an offset from windowFrom.
  struct PendingSuffix {
    std::uint32_t node;
    std::size_t at;
  };

  /// What the calls on this engine write: the backward pass's window and
  /// where Scan's and Finish's batches stopped in it, the scans that pin the
  /// engine, the state Input(char) remembers and the debug check's place.
  struct Scratch {
    /// The backward pass's scratch: per position of a window, the record of
    /// the longest pattern that starts there. At least the longest text's
    /// length of positions, so that a window's pass reads at most twice its
    /// length. A call back into the lexer from an Output override may fill it
    /// anew; `windowFills` counts the fills, so that the outer pass sees that.
    std::vector<std::uint32_t> window;
    std::uint64_t windowFills = 0;
    /// The window's positions [windowFrom, windowUntil) of a text that ends at
    /// windowEnd, for Scan's batches, which take the window on where the batch
    /// before stopped in it; null between calls.
    const unsigned char* windowFrom = nullptr;
    const unsigned char* windowUntil = nullptr;
    const unsigned char* windowEnd = nullptr;
    PendingSuffix windowPending{kRoot, 0};
    /// When the window holds held characters' positions (ForwardScan::RunDecidedHeld):
    /// the address in the held text of its first position, and of that text's
    /// end (null otherwise); windowEnd is then the given characters' end.
    const unsigned char* windowHeldFrom = nullptr;
    const unsigned char* windowHeldEnd = nullptr;
    /// Where Finish's settling of held characters (ForwardScan::SettleDecided)
    /// stopped when its batch filled: the end of the characters left, in the
    /// text they are read from, how many positions the settling spans, its
    /// next pending suffix and the fill of the window it left; settleEnd is
    /// null otherwise. The next batch of the same Finish goes on from there.
    const char* settleEnd = nullptr;
    std::size_t settleLength = 0;
    PendingSuffix settlePending{kRoot, 0};
    std::uint64_t settleFills = 0;

    /// Scans that keep the engine alive across their outputs, to run again
    /// over their text with it (the backward pass's DryReached, Flush's
    /// settling of the held characters), and whether the lexer has let go of
    /// it meanwhile. Not copied with the engine.
    struct Pins {
      unsigned int count = 0;
      bool retired = false;
      Pins() = default;
      Pins(const Pins&) {}
      Pins& operator=(const Pins&) { return *this; }
    };
    Pins pins;
    /// The last pending state written and its node and base: Input(char) finds
    /// the node of the state the previous call left without the lookup through
    /// pathStart and pathNodes, whose loads would chain from call to call.
    /// (index, matched) names a node only when it is the node's pending state,
    /// so the pair stays right for the engine's lifetime whatever wrote it.
    struct Remembered {
      std::uint32_t index = kNone;
      std::uint32_t matched = 0;
      std::uint32_t node = kRoot;
      std::int32_t base = 0;
    } remembered;

    /// CheckRecords' place: the next record it compares, the comparisons
    /// since it last compared every record, and the check points that
    /// CheckUnchanged lets pass before the next comparison.
    std::uint32_t checkNext = 0;
    std::uint64_t checkPoints = 0;
    std::uint32_t checkWait = 0;
  };
  Scratch scratch;
  /// Frees `engine` (may be null), or leaves that to the last scan that
  /// pins it.
  static void Retire(Engine* engine) {
    if (engine == nullptr) return;
    if (engine->scratch.pins.count != 0)
      engine->scratch.pins.retired = true;
    else
      delete engine;
  }

  void Remember(std::uint32_t index, std::uint32_t matched, std::uint32_t node, std::int32_t base) {
    scratch.remembered.index = index;
    scratch.remembered.matched = matched;
    scratch.remembered.node = node;
    scratch.remembered.base = base;
  }

 private:
  /// The first constructor's work: the automaton's build fills `window`
  /// (see Automaton's constructor for why there), which becomes
  /// scratch.window; a temporary, since the scratch is made after the
  /// automaton.
  Engine(const CVArray& patterns, std::uint64_t generation, std::vector<std::uint32_t>&& window);
};

#endif  // TEVRIN_LEXER_ENGINE_CACHE_H
