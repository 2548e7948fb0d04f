// SPDX-License-Identifier: MIT
// Tests of narrowing: ANINode's identity and a derived class that follows the
// protocol, found among other nodes of a list.
#include <gtest/gtest.h>

#include "lists_fixtures.h"
#include "tevrin/lists.h"

namespace {

using namespace lists_test;

// Something placed before ANINode among the bases, so that the ANINode part
// and the whole object have different addresses.
struct Payload {
  virtual ~Payload() = default;
  long value = 7;
};

// A participating class: its own identity, deferring to ANINode otherwise.
class Leaf : public Payload, public ANINode {
 public:
  explicit Leaf(ANIList* list) : ANINode(list, List::Right) {}
  static NarrowInstance mNarrowInstanceLeaf;
  static int GetNarrowInstanceID() { return mNarrowInstanceLeaf.mId; }
  void* Narrow(int id) const override {
    return id == GetNarrowInstanceID() ? const_cast<Leaf*>(this) : ANINode::Narrow(id);
  }
};
NarrowInstance Leaf::mNarrowInstanceLeaf;

TEST(Narrowing, ANINodeAnswersOnlyItsOwnIdentity) {
  ANINode node(nullptr, List::Right);
  EXPECT_EQ(node.Narrow(ANINode::GetNarrowInstanceID()), &node);
  for (int id :
       {Leaf::GetNarrowInstanceID(), ANINode::GetNarrowInstanceID() + 1, -1, NarrowInstance::mCounter}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(node.Narrow(id), nullptr);
  }
}

TEST(Narrowing, DerivedClassAnswersItsOwnAndItsBasesIdentity) {
  Leaf leaf(nullptr);
  const ANINode* asNode = &leaf;
  EXPECT_NE(Leaf::GetNarrowInstanceID(), ANINode::GetNarrowInstanceID());
  EXPECT_EQ(asNode->Narrow(Leaf::GetNarrowInstanceID()), static_cast<void*>(&leaf));
  EXPECT_EQ(asNode->Narrow(ANINode::GetNarrowInstanceID()), static_cast<const void*>(asNode));
  EXPECT_EQ(asNode->Narrow(-1), nullptr);
  EXPECT_EQ(asNode->Narrow(NarrowInstance::mCounter), nullptr);
}

TEST(Narrowing, WalkFindsTheDerivedNodesAmongOthers) {
  ANIList list;
  ANINode plain1(&list, List::Right);
  Leaf leaf1(&list);
  ANINode plain2(&list, List::Right);
  Leaf leaf2(&list);
  Leaf* found[2] = {nullptr, nullptr};
  int leaves = 0, nodes = 0;
  ANIList::Iterator node(&list, List::Right);
  while (node++) {
    ++nodes;
    if (Leaf* leaf = static_cast<Leaf*>(node->Narrow(Leaf::GetNarrowInstanceID()))) {
      ASSERT_LT(leaves, 2);
      found[leaves++] = leaf;
      EXPECT_EQ(leaf->value, 7);  // really a Leaf, correctly adjusted
    }
  }
  EXPECT_EQ(nodes, 4);
  EXPECT_EQ(leaves, 2);
  EXPECT_EQ(found[0], &leaf1);
  EXPECT_EQ(found[1], &leaf2);
}

TEST(Narrowing, NewInstancesTakeTheNextNumberAndCopiesNone) {
  const int counter = NarrowInstance::mCounter;
  NarrowInstance fresh;
  EXPECT_EQ(fresh.mId, counter);
  EXPECT_EQ(NarrowInstance::mCounter, counter + 1);

  NarrowInstance copy(Leaf::mNarrowInstanceLeaf);
  fresh = copy;
  EXPECT_EQ(copy.mId, Leaf::GetNarrowInstanceID());
  EXPECT_EQ(fresh.mId, Leaf::GetNarrowInstanceID());
  EXPECT_EQ(NarrowInstance::mCounter, counter + 1);
}

}  // namespace
