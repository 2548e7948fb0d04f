// SPDX-License-Identifier: MIT
// lexer/engine.h - SimpLex's matching engine, a trie of the patterns as a double array.
//
// Private to the lexer's sources. The trie of the pattern texts is laid out
// as a double array over byte classes, with what each node does on a
// mismatch. Beside it: the trie's failure links (the suffixes of a text
// that are nodes), the trie of the reversed texts for the backward pass with
// the window that pass fills (which may point into the caller's text during
// a call), and the bytes and pairs of bytes that may begin a pattern, for
// the start search. The engine describes one pattern list (the records in
// list order when it was built) and is rebuilt by the first Input or Flush
// after the list changes; it holds indexes into that list, never pointers to
// records, so a copy of it serves a copy of the lexer as it stands.
//
// The facts the engine rests on, for a state reached from idle by input alone
// with the characters c1..ck held back: mPatternIndex is the smallest list
// index among the patterns that have c1..ck as a proper prefix, and mMatched
// is k. So a pending state is a trie node v with children, shown as
// (first(v), depth(v)), and one step is a transition. When the next character
// continues no pattern at v, the longest pattern that is a prefix of the held
// text (the deepest accepting node a on the way to v) completes, or, with
// none, the first held character passes through; the rest of the held text is
// then lexed again from idle. That rest does not depend on the character that
// failed, so each node keeps where the re-lexing gets to without an output
// (`jump`): a mismatch costs one output and a jump, and the character after
// the jump either is new input or makes the next output at once.
#ifndef TEVRIN_LEXER_ENGINE_H
#define TEVRIN_LEXER_ENGINE_H

#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint8_t, std::int32_t, std::uint32_t, std::uint64_t

#include <vector>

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

#if defined(__GNUC__)
#define TEVRIN_ALWAYS_INLINE [[gnu::always_inline]] inline
// A hot loop's own function at a cache line's start: out of line, so that
// its code and its place in the line stay what they are whatever changes
// around it.
#define TEVRIN_LEXER_ALIGNED [[gnu::noinline, gnu::aligned(64)]]
#else
#define TEVRIN_ALWAYS_INLINE inline
#define TEVRIN_LEXER_ALIGNED
#endif

class TEVRIN_NO_EXPORT SimpLex::Engine {
 public:
  /// No node, no record.
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  /// The root's slot: the idle state. The root's base is 0, so that from
  /// idle a byte's class is the slot of its child.
  static constexpr std::uint32_t kRoot = 0;
  /// The most bytes beginning patterns that StartSearch compares directly.
  static constexpr unsigned int kVectorStarts = 3;
  /// The most pairs of bytes beginning patterns that StartSearch compares
  /// directly, both bytes at once.
  static constexpr unsigned int kVectorPairs = 4;

  /// One slot of the double array. A node's children by class c sit at
  /// slot base + c and name it in `check`; a slot that no node owns has
  /// `check` kNone. A child without children of its own (a pattern that is no
  /// other's prefix) has `base` = ~record, the record that completes there.
  ///
  struct Slot {
    std::int32_t base;
    std::uint32_t check;
  };

  /// The transition step of both tries, the one every loop takes: from a
  /// node whose base is `base`, by a byte of class `byteClass`, the slot
  /// `next` that would hold the child and what it holds (`slot`); the child
  /// exists when slot.check names the node. Always inlined, so that each
  /// loop keeps its own state in registers around it.
  struct Transition {
    std::uint32_t next;
    Slot slot;
  };
  TEVRIN_ALWAYS_INLINE static Transition Follow(const Slot* slots, std::int32_t base,
                                                std::uint8_t byteClass) {
    const std::uint32_t next = static_cast<std::uint32_t>(base) + byteClass;
    return Transition{next, slots[next]};
  }

  /// What a mismatch at a node with children needs: only what the scan
  /// cannot take from elsewhere (a node's depth is the characters matched,
  /// its first held character is in the text, a jump's base is in its
  /// slot), 16 bytes so that a record never straddles two cache lines.
  struct Node {
    std::uint32_t failRecord;  ///< on a mismatch: the record that completes, or kNone (a character passes)
    std::uint32_t failLength;  ///< characters that output settles: that record's length, or 1
    std::uint32_t jump;        ///< where re-lexing the rest of the held text gets without an output
    std::uint32_t jumpDepth;  ///< that node's depth: the jump used all the rest when it is depth - failLength
  };

  /// Builds the engine for the records of `patterns` in list order, which
  /// must be ordered by non-increasing text length. Time and memory linear in
  /// the total length of the texts (with a sort of the records). On an
  /// allocation failure the exception reaches the caller and nothing leaks.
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
  Engine(const Engine&) = default;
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

  /// The pending node for the partial match (index, matched), or kNone when
  /// that state is not one that input alone reaches from idle. Requires:
  /// index < count and 0 < matched < the record's length.
  std::uint32_t Canonical(std::uint32_t index, std::uint32_t matched) const {
    return pathNodes[pathStart[index] + matched];
  }
  /// The length of record `index` when the engine was built.
  std::uint32_t Length(std::uint32_t index) const { return pathStart[index + 1] - pathStart[index]; }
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
  std::uint32_t outOfOrder = kNone;
  /// The list's count when it was last known to be in length order (at the
  /// build, or as AddPattern and AddPatterns keep it), kNone when not known.
  /// While it is still the count, only they have changed the list (a
  /// change that keeps the count is announced, which clears it), so
  /// AddPattern finds its position by binary search.
  std::uint32_t ordered = kNone;
  /// Byte -> class: 0 for bytes in no pattern (NUL among them), else 1..classes-1.
  std::uint8_t classOf[256];
  /// Byte -> whether some pattern begins with it; how many bytes do, and
  /// when they are few, those bytes (the last one repeated).
  bool startsPattern[256];
  unsigned int startCount;
  unsigned char startBytes[kVectorStarts];
  /// A bit per pair of bytes (first | second << 8): whether a pattern may
  /// begin with that byte followed by that one, its first two characters,
  /// or its only one followed by any.
  std::vector<std::uint64_t> startPairs;
  /// The same pairs as a list when there are at most kVectorPairs of them
  /// (the last one repeated), a pattern of one character counted once as
  /// its byte followed by any (pairAny); pairCount counts them all.
  unsigned int pairCount;
  unsigned char pairFirst[kVectorPairs];
  unsigned char pairSecond[kVectorPairs];
  bool pairAny[kVectorPairs];
  /// When every pattern begins with the same three bytes, the third (the
  /// first two are the one pair listed); else 256.
  unsigned int pairThird;
  std::vector<Slot> slots;  ///< the double array; every node's base + any class is in range
  std::vector<Node> nodes;  ///< by slot; meaningful for the nodes with children
  /// By slot, for the nodes with children: mPatternIndex while pending
  /// there, the smallest record index below.
  std::vector<std::uint32_t> firstOf;
  /// By slot, for the nodes with children: the largest index among the
  /// records whose texts are longer than the node's depth (kept apart from
  /// Node, since only Flush reads it; see ForwardScan::FlushCall).
  std::vector<std::uint32_t> lastThrough;
  /// Per record, its first entry in pathNodes; one more entry ends the last.
  std::vector<std::uint32_t> pathStart;
  /// Per record index i and k < its length: the node at depth k on its path
  /// when (i, k) is that node's pending state, else kNone (always for k 0).
  std::vector<std::uint32_t> pathNodes;
  /// In a debug build, the text of each record when the engine was built:
  /// CheckRecords compares. Empty otherwise.
  struct Built {
    const char* text;
    std::uint32_t length;
  };
  std::vector<Built> built;
  /// By slot, for the forward trie's nodes: the failure link (the node of
  /// the longest proper suffix of the node's text that is a node too) and
  /// the depth. Run over the last characters of a text, they give its
  /// suffixes that a longer pattern may still continue: the positions where
  /// a scan from idle would end the call pending (ForwardScan::PendingSuffix).
  struct Suffix {
    std::uint32_t fail;
    std::uint32_t depth;
  };
  std::vector<Suffix> suffixes;

  /// The reversed texts as a trie over the same classes with failure links
  /// (BuildReverse), for the backward pass over a buffer: read from right to
  /// left, its state after a position gives in `best` the record of the
  /// longest pattern that starts there (kNone: none does). Leaves have base
  /// 0, where no child names them.
  struct Reverse {
    std::vector<Slot> slots;
    std::vector<std::uint32_t> fail;
    std::vector<std::uint32_t> best;
  } reverse;
  /// The longest text's length.
  std::uint32_t longest = 0;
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
  /// The tables above (classOf to longest) are the automaton, written by the
  /// build only; a copy of the engine copies them and starts its scratch as
  /// a copy of this one, without the pins. So the scans take the engine
  /// without const: they write its scratch, never its tables.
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
  // The build's steps (engine.cpp), in the order the constructor takes them.
  struct Texts;
  struct Keys;
  struct Laid;
  struct Layout;
  static Texts ReadTexts(const CVArray& patterns);
  unsigned int NumberClasses(const Texts& texts);
  static Keys SortedKeys(const Texts& texts, const std::uint8_t (&classOf)[256], bool reversed);
  static std::size_t TrieNodes(const Keys& keys);
  template <class LeafBase>
  static Layout LayOut(const Keys& keys, unsigned int classes, LeafBase leafBase, bool withLastThrough);
  void DescribeNodes(const std::vector<Laid>& order, const std::vector<std::uint32_t>& sorted,
                     const std::vector<std::uint32_t>& ownOf);
  void FindStarts();
  void MapPaths(const Texts& texts);
  void LinkSuffixes(const std::vector<Laid>& order);
  void BuildReverse(const Texts& texts, unsigned int classes);
  static std::vector<std::uint32_t> FailureLinks(const std::vector<Slot>& slots,
                                                 const std::vector<Laid>& order);
  /// The child of `node` by `byteClass` in `slots`, or kNone.
  static std::uint32_t ChildOf(const std::vector<Slot>& slots, std::uint32_t node, std::uint8_t byteClass) {
    const std::int32_t base = slots[node].base;
    if (base < 0) return kNone;
    const Transition step = Follow(slots.data(), base, byteClass);
    return step.slot.check == node ? step.next : kNone;
  }
};

#endif  // TEVRIN_LEXER_ENGINE_H
