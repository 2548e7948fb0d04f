// SPDX-License-Identifier: MIT
// lexer/start_search.h - the search, from idle, for the bytes that can begin a pattern.
//
// Private to the lexer's sources.
#ifndef TEVRIN_LEXER_START_SEARCH_H
#define TEVRIN_LEXER_START_SEARCH_H

#include <cstdint>  // std::uint64_t

#if defined(__SSE2__) && defined(__GNUC__)
#include <emmintrin.h>  // 16 bytes compared at a time
#endif

#include "engine_cache.h"

// Finds, from idle, the next position where a pattern may begin: the
// bytes before it pass through. Made once per scan, so that what it
// compares with stays in registers. A position qualifies by its byte and
// the next (startPairs), or by its byte alone when it is the last: a
// common first byte whose pattern rarely follows costs no walk. Up to
// kVectorStarts first bytes are found 16 at a time where the compiler
// offers SSE2, their pairs then checked; more go byte by byte through
// the pairs.
class SimpLex::Engine::StartSearch {
 public:
  explicit StartSearch(const Engine& engine)
      : mStartsPattern(engine.startsPattern), mStartPairs(engine.startPairs.data()) {
#if defined(__SSE2__) && defined(__GNUC__)
    // With no byte to look for (every pattern begins with NUL, which never
    // matches) the vectors would look for NUL: the table finds none.
    mVector = engine.startCount != 0 && engine.startCount <= kVectorStarts;
    for (unsigned int i = 0; i < kVectorStarts; ++i)
      mWanted[i] = _mm_set1_epi8(static_cast<char>(engine.startBytes[i]));
#endif
  }
  /// The first of the bytes [p, end) that begins a pattern, or `end`.
  const unsigned char* Next(const unsigned char* p, const unsigned char* end) const {
#if defined(__SSE2__) && defined(__GNUC__)
    if (mVector) {
      for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i found = _mm_cmpeq_epi8(bytes, mWanted[0]);
        for (unsigned int i = 1; i < kVectorStarts; ++i)
          found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, mWanted[i]));
        // Every bit stands before the block's end, so before `end`.
        for (unsigned int mask = static_cast<unsigned int>(_mm_movemask_epi8(found)); mask != 0;
             mask &= mask - 1) {
          const unsigned char* const at = p + __builtin_ctz(mask);
          if (end - at < 2 || PairBegins(at)) return at;
        }
      }
    }
#endif
    for (; end - p >= 2; ++p)
      if (mStartsPattern[*p] && PairBegins(p)) return p;
    if (p != end && !mStartsPattern[*p]) ++p;
    return p;
  }

 private:
  bool PairBegins(const unsigned char* at) const {
    const unsigned int pair = at[0] | static_cast<unsigned int>(at[1]) << 8;
    return (mStartPairs[pair >> 6] >> (pair & 63)) & 1;
  }

  const bool* mStartsPattern;
  const std::uint64_t* mStartPairs;
#if defined(__SSE2__) && defined(__GNUC__)
  bool mVector;
  __m128i mWanted[kVectorStarts];
#endif
};

#endif  // TEVRIN_LEXER_START_SEARCH_H
