#include <gtest/gtest.h>
#include "tevrin/strings.h"
#include "alloc_failure.h"
using Tevrin33::KXString;
TEST(KXStringSmoke, Builds) {
  KXString a("ab");
  KXString b = a + "cd";
  EXPECT_EQ(b, "abcd");
  EXPECT_TRUE("x" + a == "xab");
  EXPECT_EQ(a[0], 'a');
  EXPECT_TRUE(a != nullptr);
  KXString n(nullptr);
  EXPECT_EQ(n.Length(), 0u);
  EXPECT_TRUE(tevrin_test::InjectionReachesLibrary());
}
