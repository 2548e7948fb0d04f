// SPDX-License-Identifier: MIT
// lexer/automaton.h - SimpLex's automaton: a trie of the patterns as a double array, built once.
//
// Private to the lexer's sources. The trie of the pattern texts is laid out
// as a double array over byte classes, with what each node does on a
// mismatch. Beside it: the trie's failure links (the suffixes of a text
// that are nodes), the trie of the reversed texts for the backward pass,
// and the bytes and pairs of bytes that may begin a pattern, for the start
// search. An automaton describes one pattern list (the records in list
// order when it was built) and holds indexes into that list, never pointers
// to records, so a copy of it serves a copy of the lexer as it stands. Its
// constructor is its only writer: once built, the tables stay as they are
// for its lifetime (what one call writes is the engine's Scratch,
// engine_cache.h).
//
// The facts the automaton rests on, for a state reached from idle by input
// alone with the characters c1..ck held back: mPatternIndex is the smallest
// list index among the patterns that have c1..ck as a proper prefix, and
// mMatched is k. So a pending state is a trie node v with children, shown as
// (first(v), depth(v)), and one step is a transition. When the next
// character continues no pattern at v, the longest pattern that is a prefix
// of the held text (the deepest accepting node a on the way to v) completes,
// or, with none, the first held character passes through; the rest of the
// held text is then lexed again from idle. That rest does not depend on the
// character that failed, so each node keeps where the re-lexing gets to
// without an output (`jump`): a mismatch costs one output and a jump, and
// the character after the jump either is new input or makes the next output
// at once.
#ifndef TEVRIN_LEXER_AUTOMATON_H
#define TEVRIN_LEXER_AUTOMATON_H

#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint8_t, std::int32_t, std::uint32_t, std::uint64_t

#include <vector>

#include "attributes.h"
#include "tevrin/lexer.h"

namespace TevrinDetail {

/// The tables for one pattern list, their build, and what the scans over
/// them name: the special nodes, a slot's and a node's record, the one
/// transition step. Copies are whole copies. The tables are private and the
/// scans read them through const accessors, so only the build writes them.
class TEVRIN_NO_EXPORT Automaton {
 public:
  /// No node, no record.
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  /// The root's slot: the idle state. The root's base is 0, so that from
  /// idle a byte's class is the slot of its child.
  static constexpr std::uint32_t kRoot = 0;

  /// One slot of the double array. A node's children by class c sit at
  /// slot base + c and name it in `check`; a slot that no node owns has
  /// `check` kNone. A child without children of its own (a pattern that is no
  /// other's prefix) has `base` = ~record, the record that completes there.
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
  /// The child of `node` by `byteClass` in `slots`, or kNone.
  static std::uint32_t ChildOf(const std::vector<Slot>& slots, std::uint32_t node, std::uint8_t byteClass) {
    const std::int32_t base = slots[node].base;
    if (base < 0) return kNone;
    const Transition step = Follow(slots.data(), base, byteClass);
    return step.slot.check == node ? step.next : kNone;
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

  /// By slot, for the forward trie's nodes: the failure link (the node of
  /// the longest proper suffix of the node's text that is a node too) and
  /// the depth. Run over the last characters of a text, they give its
  /// suffixes that a longer pattern may still continue: the positions where
  /// a scan from idle would end the call pending (ForwardScan::PendingSuffix).
  struct Suffix {
    std::uint32_t fail;
    std::uint32_t depth;
  };

  /// The most bytes beginning patterns that StartSearch compares directly.
  static constexpr unsigned int kVectorStarts = 3;
  /// The most pairs of bytes beginning patterns that StartSearch compares
  /// directly, both bytes at once.
  static constexpr unsigned int kVectorPairs = 4;

  /// No tables: what an engine that holds only a verdict on the list has.
  Automaton();
  /// Builds the tables for the records of `patterns` in list order, which
  /// must be ordered by non-increasing text length. Time and memory linear in
  /// the total length of the texts (with a sort of the records). Throws
  /// std::length_error for a list beyond the limits below, before anything
  /// is allocated (for a table that would outgrow them, as soon as it
  /// would); on an allocation failure the exception reaches the caller and
  /// nothing leaks. Last, it fills `window`, the backward pass's window that
  /// the engine keeps, with max(windowLength, longest) entries of kNone,
  /// while the build's temporaries still hold their memory: so the window
  /// and the tables lie in the heap as they did while the engine's build
  /// made it. Measured against the engine filling it after the build (which
  /// also moves the library's code by 16 to 336 bytes): Lexer.Worst's prose
  /// case with Scan runs 1.5% faster this way, the other cases the same.
  Automaton(const CVArray& patterns, std::vector<std::uint32_t>& window, std::size_t windowLength);
  // Inlined into Engine's copy and destruction, which then have the shape
  // they had while the tables were the engine's own members (see Engine's
  // copy constructor).
  TEVRIN_ALWAYS_INLINE Automaton(const Automaton&) = default;
  TEVRIN_ALWAYS_INLINE ~Automaton() = default;
  Automaton& operator=(const Automaton&) = delete;

  /// The limits of the tables' 32-bit numbers: a record's number (kept as
  /// ~number in a 32-bit signed base), a position among all the texts'
  /// characters, and a slot of the table (indexed from a signed base).
  static constexpr std::uint64_t kMostRecords = 0x7FFFFFFF;
  static constexpr std::uint64_t kMostCharacters = 0xFFFFFFFF;
  static constexpr std::uint64_t kMostSlots = 0x7FFFFFFF;

  /// The pending node for the partial match (index, matched), or kNone when
  /// that state is not one that input alone reaches from idle. Requires:
  /// index < the records described and 0 < matched < the record's length.
  std::uint32_t Canonical(std::uint32_t index, std::uint32_t matched) const {
    return pathNodes[pathStart[index] + matched];
  }
  /// The length of record `index` when the automaton was built.
  std::uint32_t Length(std::uint32_t index) const { return pathStart[index + 1] - pathStart[index]; }

  /// The tables, read-only (the private fields below say what each holds).
  /// A scan that keeps the class table's address takes it as &ClassOf()[0]: GCC
  /// then compiles its loop as it did over the field itself.
  const std::uint8_t (&ClassOf() const)[256] { return classOf; }
  const std::vector<Slot>& Slots() const { return slots; }
  const std::vector<Node>& Nodes() const { return nodes; }
  const std::vector<std::uint32_t>& FirstOf() const { return firstOf; }
  const std::vector<std::uint32_t>& LastThrough() const { return lastThrough; }
  const std::vector<Suffix>& Suffixes() const { return suffixes; }
  /// The reversed texts as a trie over the same classes with failure links
  /// (BuildReverse), for the backward pass over a buffer: read from right to
  /// left, its state after a position gives in `best` the record of the
  /// longest pattern that starts there (kNone: none does). Leaves have base
  /// 0, where no child names them.
  struct Reverse {
    std::vector<Slot> slots;
    std::vector<std::uint32_t> fail;
    std::vector<std::uint32_t> best;
  };
  const Reverse& Reversed() const { return reverse; }
  /// The longest text's length.
  std::uint32_t Longest() const { return longest; }
  /// What the start search looks for.
  const bool (&StartsPattern() const)[256] { return startsPattern; }
  const std::vector<std::uint64_t>& StartPairs() const { return startPairs; }
  unsigned int StartCount() const { return startCount; }
  const unsigned char (&StartBytes() const)[kVectorStarts] { return startBytes; }
  unsigned int PairCount() const { return pairCount; }
  const unsigned char (&PairFirst() const)[kVectorPairs] { return pairFirst; }
  const unsigned char (&PairSecond() const)[kVectorPairs] { return pairSecond; }
  const bool (&PairAny() const)[kVectorPairs] { return pairAny; }
  unsigned int PairThird() const { return pairThird; }

 private:
  /// Byte -> class: 0 for bytes in no pattern (NUL among them), else 1..classes-1.
  std::uint8_t classOf[256] = {};
  /// Byte -> whether some pattern begins with it; how many bytes do, and
  /// when they are few, those bytes (the last one repeated).
  bool startsPattern[256] = {};
  unsigned int startCount = 0;
  unsigned char startBytes[kVectorStarts] = {};
  /// A bit per pair of bytes (first | second << 8): whether a pattern may
  /// begin with that byte followed by that one, its first two characters,
  /// or its only one followed by any.
  std::vector<std::uint64_t> startPairs;
  /// The same pairs as a list when there are at most kVectorPairs of them
  /// (the last one repeated), a pattern of one character counted once as
  /// its byte followed by any (pairAny); pairCount counts them all.
  unsigned int pairCount = 0;
  unsigned char pairFirst[kVectorPairs] = {};
  unsigned char pairSecond[kVectorPairs] = {};
  bool pairAny[kVectorPairs] = {};
  /// When every pattern begins with the same three bytes, the third (the
  /// first two are the one pair listed); else 256.
  unsigned int pairThird = 256;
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
  /// By slot: the forward trie's failure links and depths.
  std::vector<Suffix> suffixes;
  /// The reversed texts as a trie (Reversed()).
  Reverse reverse;
  /// The longest text's length.
  std::uint32_t longest = 0;

  // The build's steps (automaton.cpp), in the order the constructor takes them.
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
  void BuildReverse(const Texts& texts, unsigned int classes, std::vector<std::uint32_t>& window,
                    std::size_t windowLength);
  static std::vector<std::uint32_t> FailureLinks(const std::vector<Slot>& slots,
                                                 const std::vector<Laid>& order);
};

}  // namespace TevrinDetail

#endif  // TEVRIN_LEXER_AUTOMATON_H
