#include <gtest/gtest.h>
#include "tevrin/strings.h"
TEST(SequenceSmoke, Builds) { Tevrin33::KXStringSequence s; s.Append("a"); EXPECT_EQ(s.Get(0), "a"); }
