// SPDX-License-Identifier: MIT
// Expressions on strings that must not compile, each behind its own macro;
// tests/strings/CMakeLists.txt compiles each case alone and expects the error
// to give the reason that the header's declaration states.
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
#endif
  (void)s;
  (void)t;
}
