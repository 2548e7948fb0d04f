// SPDX-License-Identifier: MIT
// chain_test.cpp - handlers, data and the dispatcher's pass, lookup and labels.
#include <optional>  // a handler whose construction may fail
#include <string>

#include <gtest/gtest.h>

#include "alloc_failure.h"
#include "chain_fixture.h"
#include "tevrin/dispatch.h"

using chain_test::Chain;
using chain_test::LockLog;
using chain_test::TestHandler;
using Tevrin33::KXString;

namespace {

// A data class of the application, reached by narrowing.
class TestData : public RDCData {
 public:
  explicit TestData(bool defaultContinue) : RDCData(defaultContinue) {}
  // Answers its own ID and passes the rest to RDCData, so that a datum held as RDCData can be
  // turned back into TestData while requests for the base still succeed. The const_cast is needed
  // because the method is const but hands out a void*.
  void* Narrow(int id) const override {
    return id == GetNarrowInstanceID() ? static_cast<void*>(const_cast<TestData*>(this))
                                       : RDCData::Narrow(id);
  }
  static int GetNarrowInstanceID() { return mIdentity.mId; }
  static NarrowInstance mIdentity;
  int visits = 0;
};
NarrowInstance TestData::mIdentity;

// A handler whose Narrow forgets to defer to RDCHandler's.
class RogueHandler : public RDCHandler {
 public:
  using RDCHandler::RDCHandler;
  // Even RDCHandler's own ID gets nullptr, so code that finds handlers by narrowing takes this one
  // for some other node.
  void* Narrow(int id) const override { return id == -7 ? const_cast<RogueHandler*>(this) : nullptr; }
  int calls = 0;

 protected:
  void Process(RDCData*) override { ++calls; }
};

}  // namespace

// ---- Narrowing ------------------------------------------------------------------

TEST(DispatchNarrowing, LibraryIdentitiesAndAnswers) {
  EXPECT_EQ(ANINode::GetNarrowInstanceID(), 0);
  EXPECT_EQ(RDCData::GetNarrowInstanceID(), 1);
  EXPECT_EQ(RDCHandler::GetNarrowInstanceID(), 2);

  RDCHandler handler(nullptr, List::Right);
  EXPECT_EQ(handler.Narrow(RDCHandler::GetNarrowInstanceID()), static_cast<void*>(&handler));
  // The expected pointer goes through ANINode* because a caller casts the void* back to the type
  // it asked for, so the address must be that of the base subobject.
  EXPECT_EQ(handler.Narrow(ANINode::GetNarrowInstanceID()),
            static_cast<void*>(static_cast<ANINode*>(&handler)));
  for (int other : {RDCData::GetNarrowInstanceID(), TestData::GetNarrowInstanceID(), -1, 1000}) {
    EXPECT_EQ(handler.Narrow(other), nullptr) << other;
  }

  const RDCData data(true);
  EXPECT_EQ(data.Narrow(RDCData::GetNarrowInstanceID()), static_cast<const void*>(&data));
  for (int other : {ANINode::GetNarrowInstanceID(), RDCHandler::GetNarrowInstanceID(), -1, 1000}) {
    EXPECT_EQ(data.Narrow(other), nullptr) << other;
  }

  const TestData derived(false);
  EXPECT_EQ(derived.Narrow(TestData::GetNarrowInstanceID()), static_cast<const void*>(&derived));
  EXPECT_EQ(derived.Narrow(RDCData::GetNarrowInstanceID()),
            static_cast<const void*>(static_cast<const RDCData*>(&derived)));
  EXPECT_EQ(derived.Narrow(RDCHandler::GetNarrowInstanceID()), nullptr);
}

// The constructor sets both flags from its argument, and Continue changes only the current one.
// After Continue(true), stops holds default false and continue true; as the two differ, a copy
// that used one flag for both would show.
TEST(DispatchData, ConstructionCopyAndAssignmentTakeBothFlags) {
  RDCData stops(false);
  EXPECT_FALSE(stops.GetDefaultContinue());
  EXPECT_FALSE(stops.GetContinue());
  stops.Continue(true);

  RDCData copy(stops);
  EXPECT_FALSE(copy.GetDefaultContinue());
  EXPECT_TRUE(copy.GetContinue());

  RDCData target(true);
  target = stops;
  EXPECT_FALSE(target.GetDefaultContinue());
  EXPECT_TRUE(target.GetContinue());
}

// ---- The pass -------------------------------------------------------------------

TEST(DispatchPass, CallsActiveHandlersLeftToRightUntilOneStops) {
  struct Case {
    const char* chain;
    bool defaultContinue;
    const char* calls;
    bool continueAfter;
  };
  // The flag returns to the default before each handler and is tested after it. With "A+ B C+" and
  // default false, A sets true and the pass goes on; B starts from false, leaves it there and ends
  // the pass, so the trace is "A B" and the datum reads false.
  const Case cases[] = {
      {"A B C", true, "A B C", true},
      {"A B! C", true, "A B", false},
      {"A B C!", true, "A B C", false},  // stopped by the last: reads false
      {"A B C", false, "A", false},      // only the left-most, unless it continues
      {"A B+ C", false, "A", false},
      {"A+ B+ C", false, "A B C", false},
      {"A+ B C+", false, "A B", false},
      {"A+ B+ C+", false, "A B C", true},  // what the last handler left
      {"A! B C", true, "A", false},
      {"x A ~B y _1 C h", true, "A C", true},  // other nodes, inactive and unlabelled ones passed over
      {"A+ x ~B+ y C", false, "A C", false},
  };
  for (const Case& row : cases) {
    Chain chain(row.chain);
    RDCData data(row.defaultContinue);
    chain.dispatcher->Process(&data);
    EXPECT_EQ(chain.trace, row.calls) << row.chain << " default " << row.defaultContinue;
    EXPECT_EQ(data.GetContinue(), row.continueAfter) << row.chain << " default " << row.defaultContinue;
  }
}

// A must start from the default, true; if the false set earlier survived, the pass would end
// before reaching B.
TEST(DispatchPass, FlagIsResetBeforeEachHandler) {
  Chain chain("A B! C");
  RDCData data(true);
  data.Continue(false);  // set before the pass: no effect
  chain.dispatcher->Process(&data);
  EXPECT_EQ(chain.trace, "A B");

  chain.trace.clear();  // false left over from the stopped pass: no effect either
  chain.dispatcher->Process(&data);
  EXPECT_EQ(chain.trace, "A B");
}

TEST(DispatchPass, LeavesTheDatumUntouchedWhenNoHandlerRuns) {
  for (const char* text : {"", "x ~A _1 y"}) {
    for (bool flag : {false, true}) {
      Chain chain(text);
      // The default is the opposite of the flag set next, so a reset to the default with no
      // handler to run would change the result.
      RDCData data(!flag);
      data.Continue(flag);
      chain.dispatcher->Process(&data);
      EXPECT_EQ(data.GetContinue(), flag) << text;
      EXPECT_EQ(chain.trace, "") << text;
    }
  }
}

TEST(DispatchPass, NullDatumDoesNothing) {
  Chain chain("A B");
  chain["A"].action = [](RDCData*) { ADD_FAILURE() << "called with null"; };
  chain.dispatcher->Process(nullptr);
  EXPECT_EQ(chain.trace, "");
}

TEST(DispatchPass, EveryHandlerGetsTheSameDatumAndNarrowsIt) {
  Chain chain("A x B ~C D");
  TestData data(true);
  for (const char* name : {"A", "B", "C", "D"}) {
    // ASSERT_EQ returns from the lambda alone, before mine is dereferenced. C gets the action too
    // but is inactive, so four actions make three visits.
    chain[name].action = [&data](RDCData* given) {
      auto* mine = static_cast<TestData*>(given->Narrow(TestData::GetNarrowInstanceID()));
      ASSERT_EQ(mine, &data);
      ++mine->visits;
    };
  }
  chain.dispatcher->Process(&data);
  EXPECT_EQ(data.visits, 3);
}

// Each new node becomes the outermost on its side: "A", "L A", "L A R", then "M L A R". A node
// made later on the left therefore runs earlier.
TEST(DispatchPass, SideOfConstructionDecidesTheOrder) {
  Chain chain("A");
  chain.Make(List::Left, "L");
  chain.Make(List::Right, "R");
  chain.Make(List::Left, "M");
  EXPECT_EQ(chain.Text(), "M L A R");
  RDCData data(true);
  chain.dispatcher->Process(&data);
  EXPECT_EQ(chain.trace, "M L A R");
}

TEST(DispatchPass, FollowsTheChainAsHandlersChangeIt) {
  struct Case {
    const char* what;
    const char* chain;
    const char* actor;  // the handler whose Process makes the change
    std::function<void(Chain&)> change;
    const char* calls;
    const char* after;
  };
  // The next node is looked up only after a handler returns, so the pass sees the chain as it then
  // is. In the last row B moves A behind D, giving B C D A, and the pass goes on through C and D
  // to call A a second time. A pass that fetched the next node beforehand would read a freed one
  // in the rows that destroy it.
  const Case cases[] = {
      {"deactivates a later one", "A B C D", "A", [](Chain& c) { c["C"].Deactivate(); }, "A B D", "A B ~C D"},
      {"activates a later one", "A B ~C", "A", [](Chain& c) { c["C"].Activate(); }, "A B C", "A B C"},
      {"labels an unlabelled one", "A _1 B", "A", [](Chain& c) { c["_1"].Activate("N"); }, "A N B", "A N B"},
      {"relabels a later one", "A B C", "A", [](Chain& c) { c["B"].Activate("Z"); }, "A Z C", "A Z C"},
      {"constructs at both ends", "A B", "A",
       [](Chain& c) {
         // L lands to the left of the running A and is not reached; R lands ahead and is.
         c.Make(List::Left, "L");
         c.Make(List::Right, "R");
       },
       "A B R", "L A B R"},
      {"destroys the next one", "A B C", "A", [](Chain& c) { c.Destroy("B"); }, "A C", "A C"},
      {"destroys the next node", "A x B", "A", [](Chain& c) { c.Destroy("x"); }, "A B", "A B"},
      {"destroys an earlier one", "A B C", "B", [](Chain& c) { c.Destroy("A"); }, "A B C", "B C"},
      {"brings a later one next", "A B C D", "A", [](Chain& c) { c.dispatcher->PlaceAfter("D", "A"); },
       "A D B C", "A D B C"},
      {"moves a later one behind", "A B C D", "A", [](Chain& c) { c.dispatcher->Order("C", "A"); }, "A B D",
       "C A B D"},
      {"moves an earlier one ahead", "A B C D", "B", [](Chain& c) { c.dispatcher->PlaceAfter("A", "D"); },
       "A B C D A", "B C D A"},
  };
  for (const Case& row : cases) {
    Chain chain(row.chain);
    bool done = false;  // the change is made once, whatever reaches the actor again
    // The lambda is stored in the actor itself and writes done after the change, so a row must not
    // destroy its own actor.
    chain[row.actor].action = [&chain, &row, &done](RDCData*) {
      if (!done) row.change(chain);
      done = true;
    };
    RDCData data(true);
    chain.dispatcher->Process(&data);
    EXPECT_EQ(chain.trace, row.calls) << row.what;
    EXPECT_EQ(chain.Text(), row.after) << row.what;
  }
}

// ---- Labels -------------------------------------------------------------------

TEST(DispatchLabels, ActivateWithoutLabel) {
  struct Case {
    const char* chain;
    const char* who;
    const char* after;
  };
  const Case cases[] = {
      {"_1", "_1", "_1"},  // unlabelled: stays inactive
      {"~A", "A", "A"},
      {"A", "A", "A"},
  };
  for (const Case& row : cases) {
    Chain chain(row.chain);
    // Without an argument a handler resumes under the label it has; one that has none stays as it
    // was.
    chain[row.who].Activate();
    EXPECT_EQ(chain.Text(), row.after) << row.chain;
  }
}

TEST(DispatchLabels, ActivateWithLabelInAChain) {
  struct Case {
    const char* chain;
    const char* who;
    const char* label;
    bool result;
    const char* after;
  };
  // The result says whether the handler is active afterwards, not whether it took the label. A
  // asking for B beside ~B is refused and keeps its label, yet returns true because it was active;
  // ~A asking for A finds that label borne by itself, so it returns false and stays inactive.
  const Case cases[] = {
      {"_1 A", "_1", "", false, "_1 A"},  // empty label refused
      {"A B", "A", "", true, "A B"},
      {"_1 A", "_1", "A", false, "_1 A"},    // taken by an active handler
      {"_1 ~A", "_1", "A", false, "_1 ~A"},  // taken by an inactive one
      {"A ~B", "A", "B", true, "A ~B"},
      {"~A", "A", "A", false, "~A"},  // its own label: does not reactivate
      {"A", "A", "A", true, "A"},
      {"A B", "A", "Z", true, "Z B"},   // relabelled, stays active
      {"~A B", "A", "Z", true, "Z B"},  // relabelled and activated
      {"_1 x", "_1", "N", true, "N x"},
      {"_1 AB", "_1", "A", true, "A AB"},  // equal text only, not a prefix
      {"_1 A", "_1", "AB", true, "AB A"},
  };
  for (const Case& row : cases) {
    Chain chain(row.chain);
    EXPECT_EQ(chain[row.who].Activate(row.label), row.result) << row.chain << " <- " << row.label;
    EXPECT_EQ(chain.Text(), row.after) << row.chain << " <- " << row.label;
  }
}

TEST(DispatchLabels, FreeHandlerTakesAnyLabel) {
  struct Case {
    const char* first;  // label given first (null: none), then deactivated when `deactivate`
    bool deactivate;
    const char* label;
    bool result;
  };
  // With no chain there is nothing to search, so the label is taken in every row, including the
  // empty one. The result is again the active state: the empty label leaves that as it was, any
  // other one turns it on.
  const Case cases[] = {
      {nullptr, false, "A", true}, {nullptr, false, "", false},  // empty label, inactive: stays inactive
      {"A", false, "", true},                                    // active: stays active under the empty label
      {"A", true, "A", true},                                    // its own label again: taken, so activated
      {"A", false, "B", true},
  };
  for (const Case& row : cases) {
    TestHandler handler(nullptr, List::Right);
    if (row.first != nullptr) {
      EXPECT_TRUE(handler.Activate(row.first));
    }
    if (row.deactivate) handler.Deactivate();
    EXPECT_EQ(handler.Activate(row.label), row.result) << row.label;
    EXPECT_EQ(handler.IsActive(), row.result) << row.label;
    EXPECT_EQ(handler.GetLabel(), row.label);
  }
}

TEST(DispatchLabels, LabelIsSharedNotCopied) {
  Chain chain("_1");
  const KXString label("Shared");
  ASSERT_TRUE(chain["_1"].Activate(label));
  // Access() yields pointers, which EXPECT_EQ compares by address, so equal text in a second
  // buffer would fail.
  EXPECT_EQ(chain["Shared"].GetLabel().Access(), label.Access());
}

// OwnString(nullptr) has no buffer and reads as empty text: as a label it is
// the empty label everywhere a label is taken.
TEST(DispatchLabels, LabelWithoutBufferIsTheEmptyLabel) {
  const KXString none = KXString::OwnString(nullptr);
  Chain chain("A _b _c");
  TestHandler& b = chain["_b"];
  EXPECT_FALSE(b.Activate(none)) << "refused in a chain, like the empty label";
  EXPECT_FALSE(b.IsActive());
  EXPECT_EQ(chain.Text(), "A _b _c");
  EXPECT_EQ(chain.dispatcher->Find(none), &b) << "names the left-most unlabelled handler";

  // Leaves b as the only unlabelled handler, so the chain is A _b C; the move makes it A C _b, and
  // labelling b gives A C B.
  ASSERT_TRUE(chain["_c"].Activate("C"));
  chain.dispatcher->PlaceAfter(none, "C");  // moves b, the left-most unlabelled one
  ASSERT_TRUE(b.Activate("B"));
  EXPECT_EQ(chain.Text(), "A C B");
  RDCData data(true);
  chain.dispatcher->Process(&data);
  EXPECT_EQ(chain.trace, "A C B");

  TestHandler unchained(nullptr, List::Right);
  EXPECT_FALSE(unchained.Activate(none)) << "a free handler takes it, and stays inactive";
  EXPECT_EQ(unchained.GetLabel().Length(), 0u);
}

// ---- Find ---------------------------------------------------------------------

TEST(DispatchFind, LeftMostHandlerBearingTheLabel) {
  Chain empty;
  EXPECT_EQ(empty.dispatcher->Find("A"), nullptr);
  EXPECT_EQ(empty.dispatcher->Find(""), nullptr);

  // AB stands before A so that a match on a prefix would return the wrong handler for "A".
  Chain chain("x AB A ~B _1 y _2");
  EXPECT_EQ(chain.dispatcher->Find("A"), &chain["A"]);
  EXPECT_EQ(chain.dispatcher->Find("AB"), &chain["AB"]);
  EXPECT_EQ(chain.dispatcher->Find("B"), &chain["B"]);  // inactive handlers are found
  EXPECT_EQ(chain.dispatcher->Find(""), &chain["_1"]);  // the left-most never labelled
  EXPECT_EQ(chain.dispatcher->Find("C"), nullptr);
  EXPECT_EQ(chain.dispatcher->Find("a"), nullptr);

  chain["A"].Deactivate();
  EXPECT_EQ(chain.dispatcher->Find("A"), &chain["A"]);
  EXPECT_FALSE(chain["_2"].Activate("A"));  // still taken

  Chain labelled("A B");
  EXPECT_EQ(labelled.dispatcher->Find(""), nullptr);
}

TEST(DispatchFind, HandlerThatDoesNotDeferIsNotSeen) {
  Chain chain("A");
  // Declared after chain and so destroyed before it, which lets the node unlink from a dispatcher
  // that still exists.
  RogueHandler rogue(chain.dispatcher.get(), List::Left);
  EXPECT_TRUE(rogue.Activate("R"));
  // NodeName tries three identities and the rogue answers to none of them, hence the "?".
  EXPECT_EQ(chain.Text(), "? A");
  EXPECT_EQ(chain.dispatcher->Find("R"), nullptr);
  RDCData data(true);
  chain.dispatcher->Process(&data);
  EXPECT_EQ(rogue.calls, 0);
  EXPECT_EQ(chain.trace, "A");
}

// ---- Destroying the dispatcher --------------------------------------------------

TEST(DispatchLifetime, DestroyedDispatcherCutsHandlersLoose) {
  Chain chain("A ~B x _1");
  TestHandler& a = chain["A"];
  TestHandler& b = chain["B"];
  TestHandler& unlabelled = chain["_1"];

  // Reverses the usual order, in which the nodes go first. The factory belongs to the fixture and
  // outlives the dispatcher, so its log can still be read.
  chain.dispatcher.reset();
  const LockLog& log = chain.factory.log;
  EXPECT_EQ(log.destroyed, 1);
  EXPECT_EQ(log.enters, log.leaves);
  EXPECT_FALSE(a.IsLinked());
  EXPECT_TRUE(a.IsActive());
  EXPECT_EQ(a.GetLabel(), "A");

  // A label already borne is not refused (the freed chain is not read), but
  // the empty label still is: it needs no look at the dispatcher.
  EXPECT_TRUE(unlabelled.Activate("A"));
  EXPECT_TRUE(b.Activate("B"));
  // Returns true because a is still active, although the label is refused; after Deactivate the
  // same call returns false.
  EXPECT_TRUE(a.Activate(""));
  EXPECT_EQ(a.GetLabel(), "A");
  a.Deactivate();
  EXPECT_FALSE(a.Activate(""));
  EXPECT_FALSE(a.IsActive());

  const int enters = log.enters;
  chain.nodes.clear();  // unlinks nothing
  EXPECT_EQ(log.enters, enters);
}

// ---- Locks and allocations -------------------------------------------------------

TEST(DispatchLocks, SectionOncePerLinkAndUnlinkNeverDuringWalks) {
  Chain chain;
  const LockLog& log = chain.factory.log;
  EXPECT_EQ(log.created, 1);

  chain.Add("A B x");
  EXPECT_EQ(log.enters, 3);

  // Starts at -1 so that an action that never ran is not mistaken for a section that was not held.
  int heldDuringPass = -1;
  chain["B"].action = [&log, &heldDuringPass](RDCData*) { heldDuringPass = log.held; };
  RDCData data(true);
  chain.dispatcher->Process(&data);
  EXPECT_NE(chain.dispatcher->Find("B"), nullptr);
  EXPECT_EQ(chain.dispatcher->Find("Z"), nullptr);
  chain["A"].Activate("B");  // refused after a walk
  chain["A"].Activate("C");  // taken after a walk
  // C is already left of B, so nothing moves and the count stays at 3.
  chain.dispatcher->Order("C", "B");
  EXPECT_EQ(heldDuringPass, 0);
  EXPECT_EQ(log.enters, 3);

  // A real move unlinks and links again, which takes the section twice: 3 + 2 = 5. Destroying C
  // then adds one unlink, for 6.
  chain.dispatcher->PlaceAfter("C", "B");
  EXPECT_EQ(log.enters, 5);
  chain.Destroy("C");
  EXPECT_EQ(log.enters, 6);
  EXPECT_EQ(log.leaves, log.enters);
  EXPECT_EQ(log.deepest, 1);
}

TEST(DispatchAllocations, WalksAndLabelsAllocateNothing) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  Chain chain("x A ~B _1 y C");
  chain.trace.reserve(64);  // the recording itself must not count
  // Made before counting starts, since building a string from text allocates.
  const KXString a("A"), b("B"), c("C"), z("Z"), empty;
  // Looked up beforehand because chain[] builds names as std::string, which may allocate.
  TestHandler& unlabelled = chain["_1"];
  TestHandler& last = chain["C"];
  RDCData data(true);

  const std::size_t before = tevrin_test::TotalAllocations();
  chain.dispatcher->Process(&data);
  EXPECT_EQ(chain.dispatcher->Find(c), &last);
  EXPECT_EQ(chain.dispatcher->Find(z), nullptr);
  EXPECT_EQ(chain.dispatcher->Find(empty), &unlabelled);
  chain.dispatcher->Order(a, c);        // already before
  chain.dispatcher->PlaceBefore(a, b);  // already immediately before
  chain.dispatcher->PlaceAfter(z, b);   // no such handler
  EXPECT_FALSE(unlabelled.Activate(b));
  // Comes last: once _1 is labelled Z, the searches above for Z and for the empty label would have
  // other answers.
  EXPECT_TRUE(unlabelled.Activate(z));
  EXPECT_EQ(tevrin_test::TotalAllocations(), before);
}

TEST(DispatchAllocations, FailedConstructionLeavesTheChainAsItWas) {
  TEVRIN_REQUIRE_ALLOCATION_INJECTION();
  const std::size_t points = tevrin_test::SweepAllocationFailures([](tevrin_test::FailurePoint& point) {
    Chain chain("A x");
    // An optional lets the construction happen inside Run while the result can be inspected
    // afterwards. Being declared after chain, it is also destroyed first.
    std::optional<TestHandler> handler;
    if (point.Run([&] { handler.emplace(chain.dispatcher.get(), List::Left, &chain.trace, '1'); })) {
      EXPECT_FALSE(handler.has_value());
      EXPECT_EQ(chain.Text(), "A x");
    } else {
      EXPECT_EQ(chain.Text(), "_1 A x");
    }
    // Holds on both branches: a constructor that throws must still have released the section.
    EXPECT_EQ(chain.factory.log.held, 0);
    EXPECT_EQ(chain.factory.log.enters, chain.factory.log.leaves);
  });
  EXPECT_GE(points, 2u);  // the entry, then the label
}
