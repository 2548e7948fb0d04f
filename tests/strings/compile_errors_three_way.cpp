// SPDX-License-Identifier: MIT
// Built only as C++20 and later. Where the language has <=> but the standard
// library lacks its support, `<=>` on strings must be refused rather than
// left to compare the buffers' addresses through the `const char*`
// conversion. The library's support is hidden here by undefining its
// feature-test macro before the header is read; the other comparisons must
// still compile then.
#include <compare>
#include <string_view>
#include <version>  // read before the #undef, as the header reads it too
#undef __cpp_lib_three_way_comparison
#include "tevrin/strings.h"

using Tevrin33::KXString;

bool Compared(const KXString& a, const KXString& b) {
#if defined(STRING_STRING)
  (void)(a <=> b);
#elif defined(STRING_TEXT)
  (void)(a <=> "x");
#elif defined(TEXT_STRING)
  (void)("x" <=> a);
#elif defined(STRING_VIEW)
  (void)(a <=> std::string_view("x"));
#endif
  return a < b && a == b && a != "x" && "x" < a && a <= std::string_view("x");
}
