// SPDX-License-Identifier: MIT
// tevrin/lexer.h - SimpLex, a streaming lexer for fixed patterns, longest first.
/// \file
/// SimpLex, the base class of a longest-match lexer over fixed patterns.
///
/// Derive from SimpLex when a character stream, fed a buffer or a character at
/// a time, must be turned into token numbers for a set of fixed texts and
/// pass-through characters for everything else. At each position of the
/// stream the longest registered pattern that occurs there wins (among
/// identical texts the one added last); characters that begin a possible
/// match are held back until it completes or fails, and Flush settles a match
/// left open at the end.
///
/// The whole matching state between calls is two numbers, mPatternIndex and
/// mMatched: held-back characters are rebuilt from the pattern's text when
/// they must be given back. Characters are compared and passed through as
/// 8-bit values; NUL never matches, not even a NUL inside a pattern's text.
/// Nothing here throws of its own but std::length_error for a list beyond
/// the matching engine's 32-bit numbers (see Input); when the global
/// allocator throws (AddPattern, copying and assignment allocate, and so does
/// the first Input or Flush after the patterns change, which builds the
/// matching engine), the exception reaches the caller, and so does one
/// thrown by an Output override.
#ifndef TEVRIN_LEXER_H
#define TEVRIN_LEXER_H

#include <cstddef>      // std::size_t
#include <type_traits>  // std::enable_if_t, std::is_same: the C-string Input refused

#include "tevrin/arrays.h"
#include "tevrin/base.h"
#include "tevrin/strings.h"

/// Base class of a longest-match lexer over fixed patterns.
///
/// A derived class registers its patterns with AddPattern (usually in its
/// constructor) and overrides both Output operations; the application then
/// feeds its input to Input, a buffer or a character at a time, and calls
/// Flush at the end. Outputs arrive in stream order, synchronously, from
/// inside Input and Flush.
///
/// Ownership: the lexer owns its pattern records and releases them when
/// destroyed or assigned over; the records share their text with the strings
/// given to AddPattern. Copies duplicate the records. One thread at a time.
///
/// Re-entrancy: an Output override sees the state at that output (for a token,
/// the completed pattern's index and its full length; for a character, the
/// number of patterns and 0) and may call Reset. It may also call Input, Flush
/// or AddPattern, change the list and call PatternsChanged, or assign the
/// lexer, without anything being read out of range: the state at an output
/// is no partial match, so Input starts from idle and Flush finds nothing to
/// settle. When the override returns, the
/// outer call makes its own state change, which drops whatever the inner call
/// left pending, and goes on with the patterns the lexer now has. An
/// exception from an override leaves the state that the override saw.
///
/// Cost: the first Input, Flush, Scan or Finish after patterns were added
/// builds an engine from them, once for any number of them, in time and
/// memory linear in their total length (with a sort); that build is the only
/// allocation those calls make, about 56 bytes per pattern character (250 KiB
/// for 1,000 keywords), twice that at its peak. Otherwise the buffer form,
/// Scan, Flush and Finish take time linear in the characters held from before
/// the call and those given, whatever the patterns, and Input(char) amortised
/// constant time per character, except where a candidate that held characters
/// back fails and the rest begins no pattern: that rest is read again, at
/// most the longest pattern's length of characters per output. A state that
/// input alone does not reach (written by a derived class, or left by
/// AddPattern while a match was pending) is stepped by trying the patterns one
/// by one until the lexer is next idle. The limits on the list that the
/// build accepts are under Input. The guide's "What it costs" explains the
/// engine.
class TEVRIN_EXPORT SimpLex {
 public:
  /// One registered pattern: a plain record made with `new` by AddPattern and
  /// owned by the lexer.
  struct TEVRIN_EXPORT Pattern {
    Tevrin33::KXString mText;  ///< the pattern's text, shared with the string given; never empty
    int mToken;                ///< passed to Output(int) when the pattern is recognised
  };

  /// No patterns, idle.
  SimpLex();
  /// Own copies of `other`'s records (same texts, tokens and order) and its
  /// matching state: a copy taken in a partial match goes on independently.
  /// On an allocation failure the exception reaches the caller and nothing
  /// leaks.
  SimpLex(const SimpLex& other);
  /// Deletes every record, first to last. Calls no Output and does not flush:
  /// a pending partial match is dropped.
  virtual ~SimpLex();
  /// Self-assignment does nothing. Otherwise deletes this lexer's records,
  /// then takes copies of `other`'s records and its matching state. On an
  /// allocation failure the exception reaches the caller, nothing leaks, and
  /// this lexer is either unchanged (the copy of the matching engine failed)
  /// or idle, holding own copies of the records of `other` copied before the
  /// failure (a leading part of its list, possibly none), which the next
  /// Input or Flush builds a matching engine for.
  SimpLex& operator=(const SimpLex& other);

  /// Feeds one character. Calls Output(int) for each pattern it completes and
  /// Output(char) for each character that begins none, in stream order; a
  /// character that continues a possible match is held back. Without patterns
  /// the character is output at once. Allocates nothing, except to build the
  /// matching engine when the patterns changed since it was last built (see
  /// Cost): when that allocation fails before any output, std::bad_alloc
  /// reaches the caller with the lexer unchanged. The build refuses, with
  /// std::length_error and the lexer likewise unchanged, a list in length
  /// order whose texts add up to 2^32 characters or more, or that holds more
  /// than 2^31 - 1 records, or whose table would need more than 2^31 - 1
  /// slots; it refuses again at every Input and Flush until the list is
  /// changed (a list out of length order has no engine and no such limit).
  /// When an Output override throws, or patterns it added cannot be built
  /// for, the exception reaches the caller, the characters not yet given out
  /// are lost, and Reset brings the lexer back to idle.
  void Input(char ch);
  /// Feeds `length` characters of `text`, NUL included: the outputs, their
  /// order and the state afterwards are exactly those of calling Input(char)
  /// for each character in turn, at a fraction of the cost per character. A
  /// null `text` does nothing. Allocates only as Input(char) does; an
  /// exception ends the call as it would end that character's Input(char).
  void Input(const char* text, std::size_t length);
  /// A C string alone does not compile: use Input(text, length). Deleted for
  /// character pointers only, so that Input(0) still feeds a NUL rather than
  /// being ambiguous.
  template <
      class Text,
      std::enable_if_t<std::is_same<Text, const char*>::value || std::is_same<Text, char*>::value, int> = 0>
  void Input(Text text) =
      TEVRIN_DELETED("SimpLex::Input takes one character, or a buffer and its length: Input(text, length)");
  /// Drops a pending partial match without output: idle again. The patterns
  /// stay.
  virtual void Reset();
  /// Settles a pending partial match at the end of the input: gives the held
  /// characters out again as tokens of shorter patterns or as characters, and
  /// ends idle. Does nothing when idle. Allocates only as Input(char) does;
  /// when an Output override throws, the exception reaches the caller and
  /// Reset then brings the lexer back to idle.
  virtual void Flush();

  /// Lexes `length` characters of `text` exactly as Input(text, length)
  /// would, from and to the same state (so that Scan, Input and Flush may be
  /// mixed on one stream), but hands the results to `sink` instead of the
  /// Output operations, in stream order: `sink.Token(record)` for each
  /// recognised pattern (the lexer's record, whose mToken Output(int) would
  /// get) and `sink.Text(chars, count)` for each run of pass-through
  /// characters. The runs and tokens, taken in order and a run character by
  /// character, are the Output calls that Input would make. A run is as long
  /// as the input allows: it ends at a token, at the end of the call, or
  /// where characters given back from a match pending when the call began
  /// (they lie in that pattern's text) meet the new ones. The characters and
  /// the record are valid during the sink's call. From idle, positions where
  /// no pattern can begin (judged by their byte and the next) are skipped at
  /// the speed of a memory search. Calls no
  /// virtual function and allocates nothing, except to build the matching
  /// engine as Input does (when that fails, std::bad_alloc reaches the
  /// caller with the lexer unchanged). A null `text` does nothing.
  ///
  /// `Sink` is any type with `void Token(const SimpLex::Pattern&)` and
  /// `void Text(const char*, std::size_t)`; its calls are inlined here.
  /// Requires: the sink neither changes nor destroys the lexer during the
  /// call (no Input, Flush, Reset, Scan, Finish, AddPattern or assignment)
  /// and does not rely on its state, which runs ahead of the results: the
  /// library makes them in batches, one call into it per batch of up to
  /// 256 results, rather than one call per result, which would cost more
  /// than most results. An exception from the sink reaches the caller and
  /// leaves the lexer idle; the results not yet handed over are lost.
  template <class Sink>
  void Scan(const char* text, std::size_t length, Sink& sink);
  /// Flush's counterpart for a sink: settles a pending partial match at the
  /// end of the input, handing the held characters to `sink` (as tokens of
  /// shorter patterns and runs of characters) exactly as Flush would give
  /// them to the Output operations, and ends idle. Does nothing when idle.
  /// Calls no virtual function (Flush itself is not called, even when a
  /// derived class overrides it); the sink's rules, allocation and failure
  /// behaviour are Scan's.
  template <class Sink>
  void Finish(Sink& sink);

 protected:
  /// Registers `pattern` with `token`. The list stays ordered by decreasing
  /// length, a new pattern before every existing one of the same length, so
  /// that a text added twice reports the later token. An empty `pattern` is
  /// ignored. While a match is pending and the new record goes in at or before
  /// the pattern being matched, mPatternIndex moves up by one so that it keeps
  /// naming that pattern; an idle lexer stays idle (a written index past the
  /// list moves up too, but never past 2^32 - 1, so that it still names no
  /// record). The position takes a
  /// binary search while the list is known to be in length order (as
  /// AddPattern, AddPatterns and the engine's build leave it; a change by a
  /// derived class, announced or seen in the count, ends that until the next
  /// build), else a walk from the front; the insertion moves the later
  /// records. The matching engine is built again by the next Input or Flush.
  /// Strong guarantee: on an allocation failure the exception reaches the
  /// caller and the lexer is as it was.
  /// A text with NUL inside its length (written through
  /// KXString::Access(false)) is held whole: input matches it up to its first
  /// NUL, which nothing matches, so it never completes.
  /// Requires: the text is not changed in place (KXString::Access(false))
  /// while the lexer holds it.
  void AddPattern(const Tevrin33::KXString& pattern, int token);
  /// Registers the texts and tokens of `records[0]` to `records[count - 1]`
  /// (the records themselves stay the caller's): the list and state
  /// afterwards are exactly those of AddPattern(records[i].mText,
  /// records[i].mToken) for each i in turn, the order among equal lengths,
  /// the empty texts ignored and a pending match's mPatternIndex included,
  /// whatever order the list was in. Time O(n + m log m) for n records held
  /// and m added, with one growth of mPatterns' block. A null `records`
  /// does nothing. Strong guarantee: on an allocation failure the exception
  /// reaches the caller and the lexer is as it was. (A batch that would take
  /// the list past a 32-bit count is added one by one, as far as it fits.)
  void AddPatterns(const Pattern* records, std::size_t count);
  ///@{
  /// The results, called from inside Input and Flush in stream order:
  /// Output(int) once for each recognised pattern with its token,
  /// Output(char) once for each character that passes through unrecognised,
  /// with its 8-bit value unchanged. They do nothing here; a derived class
  /// overrides both.
  virtual void Output(int token);
  virtual void Output(char ch);
  ///@}

  /// Tells the lexer that a derived class changed mPatterns other than by
  /// AddPattern: replaced, moved, swapped, inserted or removed records, or
  /// gave a record another text. The next Input or Flush builds the matching
  /// engine for the list as it then is (from an Output override: the call in
  /// progress goes on from idle after that output, with the list as it is).
  /// The state stays; one that is no partial match of the changed list
  /// counts as idle. Constant time, allocates nothing, never throws.
  ///
  /// The contract: the lexer notices by itself a change of the number of
  /// records, and every change it makes itself (AddPattern, AddPatterns,
  /// assignment), whatever the number of records is afterwards; after any
  /// other change the derived class calls this before
  /// the lexer next reads the list (the next Input, Flush, AddPattern or
  /// AddPatterns, or the return of the Output override that made it).
  /// Otherwise the lexer goes on matching the list as it was (wrong tokens,
  /// never a read outside a record's current text). Debug builds of the
  /// library (without NDEBUG) abort with a message. Every Input(char),
  /// every buffer that Input(text, length) or Scan takes up, every output
  /// and every batch of Scan and Finish is a check point: with one or two
  /// records each compares them with the texts the matching engine was
  /// built from, and with more every 16th compares one record, in turn;
  /// Flush and Finish compare them all once as many records have been
  /// compared since all were last. So the check costs a constant per call
  /// and per output whatever the number of patterns (at most 2 times a
  /// debug build without it, per byte, at 1,000 and at 100,000 patterns),
  /// and finds a change at the next check point with one or two records,
  /// else within 16 check points per record. Built with
  /// TEVRIN_LEXER_CHECK_CHANGES=OFF, a debug build leaves the check out.
  void PatternsChanged();

  /// Pattern* records ordered by decreasing text length, among equal lengths
  /// the one added last first; never holds null. Granularity 16. Derived
  /// classes read it and may change it, calling PatternsChanged() after
  /// doing so; a list they left out of length order is matched by trying
  /// its patterns one by one, as the plain procedure does (the order is
  /// checked once, in the first Input or Flush after the list changes).
  CVArray mPatterns;
  ///@{
  /// The matching state: mPatternIndex is the index of the pattern being
  /// tried at the current start position, mMatched how many leading
  /// characters of its text have been matched since that position. Idle is
  /// (0, 0), a partial match 0 < mMatched < that pattern's length. A state
  /// written by a derived class that is neither is treated as idle, except
  /// that Input given mMatched 0 and an index inside the list starts trying at
  /// that pattern (as it does when Flush feeds held characters back).
  unsigned int mPatternIndex;
  unsigned int mMatched;
  ///@}

 private:
  /// One result of a batch: a token (`count` 0, `where` its record) or a run
  /// of `count` pass-through characters at `where`.
  struct ScanItem {
    const void* where;
    std::size_t count;
  };
  /// Where a Scan or Finish goes on between batches: `heldLength` characters
  /// at `held` (in a pattern's text) to lex again from idle, then text[at..];
  /// `more` while anything is left.
  struct ScanCursor {
    const char* held;
    std::size_t heldLength;
    std::size_t at;
    bool more;
  };
  /// The most results a batch holds (16 bytes each, on the caller's stack).
  static constexpr std::size_t kScanBatch = 256;
  /// The exported cores of Scan and Finish: the next batch of results, into
  /// `items`, and the cursor moved past them; returns how many.
  std::size_t ScanBatch(const char* text, std::size_t length, ScanCursor& cursor, ScanItem* items);
  std::size_t FinishBatch(ScanCursor& cursor, ScanItem* items);
  /// Hands a batch to the sink; the lexer ends idle if the sink throws.
  template <class Sink>
  void Deliver(const ScanItem* items, std::size_t count, Sink& sink);

  class Engine;
  /// Added to the members above: the matching engine for mPatterns, built by
  /// the first Input or Flush after the list changes (copied with the lexer
  /// when it is current). Owned; null until first built or until AddPattern
  /// first notes that the list is in length order. For a list a derived
  /// class left out of length order it holds only that verdict, and Input
  /// and Flush try the patterns in order.
  Engine* mEngine;
};

template <class Sink>
void SimpLex::Deliver(const ScanItem* items, std::size_t count, Sink& sink) {
  // Set idle unless every item was handed over: a throwing sink leaves the
  // lexer idle, whatever state the batch had reached.
  struct IdleUnlessDone {
    SimpLex& lexer;
    bool done;
    ~IdleUnlessDone() {
      if (!done) lexer.mPatternIndex = lexer.mMatched = 0;
    }
  } guard{*this, false};
  for (std::size_t i = 0; i < count; ++i) {
    if (items[i].count == 0)
      sink.Token(*static_cast<const Pattern*>(items[i].where));
    else
      sink.Text(static_cast<const char*>(items[i].where), items[i].count);
  }
  guard.done = true;
}

template <class Sink>
void SimpLex::Scan(const char* text, std::size_t length, Sink& sink) {
  if (text == nullptr) return;
  ScanCursor cursor{nullptr, 0, 0, true};
  ScanItem items[kScanBatch];
  while (cursor.more) Deliver(items, ScanBatch(text, length, cursor, items), sink);
}

template <class Sink>
void SimpLex::Finish(Sink& sink) {
  ScanCursor cursor{nullptr, 0, 0, true};
  ScanItem items[kScanBatch];
  while (cursor.more) Deliver(items, FinishBatch(cursor, items), sink);
}

#endif  // TEVRIN_LEXER_H
