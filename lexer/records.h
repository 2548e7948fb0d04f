// SPDX-License-Identifier: MIT
// lexer/records.h - how SimpLex's sources read the pattern records.
//
// Private to the lexer's sources, and included by one of them only: the
// helpers have internal linkage.
#ifndef TEVRIN_LEXER_RECORDS_H
#define TEVRIN_LEXER_RECORDS_H

#include "attributes.h"
#include "tevrin/lexer.h"

namespace {

// The largest mPatternIndex: past the end of every list.
inline constexpr unsigned int kNoIndex = 0xFFFFFFFFu;

inline const SimpLex::Pattern* RecordAt(const CVArray& patterns, unsigned int index) {
  return static_cast<const SimpLex::Pattern*>(patterns.Get(index));
}

// Whether `ch` is the character of `text` at `at`, `at` less than its length.
// NUL never is: a text with NUL inside can be matched up to the NUL only.
inline bool Continues(const Tevrin33::KXString& text, unsigned int at, unsigned char ch) {
  return ch != 0 && static_cast<unsigned char>(text[at]) == ch;
}

// Whether (index, matched) is a partial match of one of `patterns`.
inline bool IsPartialMatch(const CVArray& patterns, unsigned int index, unsigned int matched) {
  return matched > 0 && index < patterns.Count() && matched < RecordAt(patterns, index)->mText.Length();
}

}  // namespace

#endif  // TEVRIN_LEXER_RECORDS_H
