// SPDX-License-Identifier: MIT
// lexer/attributes.h - the compiler hints the lexer's sources use, in one place.
//
// Private to the lexer's sources. Without GCC or Clang each is plain code.
#ifndef TEVRIN_LEXER_ATTRIBUTES_H
#define TEVRIN_LEXER_ATTRIBUTES_H

#if defined(__GNUC__)
#define TEVRIN_UNLIKELY(condition) __builtin_expect(!!(condition), 0)
#define TEVRIN_ALWAYS_INLINE [[gnu::always_inline]] inline
#define TEVRIN_NOINLINE [[gnu::noinline]]
// Code that runs rarely, laid out with the library's other cold code.
#define TEVRIN_COLD [[gnu::cold]]
// A hot loop's own function at a cache line's start: out of line, so that
// its code and its place in the line stay what they are whatever changes
// around it.
#define TEVRIN_LEXER_ALIGNED [[gnu::noinline, gnu::aligned(64)]]
#else
#define TEVRIN_UNLIKELY(condition) (condition)
#define TEVRIN_ALWAYS_INLINE inline
#define TEVRIN_NOINLINE
#define TEVRIN_COLD
#define TEVRIN_LEXER_ALIGNED
#endif

#endif  // TEVRIN_LEXER_ATTRIBUTES_H
