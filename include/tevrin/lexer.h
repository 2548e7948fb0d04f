// tevrin/lexer.h - SimpLex, a streaming lexer for fixed patterns, longest first.
//
// Derive from SimpLex when a character stream, fed one character at a time,
// must be turned into token numbers for a set of fixed texts and pass-through
// characters for everything else. At each position of the stream the longest
// registered pattern that occurs there wins (among identical texts the one
// added last); characters that begin a possible match are held back until it
// completes or fails, and Flush settles a match left open at the end.
//
// The whole matching state between calls is two numbers, mPatternIndex and
// mMatched: held-back characters are rebuilt from the pattern's text when they
// must be given back. Characters are compared and passed through as 8-bit
// values; NUL never matches. Nothing here throws of its own; when the global
// allocator throws, the exception reaches the caller (see each operation).
/// \file
/// SimpLex, the base class of a longest-match lexer over fixed patterns.
#ifndef TEVRIN_LEXER_H
#define TEVRIN_LEXER_H

#include <cstddef>  // std::size_t

#include "tevrin/arrays.h"
#include "tevrin/base.h"
#include "tevrin/strings.h"

/// Base class of a longest-match lexer over fixed patterns.
///
/// A derived class registers its patterns with AddPattern (usually in its
/// constructor) and overrides both Output operations; the application then
/// calls Input for each character and Flush at the end of its input. Outputs
/// arrive in stream order, synchronously, from inside Input and Flush.
///
/// Ownership: the lexer owns its pattern records and releases them when
/// destroyed or assigned over; the records share their text with the strings
/// given to AddPattern. Copies duplicate the records. One thread at a time.
///
/// Re-entrancy: an Output override sees the state at that output (for a token,
/// the completed pattern's index and its full length; for a character, the
/// number of patterns and 0) and may call Reset. It may also call Input, Flush
/// or AddPattern without anything being read out of range: the state at an
/// output is no partial match, so Input starts from idle and Flush finds
/// nothing to settle. When the override returns, the outer call makes its own
/// state change, which drops whatever the inner call left pending.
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
  /// this lexer is either unchanged (the first allocation failed) or idle,
  /// holding own copies of the records of `other` copied before the failure
  /// (a leading part of its list, possibly none).
  SimpLex& operator=(const SimpLex& other);

  /// Feeds one character. Calls Output(int) for each pattern it completes and
  /// Output(char) for each character that begins none, in stream order; a
  /// character that continues a possible match is held back. Without patterns
  /// the character is output at once. Each call with patterns makes one
  /// short-lived stack block. On an allocation failure the exception reaches
  /// the caller, the character and any held-back ones may be lost, and Reset
  /// brings the lexer back to idle.
  void Input(char ch);
  /// Feeds `length` characters of `text`, NUL included: the outputs, their
  /// order and the state afterwards are exactly those of calling Input(char)
  /// for each character in turn. A null `text` does nothing.
  void Input(const char* text, std::size_t length);
  /// Drops a pending partial match without output: idle again. The patterns
  /// stay.
  virtual void Reset();
  /// Settles a pending partial match at the end of the input: gives the held
  /// characters out again as tokens of shorter patterns or as characters, and
  /// ends idle. Does nothing when idle. On an allocation failure the exception
  /// reaches the caller; Reset then brings the lexer back to idle.
  virtual void Flush();

 protected:
  /// Registers `pattern` with `token`. The list stays ordered by decreasing
  /// length, a new pattern before every existing one of the same length, so
  /// that a text added twice reports the later token. An empty `pattern` is
  /// ignored. While a match is pending and the new record goes in at or before
  /// the pattern being matched, mPatternIndex moves up by one so that it keeps
  /// naming that pattern; an idle lexer stays idle. Linear in the number of
  /// patterns. Strong guarantee: on an allocation failure the exception
  /// reaches the caller and the list holds exactly the records it held.
  /// Requires: the text is not changed in place (KXString::Access(false))
  /// while the lexer holds it.
  void AddPattern(const Tevrin33::KXString& pattern, int token);
  /// Called once for each recognised pattern with its token. Does nothing here.
  virtual void Output(int token);
  /// Called once for each character that passes through unrecognised, with
  /// its 8-bit value unchanged. Does nothing here.
  virtual void Output(char ch);

  /// Pattern* records ordered by decreasing text length, among equal lengths
  /// the one added last first; never holds null. Granularity 16. Derived
  /// classes read it; only AddPattern adds to it.
  CVArray mPatterns;
  /// Index of the pattern being tried at the current start position. With
  /// mMatched, the whole matching state: idle (0, 0) or a partial match
  /// (0 < mMatched < that pattern's length). A state written by a derived
  /// class that is neither is treated as idle, except that Input given
  /// mMatched 0 and an index inside the list starts trying at that pattern
  /// (as it does when Flush feeds held characters back).
  unsigned int mPatternIndex;
  unsigned int mMatched;  ///< leading characters of that pattern matched since the start position

 private:
  /// Added to the members above: an index of the patterns by first byte, so
  /// that Input jumps over the patterns that fail at once on a start
  /// character. Owned (new[]); rebuilt by AddPattern and by copying; null when
  /// there are no patterns. Input falls back to trying the patterns in order
  /// when it is missing or does not describe mPatterns.
  unsigned int* mStartIndex;
};

#endif  // TEVRIN_LEXER_H
