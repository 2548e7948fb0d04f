// SPDX-License-Identifier: MIT
// lexer/start_search.h - the search, from idle, for the bytes that can begin a pattern.
//
// Private to the lexer's sources.
#ifndef TEVRIN_LEXER_START_SEARCH_H
#define TEVRIN_LEXER_START_SEARCH_H

#include <cstdint>  // std::uint64_t

// The vector search where the compiler offers SSE2 (every x86-64 target);
// TEVRIN_LEXER_PORTABLE_SEARCH keeps to the byte-by-byte search, so that a
// test build can check that one too on the same machine.
#if defined(__SSE2__) && defined(__GNUC__) && !defined(TEVRIN_LEXER_PORTABLE_SEARCH)
#define TEVRIN_LEXER_VECTOR_SEARCH 1
#include <emmintrin.h>  // 16 bytes compared at a time
#else
#define TEVRIN_LEXER_VECTOR_SEARCH 0
#endif

#include "engine_cache.h"

// Finds, from idle, the next position where a pattern may begin: the
// bytes before it pass through. Made once per scan, so that what it
// compares with stays in registers. A position qualifies by its byte and
// the next (startPairs), or by its byte alone when it is the last: a
// common first byte whose pattern rarely follows costs no walk.
//
// With the vector search, up to kVectorPairs such pairs are compared both
// bytes at once, 32 positions a round, and what they find needs no second
// look; else up to kVectorStarts first bytes are found 16 at a time, their
// pairs then checked; more go byte by byte through the pairs. Every way
// finds the same position.
class SimpLex::Engine::StartSearch {
 public:
  explicit StartSearch(const Engine& engine)
      : mStartsPattern(engine.StartsPattern()), mStartPairs(engine.StartPairs().data()) {
#if TEVRIN_LEXER_VECTOR_SEARCH
    // With no byte to look for (every pattern begins with NUL, which never
    // matches) the vectors would look for NUL: the table finds none.
    mWay = engine.StartCount() == 0               ? Way::kTable
           : engine.PairThird() < 256             ? Way::kOneTriple
           : engine.PairCount() == 1              ? Way::kOnePair
           : engine.PairCount() <= kVectorPairs   ? Way::kPairs
           : engine.StartCount() <= kVectorStarts ? Way::kFirsts
                                                  : Way::kTable;
    for (unsigned int i = 0; i < kVectorStarts; ++i)
      mWanted[i] = _mm_set1_epi8(static_cast<char>(engine.StartBytes()[i]));
    for (unsigned int i = 0; i < kVectorPairs; ++i) {
      mFirst[i] = _mm_set1_epi8(static_cast<char>(engine.PairFirst()[i]));
      mSecond[i] = _mm_set1_epi8(static_cast<char>(engine.PairSecond()[i]));
      mAny[i] = _mm_set1_epi8(engine.PairAny()[i] ? -1 : 0);
    }
    mThird = _mm_set1_epi8(static_cast<char>(engine.PairThird()));
#endif
  }
  /// The first of the bytes [p, end) that begins a pattern, or `end`.
  TEVRIN_ALWAYS_INLINE const unsigned char* Next(const unsigned char* p, const unsigned char* end) const {
#if TEVRIN_LEXER_VECTOR_SEARCH
    // Tested in turn, not through a jump table: the table's way, taken by
    // the larger sets, pays one predicted branch.
    if (mWay == Way::kTable) {
    } else if (mWay == Way::kOneTriple) {
      if (NextTriple(p, end)) return p;
    } else if (mWay == Way::kOnePair) {
      if (NextPair<1>(p, end)) return p;
    } else if (mWay == Way::kPairs) {
      if (NextPair<kVectorPairs>(p, end)) return p;
    } else if (NextFirst(p, end)) {
      return p;
    }
#endif
    return NextByByte(p, end);
  }

 private:
  bool PairBegins(const unsigned char* at) const {
    const unsigned int pair = at[0] | static_cast<unsigned int>(at[1]) << 8;
    return (mStartPairs[pair >> 6] >> (pair & 63)) & 1;
  }

  // From p on: past the bytes begin no pattern, the last one alone.
  const unsigned char* NextByByte(const unsigned char* p, const unsigned char* end) const {
    for (; end - p >= 2; ++p)
      if (mStartsPattern[*p] && PairBegins(p)) return p;
    if (p != end && !mStartsPattern[*p]) ++p;
    return p;
  }

#if TEVRIN_LEXER_VECTOR_SEARCH
  enum class Way : unsigned char { kOneTriple, kOnePair, kPairs, kFirsts, kTable };

  // The positions among the 16 from `at` whose byte and the next make one
  // of the first N pairs, a bit each. Reads at[16], which the callers
  // keep before the end.
  template <unsigned int N>
  unsigned int PairsAt(const unsigned char* at) const {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
    __m128i found = _mm_setzero_si128();
    for (unsigned int i = 0; i < N; ++i) {
      const __m128i second = _mm_or_si128(_mm_cmpeq_epi8(next, mSecond[i]), mAny[i]);
      found = _mm_or_si128(found, _mm_and_si128(_mm_cmpeq_epi8(bytes, mFirst[i]), second));
    }
    return static_cast<unsigned int>(_mm_movemask_epi8(found));
  }

  // The positions among the 16 from `at` whose byte and the two after it
  // begin every pattern, a bit each. Reads at[17], which the callers keep
  // before the end.
  unsigned int TriplesAt(const unsigned char* at) const {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
    const __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 2));
    const __m128i found =
        _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(first, mFirst[0]), _mm_cmpeq_epi8(second, mSecond[0])),
                      _mm_cmpeq_epi8(third, mThird));
    return static_cast<unsigned int>(_mm_movemask_epi8(found));
  }

  // Moves p to the first position that begins with the three bytes every
  // pattern begins with (true), or else to where fewer than 18 bytes are
  // left. The positions passed begin no pattern: their walk would end
  // after the pair with no pattern completed.
  TEVRIN_ALWAYS_INLINE bool NextTriple(const unsigned char*& p, const unsigned char* end) const {
    for (; end - p > 33; p += 32) {
      const unsigned int found = TriplesAt(p) | TriplesAt(p + 16) << 16;
      if (found != 0) {
        p += __builtin_ctz(found);
        return true;
      }
    }
    for (; end - p > 17; p += 16) {
      const unsigned int found = TriplesAt(p);
      if (found != 0) {
        p += __builtin_ctz(found);
        return true;
      }
    }
    return false;
  }

  // Moves p to the first position whose pair is listed (true), or else to
  // where fewer than 17 bytes are left, for the byte-by-byte search.
  template <unsigned int N>
  TEVRIN_ALWAYS_INLINE bool NextPair(const unsigned char*& p, const unsigned char* end) const {
    for (; end - p > 32; p += 32) {
      const unsigned int found = PairsAt<N>(p) | PairsAt<N>(p + 16) << 16;
      if (found != 0) {
        p += __builtin_ctz(found);
        return true;
      }
    }
    for (; end - p > 16; p += 16) {
      const unsigned int found = PairsAt<N>(p);
      if (found != 0) {
        p += __builtin_ctz(found);
        return true;
      }
    }
    return false;
  }

  // Moves p to the first position whose first byte is wanted and whose
  // pair begins a pattern (true), or else to where fewer than 16 are left.
  bool NextFirst(const unsigned char*& p, const unsigned char* end) const {
    for (; end - p >= 16; p += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      __m128i found = _mm_cmpeq_epi8(bytes, mWanted[0]);
      for (unsigned int i = 1; i < kVectorStarts; ++i)
        found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, mWanted[i]));
      // Every bit stands before the block's end, so before `end`.
      for (unsigned int mask = static_cast<unsigned int>(_mm_movemask_epi8(found)); mask != 0;
           mask &= mask - 1) {
        const unsigned char* const at = p + __builtin_ctz(mask);
        if (end - at < 2 || PairBegins(at)) {
          p = at;
          return true;
        }
      }
    }
    return false;
  }
#endif

  const bool* mStartsPattern;
  const std::uint64_t* mStartPairs;
#if TEVRIN_LEXER_VECTOR_SEARCH
  Way mWay;
  __m128i mWanted[kVectorStarts];
  __m128i mFirst[kVectorPairs];
  __m128i mSecond[kVectorPairs];
  __m128i mAny[kVectorPairs];
  __m128i mThird;
#endif
};

#endif  // TEVRIN_LEXER_START_SEARCH_H
