// SPDX-License-Identifier: MIT
// Tests of the self-linking node list: linking, unlinking, the iterator,
// moves, cutting nodes loose, and allocation failure.
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "alloc_failure.h"
#include "lists_fixtures.h"
#include "tevrin/lists.h"

namespace {

using namespace lists_test;

// Spells the nodes visited by an iterator walking `direction`.
std::string Walk(ANIList& list, List::Side direction) {
  std::string names;
  // The iterator starts before the first node, so each node++ steps first and then tells whether
  // it stands on a node. The limit of 1000 names ends the walk if broken links form a cycle, so
  // the test fails on the spelling instead of hanging.
  ANIList::Iterator node(&list, direction);
  while (node++ && names.size() < 1000) names += static_cast<Named*>(node.operator->())->name;
  return names;
}

TEST(ANINode, LinksInAtTheGivenEndUnderTheSection) {
  CountingFactory factory;
  NodeListProbe right(&factory), left;
  Named x(&right, 'X'), y(&right, 'Y'), z(&right, 'Z');
  // Each node goes in to the left of those before it, so building X, Y, Z spells "ZYX" from left
  // to right. This list has no factory, so its insertions don't add to the three enters expected
  // below.
  Named lx(&left, 'X', List::Left), ly(&left, 'Y', List::Left), lz(&left, 'Z', List::Left);
  EXPECT_EQ(right.Order(NameOf), "XYZ");
  EXPECT_EQ(left.Order(NameOf), "ZYX");
  EXPECT_EQ(factory.log.enters, 3);
  EXPECT_EQ(y.LinkedList(), &right);
  EXPECT_EQ(y.Handle(), right.HandleOf('Y', NameOf));
}

TEST(ANINode, DestructionUnlinksIt) {
  CountingFactory factory;
  NodeListProbe list(&factory);
  Named x(&list, 'X');
  auto y = std::make_unique<Named>(&list, 'Y');
  Named z(&list, 'Z');
  y.reset();
  EXPECT_EQ(list.Order(NameOf), "XZ");
  // Three insertions and the one removal made by y's destructor; x and z are still linked here.
  EXPECT_EQ(factory.log.enters, 4);
  ExpectBalanced(factory.log);
}

// Records whether it was still in its list while its own destructor ran.
class Watcher : public Named {
 public:
  Watcher(ANIList* list, bool& linkedInDestructor) : Named(list, 'W'), mLinked(linkedInDestructor) {}
  // This body runs before the destructors of Named and ANINode, so the name that Walk reads is
  // still alive and the node must still be linked. The result goes out through a reference because
  // the object is gone when the test looks at it.
  ~Watcher() override { mLinked = Walk(*LinkedList(), List::Right) == "W"; }

 private:
  bool& mLinked;
};

TEST(ANINode, DerivedDestructorRunsWhileStillLinked) {
  ANIList list;
  bool linked = false;
  { Watcher watcher(&list, linked); }
  EXPECT_TRUE(linked);
  EXPECT_EQ(Walk(list, List::Right), "");
}

TEST(ANINode, WithoutAListItStaysUnlinked) {
  Named lone(nullptr, 'L');
  EXPECT_EQ(lone.LinkedList(), nullptr);
  EXPECT_EQ(lone.Handle(), nullptr);
  // With no list there is nothing to move within, so the call must leave the handle null.
  lone.Move(List::Right, 1);
  EXPECT_EQ(lone.Handle(), nullptr);
}

TEST(ANIListIterator, WalksEitherWayAndStartsOverAfterTheEnd) {
  ANIList list;
  Named x(&list, 'X'), y(&list, 'Y'), z(&list, 'Z');
  EXPECT_EQ(Walk(list, List::Right), "XYZ");
  EXPECT_EQ(Walk(list, List::Left), "ZYX");

  ANIList::Iterator node(&list, List::Right);
  EXPECT_EQ(node.operator->(), nullptr);  // before the first step
  ASSERT_TRUE(node++);
  EXPECT_EQ(node.operator->(), &x);
  // The copy keeps its place at X, so its own next step gives Y even after the first iterator has
  // run off the end and started over.
  ANIList::Iterator copy = node;  // walks on independently
  ASSERT_TRUE(node++);
  EXPECT_EQ(node.operator->(), &y);
  ASSERT_TRUE(node++);
  EXPECT_FALSE(node++);
  EXPECT_EQ(node.operator->(), nullptr);  // after the last
  ASSERT_TRUE(node++);                    // starts over at the left end
  EXPECT_EQ(node.operator->(), &x);
  ASSERT_TRUE(copy++);
  EXPECT_EQ(copy.operator->(), &y);
}

TEST(ANIListIterator, EmptyListHasNothingToVisit) {
  ANIList list;
  ANIList::Iterator node(&list, List::Left);
  EXPECT_FALSE(node++);
  EXPECT_FALSE(node++);
  EXPECT_EQ(node.operator->(), nullptr);
}

TEST(ANIListIterator, OtherNodesMayComeAndGoDuringAWalk) {
  ANIList list;
  Named x(&list, 'X');
  auto y = std::make_unique<Named>(&list, 'Y');
  ANIList::Iterator node(&list, List::Right);
  ASSERT_TRUE(node++);
  // The iterator stands on X while its right neighbour is freed and Z is appended. The next step
  // has to follow X's link as it is then; a neighbour remembered from the earlier step would be
  // the freed Y.
  y.reset();
  Named z(&list, 'Z');
  ASSERT_TRUE(node++);
  EXPECT_EQ(node.operator->(), &z);
  EXPECT_FALSE(node++);
}

struct MoveCase {
  char mover;
  List::Side side;
  // Number of neighbours to pass; 0 means all the way to the end on that side, as does a number
  // larger than the neighbours there are.
  TevrinULong n;
  const char* after;
};

TEST(ANINodeMove, MovesNPlacesOrToTheEnd) {
  // Every case starts from "WXYZ". Moving X right by 1 passes Y and gives "WYXZ"; by 2 it passes Z
  // as well and gives "WYZX".
  const MoveCase cases[] = {
      {'X', List::Right, 1, "WYXZ"},
      {'X', List::Right, 2, "WYZX"},
      {'X', List::Right, 0, "WYZX"},
      {'X', List::Left, 0, "XWYZ"},
      {'Y', List::Left, 5, "YWXZ"},
      {'X', List::Right, 3, "WYZX"},  // more than there are
      {'X', List::Right, 0xFFFFFFFFu, "WYZX"},
      {'Y', List::Left, 1, "WYXZ"},
      {'Y', List::Left, 2, "YWXZ"},
      {'Z', List::Right, 1, "WXYZ"},  // already at that end
      {'Z', List::Right, 0, "WXYZ"},
      {'W', List::Left, 3, "WXYZ"},
      {'W', List::Left, 0, "WXYZ"},
      {'X', static_cast<List::Side>(7), 1, "WYXZ"},  // acts as Right
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(std::string(1, c.mover) + " side " + std::to_string(c.side) + " n " + std::to_string(c.n));
    CountingFactory factory;
    NodeListProbe list(&factory);
    Named w(&list, 'W'), x(&list, 'X'), y(&list, 'Y'), z(&list, 'Z');
    Named* nodes[] = {&w, &x, &y, &z};
    // The letters W to Z follow one another in the same order as the array, so 'X' - 'W' picks
    // index 1.
    Named& mover = *nodes[c.mover - 'W'];
    const int enters = factory.log.enters;

    mover.Move(c.side, c.n);

    EXPECT_EQ(list.Order(NameOf), c.after);
    // Move takes the node out and inserts it again, so the handle must be that of the entry now in
    // the list.
    EXPECT_EQ(mover.Handle(), list.HandleOf(c.mover, NameOf));
    EXPECT_EQ(mover.LinkedList(), &list);
    // The count is the same for nodes that already stand at the requested end.
    EXPECT_EQ(factory.log.enters, enters + 2);  // the removal and the insertion only
    ExpectBalanced(factory.log);
  }
}

// The same decision seen without the allocator, where failures cannot be
// injected into it: a section that refuses to be entered stops Move at the
// removal (nothing changed) or at the insertion (the node is left unlinked).
TEST(ANINodeMove, RefusedSectionStopsTheMoveCleanly) {
  struct Case {
    // How many enters succeed before one is refused: 0 refuses the removal, 1 lets the removal
    // through and refuses the insertion.
    int refuseIn;
    const char* order;
    bool linked;
  } const cases[] = {{0, "WXYZ", true}, {1, "WYZ", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refuseIn);
    CountingFactory factory;
    NodeListProbe list(&factory);
    Named w(&list, 'W');
    auto x = std::make_unique<Named>(&list, 'X');
    Named y(&list, 'Y'), z(&list, 'Z');
    // Set only after the four nodes are built, since each construction enters the section too.
    factory.log.refuseIn = c.refuseIn;
    EXPECT_THROW(x->Move(List::Right, 1), SectionRefused);
    EXPECT_EQ(list.Order(NameOf), c.order);
    EXPECT_EQ(x->LinkedList(), c.linked ? &list : nullptr);
    EXPECT_EQ(x->Handle(), c.linked ? list.HandleOf('X', NameOf) : nullptr);
    // If X is still linked, its destructor removes it; if Move left it unlinked, there is nothing
    // to remove. Both cases end at "WYZ".
    x.reset();
    EXPECT_EQ(list.Order(NameOf), "WYZ");
    ExpectBalanced(factory.log);
  }
}

TEST(ANIList, DestructionCutsLiveNodesLoose) {
  CountingFactory factory;
  auto list = std::make_unique<ANIList>(&factory);
  Named x(list.get(), 'X'), y(list.get(), 'Y');
  list.reset();
  EXPECT_EQ(factory.log.destroyed, 1);
  EXPECT_EQ(x.LinkedList(), nullptr);
  EXPECT_EQ(y.LinkedList(), nullptr);
  // The log belongs to the factory, which outlives the list, so it can still be read here.
  const int enters = factory.log.enters;
  x.Move(List::Right, 1);  // must not touch the freed list (ASan watches)
  EXPECT_EQ(factory.log.enters, enters);
}  // and neither must the destructors of x and y

TEST(ANINode, ConstructionAllocationFailureLeavesTheListUnchanged) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  for (List::Side side : {List::Left, List::Right}) {
    tevrin_test::SweepAllocationFailures([&](tevrin_test::FailurePoint& fp) {
      CountingFactory factory;
      NodeListProbe list(&factory);
      Named w(&list, 'W'), x(&list, 'X');
      // An optional holds the node in its own storage, so emplace adds no allocation beyond those
      // made by linking the node.
      std::optional<Named> added;
      const bool failed = fp.Run([&] { added.emplace(&list, 'N', side); });
      // A failed construction leaves the optional empty and the list at "WX"; otherwise N stands
      // at the end that was asked for.
      EXPECT_EQ(list.Order(NameOf), failed ? "WX" : side == List::Left ? "NWX" : "WXN");
      ExpectBalanced(factory.log);
    });
  }
}

TEST(ANINodeMove, AllocationFailureLeavesTheNodeUnlinkedAndTheRestIntact) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  const std::size_t points = tevrin_test::SweepAllocationFailures([&](tevrin_test::FailurePoint& fp) {
    CountingFactory factory;
    NodeListProbe list(&factory);
    Named w(&list, 'W');
    auto x = std::make_unique<Named>(&list, 'X');
    Named y(&list, 'Y'), z(&list, 'Z');

    if (fp.Run([&] { x->Move(List::Right, 1); })) {
      EXPECT_EQ(x->LinkedList(), nullptr);
      EXPECT_EQ(x->Handle(), nullptr);
      // The removal was already done when the allocation for the insertion failed, so X is missing
      // and its neighbours are joined.
      EXPECT_EQ(list.Order(NameOf), "WYZ");
      const int enters = factory.log.enters;
      x->Move(List::Left, 0);
      x.reset();
      EXPECT_EQ(factory.log.enters, enters);  // neither touched the list
      EXPECT_EQ(list.Order(NameOf), "WYZ");
    } else {
      EXPECT_EQ(list.Order(NameOf), "WYXZ");
    }
    ExpectBalanced(factory.log);
  });
  // Move has a single point where allocation can fail, the insertion; the removal before it
  // allocates nothing.
  EXPECT_EQ(points, 1u);
}

}  // namespace
