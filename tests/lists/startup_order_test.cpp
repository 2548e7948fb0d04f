// SPDX-License-Identifier: MIT
// Start-up order of the narrowing identities, seen by a program of its own:
// the library's numbers are in place before this program's static
// initialisation, and its own identities continue after them. Nothing in this
// program may construct a NarrowInstance before gFirst.
#include <gtest/gtest.h>

#include "tevrin/lists.h"

namespace {

// Taken during this program's dynamic initialisation, in this order.
const int gCounterBeforeFirst = NarrowInstance::mCounter;
const int gANINodeBeforeFirst = ANINode::GetNarrowInstanceID();
NarrowInstance gFirst;
NarrowInstance gSecond;

TEST(StartupOrder, LibraryIdentitiesComeFirstAndTheProgramsFollow) {
  EXPECT_EQ(gANINodeBeforeFirst, 0);
  // 1 and 2 belong to the handler chain's identities, already taken.
  EXPECT_EQ(gCounterBeforeFirst, 3);
  EXPECT_EQ(gFirst.mId, 3);
  EXPECT_EQ(gSecond.mId, 4);
  EXPECT_EQ(NarrowInstance::mCounter, 5);
  EXPECT_EQ(ANINode::GetNarrowInstanceID(), 0);
  EXPECT_EQ(ANINode::mNarrowInstanceANINode.mId, 0);
}

}  // namespace
