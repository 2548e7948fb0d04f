#include <gtest/gtest.h>
#include "tevrin/arrays.h"
TEST(ArraySmoke, Builds) { CVArray a; int x; a.Append(&x); EXPECT_EQ(a.Get(0), &x); }
