// SPDX-License-Identifier: MIT
// reorder_test.cpp - Order, PlaceAfter and PlaceBefore by label.
#include <string>

#include <gtest/gtest.h>

#include "alloc_failure.h"
#include "chain_fixture.h"
#include "tevrin/dispatch.h"

using chain_test::Chain;
using chain_test::TestHandler;
using Tevrin33::KXString;

namespace {

// Moves handlers by label within a dispatcher's chain and compares the result with a table, then
// checks a move whose allocation fails. A Case writes the chain as text before and after one call;
// Check builds the chain, Apply makes the call, and the fixture's log shows whether the section
// was entered and left. In the texts x, y and z are nodes that are no handlers, ~ marks an
// inactive handler and _ an unlabelled one.
enum class Op { Order, PlaceAfter, PlaceBefore };

const char* OpName(Op op) {
  switch (op) {
    case Op::Order:
      return "Order";
    case Op::PlaceAfter:
      return "PlaceAfter";
    case Op::PlaceBefore:
      return "PlaceBefore";
  }
  return "?";
}

void Apply(RDCDispatcher& dispatcher, Op op, const KXString& a, const KXString& b) {
  switch (op) {
    case Op::Order:
      // Order only asks that a stand somewhere left of b, and moves a directly before b if it does
      // not; the other two calls ask for direct neighbours.
      dispatcher.Order(a, b);
      break;
    case Op::PlaceAfter:
      dispatcher.PlaceAfter(a, b);
      break;
    case Op::PlaceBefore:
      dispatcher.PlaceBefore(a, b);
      break;
  }
}

struct Case {
  Op op;
  const char* a;
  const char* b;
  const char* before;
  const char* after;
};

// Applies each case to a fresh chain: the chain afterwards, a labelled moved
// handler still the same object, and the section entered twice for a move, never
// otherwise.
void Check(const Case* begin, const Case* end) {
  for (const Case* row = begin; row != end; ++row) {
    Chain chain(row->before);
    const std::string call =
        std::string(OpName(row->op)) + "(" + row->a + ", " + row->b + ") on " + row->before;
    // Null when the label names no handler, and the lookup after the call must then give null
    // again.
    RDCHandler* first = chain.dispatcher->Find(row->a);
    // Taken after the chain is built and searched, so that the difference below starts at the call
    // under test.
    const int enters = chain.factory.log.enters;

    Apply(*chain.dispatcher, row->op, row->a, row->b);

    EXPECT_EQ(chain.Text(), row->after) << call;
    // An empty label may name another handler after the move: once _1 has gone behind R, the
    // left-most unlabelled one is _2.
    if (*row->a != '\0') {
      EXPECT_EQ(chain.dispatcher->Find(row->a), first) << call;  // same object, moved
    }
    // Compares contents, not pointers. A row with equal texts allows no entry at all, so unlinking
    // a handler and putting it back in the same place would fail here.
    const bool moved = std::string(row->before) != row->after;
    EXPECT_EQ(chain.factory.log.enters - enters, moved ? 2 : 0) << call;
    EXPECT_EQ(chain.factory.log.leaves, chain.factory.log.enters) << call;
  }
}

}  // namespace

TEST(DispatchReorder, WorkedExamples) {
  // Order(S, Q) takes S out, leaving P Q R, and puts it before Q: P S Q R. Order(P, R) moves
  // nothing although Q stands between them, while PlaceAfter(P, R) gives Q R P S.
  const Case cases[] = {
      {Op::Order, "S", "Q", "P Q R S", "P S Q R"},
      {Op::Order, "R", "Q", "P Q R S", "P R Q S"},
      {Op::Order, "P", "R", "P Q R S", "P Q R S"},
      {Op::Order, "Q", "Q", "P Q R S", "P Q R S"},
      {Op::PlaceAfter, "P", "R", "P Q R S", "Q R P S"},
      {Op::PlaceAfter, "P", "S", "P Q R S", "Q R S P"},
      {Op::PlaceAfter, "S", "P", "P Q R S", "P S Q R"},
      {Op::PlaceAfter, "R", "Q", "P Q R S", "P Q R S"},
      {Op::PlaceAfter, "Q", "Q", "P Q R S", "P Q R S"},
      {Op::PlaceBefore, "P", "S", "P Q R S", "Q R P S"},
      {Op::PlaceBefore, "S", "Q", "P Q R S", "P S Q R"},
      {Op::PlaceBefore, "S", "P", "P Q R S", "S P Q R"},
      {Op::PlaceBefore, "Q", "R", "P Q R S", "P Q R S"},
      {Op::PlaceBefore, "R", "R", "P Q R S", "P Q R S"},
      // Nodes that are no handlers count as positions.
      {Op::PlaceAfter, "R", "P", "P x Q R", "P R x Q"},
      {Op::PlaceBefore, "P", "R", "P x Q R", "x Q P R"},
  };
  Check(std::begin(cases), std::end(cases));
}

TEST(DispatchReorder, NothingMovesWithoutTwoHandlersOrWhenAlreadyInPlace) {
  // Each row repeats its chain, so both lookups and the test for being in place must come before
  // any entry to the section.
  const Case cases[] = {
      // A label that names no handler, in either place, or an empty chain.
      {Op::Order, "Z", "Q", "P Q R S", "P Q R S"},
      {Op::Order, "S", "Z", "P Q R S", "P Q R S"},
      {Op::PlaceAfter, "Z", "P", "P Q R S", "P Q R S"},
      {Op::PlaceAfter, "P", "Z", "P Q R S", "P Q R S"},
      {Op::PlaceBefore, "Z", "S", "P Q R S", "P Q R S"},
      {Op::PlaceBefore, "S", "Z", "P Q R S", "P Q R S"},
      {Op::Order, "P", "Q", "", ""},
      {Op::PlaceAfter, "P", "Q", "", ""},
      {Op::PlaceBefore, "", "", "", ""},
      {Op::PlaceAfter, "", "P", "x P y", "x P y"},  // no unlabelled handler
      // The same handler twice: not sent to either end.
      {Op::PlaceAfter, "P", "P", "P Q R S", "P Q R S"},
      {Op::PlaceBefore, "S", "S", "P Q R S", "P Q R S"},
      {Op::Order, "S", "S", "P Q R S", "P Q R S"},
      // Already in place, at either end too.
      {Op::Order, "P", "Q", "P Q R S", "P Q R S"},
      {Op::PlaceAfter, "Q", "P", "P Q R S", "P Q R S"},
      {Op::PlaceAfter, "S", "R", "P Q R S", "P Q R S"},
      {Op::PlaceBefore, "P", "Q", "P Q R S", "P Q R S"},
      {Op::PlaceBefore, "R", "S", "P Q R S", "P Q R S"},
  };
  Check(std::begin(cases), std::end(cases));
}

TEST(DispatchReorder, InactiveHandlersAndOtherNodes) {
  // Inactive handlers are found by label and stay inactive when moved. In "x P y Q z" the y keeps
  // P from being in place before Q, so PlaceBefore moves it.
  const Case cases[] = {
      {Op::PlaceAfter, "Q", "S", "P ~Q R ~S", "P R ~S ~Q"},
      {Op::Order, "S", "P", "P ~Q R ~S", "~S P ~Q R"},
      {Op::PlaceBefore, "P", "Q", "x P y Q z", "x y P Q z"},
      {Op::Order, "Q", "P", "x P y Q z", "x Q P y z"},
      {Op::PlaceAfter, "P", "Q", "x P y Q z", "x y Q P z"},
      {Op::PlaceBefore, "Q", "P", "x P y Q z", "x Q P y z"},
      {Op::PlaceAfter, "Q", "P", "P x Q", "P Q x"},
  };
  Check(std::begin(cases), std::end(cases));
}

TEST(DispatchReorder, EmptyLabelNamesTheLeftMostUnlabelledHandler) {
  // The digits tell apart handlers that share the empty label. Two empty labels both name _1, so
  // that row moves nothing even though _2 exists.
  const Case cases[] = {
      {Op::PlaceAfter, "", "R", "P _1 Q _2 R", "P Q _2 R _1"},
      {Op::PlaceBefore, "", "P", "P _1 Q _2 R", "_1 P Q _2 R"},
      {Op::PlaceAfter, "P", "", "P _1 Q _2 R", "_1 P Q _2 R"},
      {Op::PlaceBefore, "R", "", "P _1 Q _2 R", "P R _1 Q _2"},
      {Op::Order, "", "P", "P _1 Q _2", "_1 P Q _2"},
      {Op::Order, "", "P", "_1 P _2", "_1 P _2"},  // the left-most already stands before
      {Op::Order, "Q", "", "P _1 Q _2", "P Q _1 _2"},
      {Op::Order, "", "", "P _1 Q _2", "P _1 Q _2"},
      {Op::PlaceAfter, "", "", "_1 _2", "_1 _2"},
  };
  Check(std::begin(cases), std::end(cases));
}

TEST(DispatchReorder, FailedRelinkLeavesTheHandlerInNoChain) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  // Made ahead of the sweep, so the guarded call need not build its labels from literals.
  const KXString p("P"), q("Q"), s("S");
  const std::size_t points = tevrin_test::SweepAllocationFailures([&](tevrin_test::FailurePoint& point) {
    Chain chain("P x Q R S");
    // Held by reference because a failed move leaves the handler where no label lookup reaches it.
    TestHandler& moving = chain["P"];
    // True when the allocation failed: P is already out of the chain and is not put back, yet it
    // keeps its label and stays active.
    if (point.Run([&] { chain.dispatcher->PlaceAfter(p, s); })) {
      EXPECT_EQ(chain.Text(), "x Q R S");
      EXPECT_FALSE(moving.IsLinked());
      EXPECT_TRUE(moving.IsActive());
      EXPECT_EQ(moving.GetLabel(), "P");
      EXPECT_EQ(chain.dispatcher->Find(p), nullptr);
      EXPECT_TRUE(moving.Activate(""));  // the empty label is still refused...
      EXPECT_EQ(moving.GetLabel(), "P");
      EXPECT_TRUE(moving.Activate(q));  // ...but out of its chain a borne label is not
      EXPECT_EQ(moving.GetLabel(), "Q");
      chain.dispatcher->Order(s, p);  // it cannot be found, so nothing moves
      EXPECT_EQ(chain.Text(), "x Q R S");
    } else {
      EXPECT_EQ(chain.Text(), "x Q R S P");
      EXPECT_TRUE(moving.IsLinked());
    }
    // Holds on both branches: a failing move must leave the section as well.
    EXPECT_EQ(chain.factory.log.held, 0);
    EXPECT_EQ(chain.factory.log.enters, chain.factory.log.leaves);
  });
  EXPECT_EQ(points, 1u);  // a move allocates its new entry and nothing else
}
