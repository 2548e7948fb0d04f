// SPDX-License-Identifier: MIT
// Expressions on strings that must not compile, each behind its own macro;
// tests/strings/CMakeLists.txt compiles each case alone and expects the error
// to give the reason that the header's declaration states (or, for a dropped
// result, the warning that -Werror makes an error).
#include "tevrin/strings.h"

using Tevrin33::KXString;

void Refused(KXString& s, const KXString& t) {
#if defined(ADD_INT)
  (void)(s + 1);
#elif defined(INT_ADD)
  (void)(1 + s);
#elif defined(ADD_ZERO)
  (void)(s + 0);
#elif defined(ADD_DOUBLE)
  (void)(s + 2.5);
#elif defined(DOUBLE_ADD)
  (void)(2.5 + s);
#elif defined(APPEND_DOUBLE)
  s += 65.0;
#elif defined(APPEND_SIZE)
  s += sizeof(int);
#elif defined(SUBTRACT_STRING)
  (void)(s - t);
#elif defined(SUBTRACT_INT)
  (void)(s - 1);
// A character given for the room-for-n count, in each form of initialisation.
#elif defined(CHAR_DIRECT)
  KXString r('x');
  (void)r;
#elif defined(CHAR_BRACES)
  KXString r{'y'};
  (void)r;
#elif defined(CHAR_TEMPORARY)
  KXString r = KXString('z');
  (void)r;
#elif defined(CHAR_COPY)
  KXString r = 'x';
  (void)r;
#elif defined(CHAR_COPY_BRACES)
  KXString r = {'x'};
  (void)r;
#elif defined(CHAR_NEW)
  delete new KXString('x');
#elif defined(SIGNED_CHAR_DIRECT)
  KXString r(static_cast<signed char>('x'));
  (void)r;
#elif defined(SIGNED_CHAR_BRACES)
  const signed char c = 'x';
  KXString r{c};
  (void)r;
#elif defined(UNSIGNED_CHAR_DIRECT)
  KXString r(static_cast<unsigned char>('x'));
  (void)r;
#elif defined(UNSIGNED_CHAR_BRACES)
  const unsigned char c = 'x';
  KXString r = KXString{c};
  (void)r;
#elif defined(WIDE_CHAR_DIRECT)
  KXString r(L'x');
  (void)r;
#elif defined(BOOL_DIRECT)
  KXString r(true);
  (void)r;
// A string tested for truth.
#elif defined(TRUTH_IF)
  if (s) s.Clear();
#elif defined(TRUTH_NOT)
  (void)!s;
#elif defined(TRUTH_AND)
  (void)(s && t);
#elif defined(TRUTH_OR)
  (void)(true || t);
#elif defined(TRUTH_CONDITIONAL)
  (void)(s ? 1 : 2);
#elif defined(TRUTH_WHILE)
  while (t) s.Clear();
#elif defined(TRUTH_CAST)
  (void)static_cast<bool>(t);
// Operands of <<= that its 32-bit value would take wrongly.
#elif defined(DIGITS_DOUBLE)
  s <<= 3.7;
#elif defined(DIGITS_FLOAT)
  s <<= 1.5f;
#elif defined(DIGITS_LONG_LONG)
  s <<= 5000000000LL;
#elif defined(DIGITS_WIDE_LITERAL)
  s <<= 5000000000;
#elif defined(DIGITS_SIZE)
  s <<= sizeof(int);
#elif defined(DIGITS_CHAR)
  s <<= 'a';
#elif defined(DIGITS_CHAR32)
  s <<= U'a';
#elif defined(DIGITS_BOOL)
  s <<= true;
// Results that must not be dropped.
#elif defined(DROP_ACCESS_COPY)
  t.Access(true);
#elif defined(DROP_OWN_STRING)
  KXString::OwnString(new char[1]{});
#elif defined(DROP_SUM)
  s + "x";
#elif defined(DROP_COMPARISON)
  s == t;
#endif
  (void)s;
  (void)t;
}
